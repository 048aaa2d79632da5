// The command line in-process: help, version, and every option or value
// refused before anything is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_line.hpp"

namespace ks = kestrelshake;
using ks::testing::CommandLine;
using ks::testing::mixed_records;
using ks::testing::result;

namespace {

// Help has to succeed with nothing on standard error. Only pieces of each text are required, so
// wording and layout can change as long as the options, units and terms listed here remain.
TEST_F(CommandLine, HelpAndVersion) {
    const struct {
        std::vector<std::string> args;
        // Each piece may stand anywhere in the output; their order is not tested.
        std::vector<std::string> shown;
    } cases[] = {
        {{"--help"}, {"run", "check", "grid", "template", "--version", "KESTRELSHAKE_DATA"}},
        {{"-h"}, {"Subcommands:"}},
        {{"run", "--help"}, {"CONTROL_FILE", "--quiet", "--csv", "--jobs", "outside_ranges"}},
        {{"check", "--help"}, {"CONTROL_FILE", "FILE:LINE: KIND", "skipped", "outside"}},
        {{"grid", "--help"},
         {"--T", "--M", "--Fhw", "--Az", "--Rjb", "--Rrup", "--Zhyp", "--rake", "--Dip", "--W", "--Ztor",
          "--Vs30", "--Z1p0", "--Z2p5", "--AS", "--nsigma", "--vs30-kind", "--component", "--format",
          "--output", "period, s", "degrees", "km", "m/s", "defaults to 0", "footwall", "SigTest",
          "Sig_TM", "SigmaArb", "SigTmeas", "lo:hi:n:log"}},
        {{"template", "--help"}, {"absolute path"}},
    };
    for (const auto& c : cases) {
        const result r = cli(c.args);
        // The first argument labels a failure, so a row needs at least one.
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.err, "");
        for (const std::string& s : c.shown) EXPECT_NE(r.out.find(s), std::string::npos) << c.args[0] << ": " << s;
    }
    const result v = cli({"--version"});
    EXPECT_EQ(v.status, 0);
    // Compared in full, unlike the help texts, so that anything printed besides the name and
    // version fails.
    EXPECT_EQ(v.out, std::string("kestrelshake ") + KESTRELSHAKE_VERSION + "\n");
}

// Each row gives one faulty command line and a piece of the message it must cause. Two rows may
// share the same arguments, as those with --bogus and --Mw do, because a row tests only one piece:
// one looks for the refused option, the other for the list of options offered instead.
TEST_F(CommandLine, RefusedBeforeAnythingIsWritten) {
    // A control file with usable records, so that in the rows that pass it the command line is the
    // only fault.
    const std::string ctl = write_control(control(mixed_records));
    // Named in rows whose fault lies in another option: if the run opened its CSV before it had
    // examined the rest, the file would show up in the directory.
    const std::string csv = (dir_ / "out.csv").string();
    // Passed with -o for the same reason. The limit on the whole grid needs its own row: 100000
    // magnitudes and 100000 distances each stay under the 1000000 values allowed for one range,
    // but their product of 1e10 passes the 1e8 scenarios allowed.
    const std::string grid_out = (dir_ / "grid.csv").string();
    const struct {
        // The ranges are lo:hi:n with an optional :log. The faulty ones lack n, have n = 0, start
        // a logarithmic range at 0, which has no logarithm, or end in an unknown word. In
        // -3e38:3e38:1 both ends fit a float, but their distance of 6e38 is above its largest
        // value, about 3.4e38.
        std::vector<std::string> args;
        // Searched for in standard error. It holds the option, the value or the wording that tells
        // the user what was refused.
        std::string named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"frobnicate"}, "frobnicate"},
        {{"run"}, "CONTROL_FILE"},
        {{"run", (dir_ / "none.ctl").string()}, "none.ctl"},
        {{"run", ctl, "--csv", csv, "--jobs", "0"}, "--jobs"},
        {{"run", ctl, "--csv", csv, "--jobs", "two"}, "--jobs"},
        {{"run", ctl, "--csv", csv, "--loud"}, "--loud"},
        {{"run", ctl, "extra.ctl"}, "extra.ctl"},
        {{"check"}, "CONTROL_FILE"},
        {{"check", ctl, "--quiet"}, "--quiet"},
        {{"template", "more"}, "more"},
        {{"grid", "-o", grid_out, "--M", "5,x", "--Rjb", "10", "--Vs30", "400"}, "'x' is not a number"},
        {{"grid", "-o", grid_out, "--M", "6", "--Rjb", "1:200", "--Vs30", "400"}, "--Rjb"},
        {{"grid", "-o", grid_out, "--M", "6", "--Rjb", "1:200:0", "--Vs30", "400"}, "--Rjb"},
        {{"grid", "-o", grid_out, "--M", "6", "--Rjb", "0:200:5:log", "--Vs30", "400"}, "--Rjb"},
        {{"grid", "-o", grid_out, "--M", "6", "--Rjb", "1:200:5:ln", "--Vs30", "400"}, "--Rjb"},
        {{"grid", "-o", grid_out, "--T", "12", "--M", "6", "--Rjb", "10", "--Vs30", "400"}, "12"},
        {{"grid", "-o", grid_out, "--T", "0.005", "--M", "6", "--Rjb", "10", "--Vs30", "400"}, "0.005"},
        {{"grid", "-o", grid_out, "--T", "everything"}, "--T"},
        {{"grid", "-o", grid_out, "--M", "6", "--Vs30"}, "--Vs30"},
        {{"grid", "-o", grid_out, "--M", "6", "--nsigma", "-1"}, "--nsigma"},
        {{"grid", "-o", grid_out, "--M", "6", "--vs30-kind", "guessed"}, "--vs30-kind"},
        {{"grid", "-o", grid_out, "--M", "6", "--component", "rotd50"}, "--component"},
        {{"grid", "-o", grid_out, "--M", "6", "--format", "json"}, "--format"},
        {{"grid", "-o", grid_out, "--Mw", "6"}, "--Mw"},
        // An option it does not know: the command's options are listed.
        {{"grid", "-o", grid_out, "--Mw", "6"},
         "The options of 'kestrelshake grid': --help --T --M --Fhw --Az --Rjb --Rrup --Zhyp --rake --Dip"},
        {{"--bogus"}, "The options of 'kestrelshake': --version --help; the commands: run check grid"},
        {{"run", ctl, "--loud"}, "The options of 'kestrelshake run': --help --quiet --csv --jobs"},
        {{"grid", "-o", grid_out, "--M", "6", "--mechanism", "oblique"},
         "--mechanism: 'oblique' is not a mechanism: strike-slip (rake 0), normal (rake -90), reverse (rake 90)"},
        {{"grid", "-o", grid_out, "--M", "6", "--mechanism", "normal,"}, "'' is not a mechanism"},
        {{"grid", "-o", grid_out, "--M", "6", "--rake", "0", "--mechanism", "normal"}, "--rake excludes --mechanism"},
        {{"run", ctl, "--jobs", "4x"}, "'4x' is not a number of threads"},
        {{"run", ctl, "--jobs", "0x4"}, "'0x4' is not a number of threads"},
        {{"run", ctl, "--jobs", "+4"}, "'+4' is not a number of threads"},
        {{"run", ctl, "--jobs", "1025"}, "'1025' is not in the range 1 to 1024"},
        {{"run", ctl, "--csv", ""}, "--csv: an empty file name"},
        {{"check", ctl, "--csv", ""}, "--csv: an empty file name"},
        {{"grid", "-o", "", "--M", "6", "--Rjb", "10", "--Vs30", "400"}, "--output: an empty file name"},
        {{"grid", "-o", grid_out, "--M", "6", "--nsigma", "1e30"}, "from 0 to 10"},
        {{"grid", "-o", grid_out, "--M", "6", "--nsigma", "nan"}, "--nsigma"},
        // Ranges whose values a number could not be: refused before any output, the range named.
        {{"grid", "-o", grid_out, "--M", "-3e38:3e38:1", "--Rjb", "10", "--Vs30", "400"},
         "--M: '-3e38:3e38:1' gives values that are not finite"},
        {{"grid", "-o", grid_out, "--M", "6", "--Rjb", "10", "--Vs30", "1e-38:3e38:3:log"},
         "--Vs30: '1e-38:3e38:3:log' gives values that are not finite"},
        {{"grid", "-o", grid_out, "--T", "-3e38:3e38:1", "--M", "6", "--Rjb", "10", "--Vs30", "400"},
         "--T: '-3e38:3e38:1' gives values that are not finite"},
        // Counts beyond any grid: refused before a value is made.
        {{"grid", "-o", grid_out, "--M", "5:7:999999999", "--Rjb", "10", "--Vs30", "400"},
         "--M: '5:7:999999999': 999999999 values, more than the 1000000"},
        {{"grid", "-o", grid_out, "--M", "5:7:100000", "--Rjb", "1:100:100000", "--Vs30", "400"},
         "the grid has 1e+10 scenarios, more than the 1e+08"},
    };
    for (const auto& c : cases) {
        const result r = cli(c.args);
        // A refused command line gives 2, which sets it apart from the 1 of a run that ends on
        // what its control file holds.
        EXPECT_EQ(r.status, 2) << c.named;
        // The message belongs on standard error alone, so output piped from grid never contains
        // it.
        EXPECT_EQ(r.out, "") << c.named;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        // The directory may hold only the control file written before the loop. All rows share it,
        // so a file left by one row makes the later ones fail as well: the first failure is the
        // one to look at.
        EXPECT_EQ(files_in_dir(), std::vector<std::string>{"run.ctl"}) << c.named;
    }
}

}  // namespace
