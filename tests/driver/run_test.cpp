// Whole runs driven in-process: the console dialogue, the control file, the
// record checks and the output table, with the exit status of each outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrelshake/driver.hpp"
#include "driver/output_table.hpp"
#include "support/command_line.hpp"
#include "support/run_fixture.hpp"

namespace ks = kestrelshake;
namespace fs = std::filesystem;
using ks::testing::CommandLine;
using ks::testing::lines_of;
using ks::testing::mixed_records;
using ks::testing::read_file;
using ks::testing::result;
using ks::testing::Run;
using ks::testing::run_result;

namespace {

// PGA, M 6.5, strike-slip at 10 km, everything else derived.
const std::string pga_record = "0.0 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n";
// T = -1 asks for PGV; it is the one negative period that is not refused.
const std::string pgv_record = "-1 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n";

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". The messages counted here do not overlap themselves, so the result is the
// number of messages.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
    return n;
}

TEST_F(Run, AcceptedAndRejectedRecords) {
    // Ten records are refused and five evaluated: the first, the one with M 0 and Rjb 0, the two
    // at azimuth -180, and the PGV record. In the M 0 record -9.99 leaves the flag open but is a
    // real azimuth, since the mark for no azimuth is 999. The stop word is taken in any case and
    // with text after it, and the record behind it is not read.
    const std::string records =
        pga_record +
        "-0.5 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"    // T < 0, not -1
        "0.2 -1 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"      // M unspecified
        "0.2 6.5 -1 50 -1 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"     // Rjb unspecified
        "0.2 6.5 -9.99 999 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n" // no hanging-wall side
        "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 0 -1 -1 0\n"       // Vs30 = 0
        "0.2 6.5 0 180 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"     // footwall flag, hanging-wall azimuth
        "0.2 6.5 1 -90 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"     // hanging-wall flag, footwall azimuth
        "0.2 6.5 1 50 10 -1 -1 90 0 -1 -1 760 -1 -1 0\n"      // dip 0
        "0.2 6.5 1 50 10 -1 -1 90 91 -1 -1 760 -1 -1 0\n"     // dip above 90
        "0.2 6.5 1 50 0 1.0 -1 90 45 -1 3 760 -1 -1 0\n"      // Rrup above the rupture < Ztor
        "0.2 0 -9.99 -9.99 0 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"  // M 0, Rjb 0, azimuth given
        "0.2 6.5 0 -180 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"    // footwall at -180 passes
        "0.2 6.5 1 -180 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"    // hanging wall at -180 passes
        + pgv_record + "sToP here\n" + pga_record;
    const run_result r = run_control(control(records));
    EXPECT_EQ(r.status, 0) << r.console;
    const char* messages[] = {
        " ERROR: T<0 and T/=-1, not a valid entry, SKIP TO NEXT RECORD!!!\n",
        " ERROR: M is unspecified, SKIP TO NEXT RECORD!!!\n",
        " ERROR: Rjb is unspecified, SKIP TO NEXT RECORD!!!\n",
        " ERROR: Both Fhw_in and az_in are undefined, SKIP TO NEXT RECORD!!!\n",
        " ERROR: Vs30 is unspecified, SKIP TO NEXT RECORD!!!\n",
        " ERROR: Inconsistent values of Fhw_in (0) and az_in (>= 0.0); SKIP TO NEXT RECORD!!!\n",
        " ERROR: Inconsistent values of Fhw_in (1) and az_in (< 0.0); SKIP TO NEXT RECORD!!!\n",
        " ERROR: Dip_in = 0 or Dip_in > 90, not a valid dip, SKIP TO NEXT RECORD!!!\n",
        " ERROR: Dip_in = 0 or Dip_in > 90, not a valid dip, SKIP TO NEXT RECORD!!!\n",
        " ERROR: Rjb = 0 and Rrup_in < Ztor, no closest point on the rupture, SKIP TO NEXT RECORD!!!\n",
    };
    // Each search starts just after the last match, so the messages must come in the order of
    // their records. The two identical dip messages need this as well: without the step forward,
    // one occurrence would satisfy both.
    std::size_t at = 0;
    for (const char* m : messages) {
        const auto found = r.console.find(m, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << m << r.console;
        at = found + 1;
    }
    EXPECT_EQ(count(r.console, "+Compute output for M, Rjb, T= "), 5u) << r.console;
    // The progress line gives the period with eight decimals, and for PGA and PGV it shows the 0
    // and -1 of the record.
    EXPECT_NE(r.console.find("+Compute output for M, Rjb, T= 6.50  10.0      0.00000000\n"),
              std::string::npos);
    EXPECT_NE(r.console.find("+Compute output for M, Rjb, T= 6.50  10.0     -1.00000000\n"), std::string::npos);
    ASSERT_EQ(r.output.size(), 6u + 5u);  // heading and "!", units, "!", titles; five records
    // Data lines have a fixed width. The other tests rely on it when they pick a value out by its
    // starting column.
    for (std::size_t i = 6; i < r.output.size(); ++i) {
        EXPECT_EQ(r.output[i].size(), ks::len_output_line) << i;
    }
    // The first and last data lines are the PGA and the PGV record, so the rows keep the order of
    // the control file. The period fills the first 11 columns.
    EXPECT_EQ(r.output[6].substr(0, 11), "  0.000E+00");
    EXPECT_EQ(r.output[10].substr(0, 11), " -1.000E+00");
}

TEST_F(Run, HeadingLines) {
    // An empty header still gives its "!" line and the bare "!" below it, while one starting with
    // [Blank] leaves out both. The units answer is taken in either case, and an empty one means g.
    const struct {
        std::string header, units;
        std::vector<std::string> lines;
    } cases[] = {
        {"Test run", "N", {"!Test run", "!", "! Units of PGV: cm/s", "! Units of PSA, PGA: g", "!"}},
        {"", "y", {"!", "!", "! Units of PGV: cm/s", "! Units of PSA, PGA: cm/s/s", "!"}},
        {"[Blank] anything", "", {"! Units of PGV: cm/s", "! Units of PSA, PGA: g", "!"}},
    };
    for (const auto& c : cases) {
        // With no record before the stop word the table is just its heading lines and titles,
        // hence one line more than the case lists.
        const run_result r = run_control(control("STOP\n", c.header, c.units));
        EXPECT_EQ(r.status, 0) << r.console;
        ASSERT_EQ(r.output.size(), c.lines.size() + 1) << c.header;
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(r.output[i], c.lines[i]);
        // The title T is set flush right in the same 11 columns as the periods under it.
        EXPECT_EQ(r.output.back().substr(0, 11), "          T");
    }
}

TEST_F(Run, ConsoleEchoes) {
    // No records and no stop word: a control file that ends right after its settings is still a
    // normal run.
    const run_result r = run_control(control(""));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.console.find(" path_rjb2rrup_coeff_files = " + std::string(KESTRELSHAKE_DATA_DIR) +
                             "/rjb2rrup/\n"),
              std::string::npos);
    EXPECT_NE(r.console.find(" f_out = " + out_ + "\n"), std::string::npos);
    EXPECT_NE(r.console.find(" nu_out = 98\n"), std::string::npos) << r.console;
    // rfind from position 0 can match only at the start, so this says that the console begins with
    // the prompt.
    EXPECT_EQ(r.console.rfind(" Enter name of control file (\"Enter\" = kestrelshake.ctl): ", 0), 0u);
}

TEST_F(Run, GalsScalePgaButNotPgv) {
    const run_result g = run_control(control(pga_record + pgv_record, "h", "N"));
    const run_result gals = run_control(control(pga_record + pgv_record, "h", "Yes"));
    // Six heading lines, then the PGA record at index 6 and the PGV record at index 7.
    ASSERT_EQ(g.output.size(), 8u);
    ASSERT_EQ(gals.output.size(), 8u);
    for (const std::size_t start : {229u, 295u, 372u, 427u}) {  // Y_as, Y_ba, Y_cb, Y_cy
        const double in_g = std::stod(g.output[6].substr(start, 10));
        const double in_gals = std::stod(gals.output[6].substr(start, 10));
        // The table prints four significant digits, so each value may be off by up to 0.05 percent
        // and the ratio of two by about 0.1 percent, which is the tolerance.
        EXPECT_NEAR(in_gals / in_g, 981.0, 981.0 * 1e-3) << start;
        // Compared as text: PGV stays in cm/s whatever the units setting, so its digits must not
        // change at all.
        EXPECT_EQ(g.output[7].substr(start, 10), gals.output[7].substr(start, 10)) << start;
    }
}

// An aftershock leaves BA08 and CB08 out: their medians hold the missing mark,
// written as -9.99 in cm/s/s too, and in the BA08 small-magnitude column.
TEST_F(Run, MissingMarkStaysInGals) {
    // The last value, 1, marks the aftershock, and "Y" asks for cm/s/s.
    const run_result r = run_control(control("0.0 5.0 -1 50 10.0 -1 -1 0 -1 -1 -1 760 -1 -1 1\n", "h", "Y"));
    EXPECT_EQ(r.status, 0) << r.console;
    ASSERT_EQ(r.output.size(), 7u);
    // Had the mark been scaled like a real median, -9.99 times 981 would appear as -9.800E+03.
    for (const std::size_t start : {295u, 306u, 372u}) {  // Y_ba, Y-bamod, Y_cb
        EXPECT_EQ(r.output[6].substr(start, 10), "-9.990E+00") << start;
    }
    EXPECT_NE(r.output[6].substr(229, 10), "-9.990E+00");  // Y_as applies to aftershocks
}

// Records the checks accept but the models cannot give numbers for: written as
// they are, each with a warning naming its line and its columns.
TEST_F(Run, NonFiniteValuesAreWrittenWithAWarning) {
    const run_result r = run_control(control(pga_record +
                                             "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 1e-30 -1 -1 0\n" +
                                             "0.2 6.5 -1 50 1e30 -1 -1 0 -1 -1 -1 760 -1 -1 0\n" +
                                             pgv_record));
    EXPECT_EQ(r.status, 0) << r.console;
    // Six heading lines and four records: a value that is not finite neither drops its line nor
    // ends the run.
    ASSERT_EQ(r.output.size(), 10u);
    EXPECT_NE(r.output[7].find("NaN"), std::string::npos);
    const std::string warning = " WARNING: line ";
    // One warning for each odd record, so the ordinary records before and after them raise none.
    EXPECT_EQ(count(r.console, warning), 2u) << r.console;
    const std::string ctl = (dir_ / "run.ctl").string();
    EXPECT_NE(r.console.find(warning + "15 of the control file " + ctl +
                             " gives values that are not finite (NaN or Inf) in the columns Y_as;"
                             " the line is written as it is\n"),
              std::string::npos)
        << r.console;
    // The huge distance spoils the derived Rrup first, and the medians and several of the Y_cy
    // deviations follow from it. The columns are named in the order they have in the table.
    EXPECT_NE(r.console.find(warning + "16 of the control file " + ctl +
                             " gives values that are not finite (NaN or Inf) in the columns "
                             "Rrup_calc, Rrup_use, Y_as, Y_ba, Y-bamod, Y_cb, Y_cy, SigInfr_cy,"
                             " SgTinfr_cy, SigMeas_cy, SgTmeas_cy;"),
              std::string::npos)
        << r.console;
}

TEST_F(Run, EndOfFileWithoutStopEndsNormally) {
    const run_result r = run_control(control(pga_record));
    EXPECT_EQ(r.status, 0) << r.console;
    // The record before the end of the file is in the table, after the six heading lines.
    EXPECT_EQ(r.output.size(), 7u);
}

TEST_F(Run, CrLfControlFileReadsAsLf) {
    std::string text = control(pga_record + pgv_record + "STOP\n");
    // The result keeps its own copy of the lines, since the second run writes to the same output
    // file.
    const run_result lf = run_control(text);
    std::string crlf;
    // The settings lines get the carriage return too. Left on, it would become part of the version
    // date, the directories and the output name, so this covers more than the records.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const run_result dos = run_control(crlf);
    EXPECT_EQ(dos.status, 0) << dos.console;
    EXPECT_EQ(dos.output, lf.output);
}

TEST_F(Run, WrongVersionStopsBeforeTheOutputFile) {
    // The setting begins with the right date but goes on, so the version has to match as a whole
    // and not just by its start.
    const run_result r = run_control(control(pga_record, "h", "N", "09/09/10 newer"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find(" The control file has the wrong version date; STOP!\n"),
              std::string::npos);
    // The version is checked before the output is opened; a table from an earlier run would
    // survive a control file of the wrong kind.
    EXPECT_FALSE(r.output_exists);
}

TEST_F(Run, ShortRecordEndsTheRunAndKeepsTheTable) {
    const run_result r = run_control(control(pga_record + "0.2 6.5 1 50 10\n" + pgv_record));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("line 15 of the control file"), std::string::npos) << r.console;
    // The message repeats the line as it was read, on a line of its own after one blank.
    EXPECT_NE(r.console.find("\n 0.2 6.5 1 50 10\n"), std::string::npos) << r.console;
    ASSERT_EQ(r.output.size(), 7u);
    // The row written before the error is whole, not cut off by the early end.
    EXPECT_EQ(r.output[6].size(), ks::len_output_line);
}

TEST_F(Run, RecordLinesAreCutAtThreeHundredCharacters) {
    const std::string pga_values = pga_record.substr(0, pga_record.size() - 1);
    // All fifteen values end well before column 300, so the blanks and the junk after them do no
    // harm.
    const std::string padded_record = pga_values + std::string(300, ' ') + "junk\n";
    // After 290 blanks only "0.0 6.5 -1" fits into the last ten columns. The line is left with
    // three values, and the message shows just those.
    const std::string late_value = std::string(290, ' ') + pga_values + "\n";
    const run_result r = run_control(control(padded_record + late_value));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.size(), 7u) << "the padded record is read, the late one is cut";
    EXPECT_NE(r.console.find("\n 0.0 6.5 -1\n"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("line 15 of the control file"), std::string::npos) << r.console;
}

TEST_F(Run, ControlBytesInARecordAreAReadError) {
    // The string is built with an explicit length because a plain literal would end at the NUL
    // inside it. The byte is not taken for a blank between values: the line is refused, and the
    // message shows it as '?'.
    const run_result r = run_control(
        control(pga_record + std::string("0.2 6.5 1 50 10 -1 -1\0 0 -1 -1 -1 760 -1 -1 0\n", 47)));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("line 15 of the control file"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("\n 0.2 6.5 1 50 10 -1 -1? 0 -1"), std::string::npos) << r.console;
    EXPECT_EQ(r.output.size(), 7u);
}

TEST_F(Run, EmptyRecordLineIsAReadError) {
    // A blank line is neither skipped nor taken for the end of the records; it is a line with none
    // of its fifteen values, and the run stops there.
    const run_result r = run_control(control(pga_record + "\n" + pgv_record));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("line 15 of the control file"), std::string::npos) << r.console;
}

TEST_F(Run, EndOfFileInsideTheSettings) {
    const run_result r = run_control("! version\n09/09/10\n! heading\nh\n! coefficients\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("ends after line 5, before its setting path_nga_gmpe_coeff_files"),
              std::string::npos)
        << r.console;
}

TEST_F(Run, PromptRepeatsUntilAFileExists) {
    const std::string ctl = write_control(control(pga_record));
    // Three answers: a name that does not exist, a directory, which exists but is no file to read,
    // and the real path behind three blanks, which are dropped. The first two bring the prompt
    // back.
    const run_result r = run("no-such-file.ctl\n" + dir_.string() + "\n   " + ctl + "\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(count(r.console, " ******* FILE DOES NOT EXIST ******* \n"), 2u);
    EXPECT_EQ(count(r.console, " Enter name of control file"), 3u);
    // The relative name is shown as it was sought; the absolute one needs no telling.
    const std::string here = fs::current_path().string();
    EXPECT_EQ(count(r.console, " ******* FILE DOES NOT EXIST ******* \n (looked for " + here +
                                   "/no-such-file.ctl: a relative name is taken from the directory the program "
                                   "runs in, " + here + ")\n"),
              1u)
        << r.console;
    // Counted again without the rest of the text, to show that the absolute name of the directory
    // got no such line.
    EXPECT_EQ(count(r.console, " (looked for"), 1u);
}

// A data file that is not there: the message, then where it was sought and
// why; a relative name is taken from the directory run in, and a directory
// setting without its final '/' names files beside the directory.
TEST_F(Run, MissingDataFileSaysWhereItWasSought) {
    // The layout is project/examples/run.ctl beside project/data, a link to the shipped data.
    // "../data/coefficients/" therefore holds when the run starts in examples and fails when it
    // starts in project, one level higher.
    const fs::path project = dir_ / "project";
    fs::create_directories(project / "examples");
    fs::create_directory_symlink(KESTRELSHAKE_DATA_DIR, project / "data");
    const std::string data = std::string(KESTRELSHAKE_DATA_DIR);
    const fs::path previous = fs::current_path();
    fs::current_path(project);
    // Read back from the system after the change, as the messages do, because it may be spelt
    // differently from the path given when the scratch directory lies behind a link.
    const std::string here = fs::current_path().string();
    const std::string beside_control = (project / "examples").string();
    const struct {
        const char* what;
        std::string coefficients, conversion;
        // Compared with the end of the console, so the hint must be the last thing said.
        std::string console_end;
    } cases[] = {
        {"relative to the control file, run from elsewhere", "../data/coefficients/", data + "/rjb2rrup/",
         " ******* FILE ../data/coefficients/AS08_COEFS.TXTDOES NOT EXIST ******* \n"
         " (looked for " + (fs::path(here).parent_path() / "data/coefficients/AS08_COEFS.TXT").string() +
             ": a relative name is taken from the directory the program runs in, " + here +
             ", not from the control file's)\n"
             " (" + (project / "data/coefficients/AS08_COEFS.TXT").string() + " is there: run the program in " +
             beside_control + ", or give the setting from the directory you run in)\n"},
        {"coefficient directory without its '/'", data + "/coefficients", data + "/rjb2rrup/",
         " ******* FILE " + data + "/coefficientsAS08_COEFS.TXTDOES NOT EXIST ******* \n"
         " (the setting path_nga_gmpe_coeff_files = " + data + "/coefficients does not end in '/': the file "
             "names are joined straight onto it; write " + data + "/coefficients/)\n"},
        {"conversion directory without its '/'", data + "/coefficients/", data + "/rjb2rrup",
         " ERROR: could not open file " + data + "/rjb2rruprjb2rrup_ss_m_5_6.75.txt for reading; QUITTING!\n"
         " (the setting path_rjb2rrup_coeff_files = " + data + "/rjb2rrup does not end in '/': the file names "
             "are joined straight onto it; write " + data + "/rjb2rrup/)\n"},
    };
    for (const auto& c : cases) {
        ks::testing::control_settings chosen = settings();
        chosen.coefficients = c.coefficients;
        chosen.conversion = c.conversion;
        const std::string ctl = (project / "examples" / "run.ctl").string();
        std::ofstream(ctl, std::ios::binary) << control_text(chosen, pga_record);
        const run_result r = run(ctl + "\n");
        EXPECT_EQ(r.status, 1) << c.what;
        // Without this the subtraction below would wrap round for a console shorter than the
        // expected ending, and substr would throw.
        ASSERT_GE(r.console.size(), c.console_end.size()) << c.what << "\n" << r.console;
        EXPECT_EQ(r.console.substr(r.console.size() - c.console_end.size()), c.console_end) << r.console;
    }
    // Run where the control file's relative settings hold: no hint, the run completes.
    ks::testing::control_settings chosen = settings();
    // The same relative setting that failed above, now run from the control file's own directory.
    chosen.coefficients = "../data/coefficients/";
    const std::string ctl = (project / "examples" / "run.ctl").string();
    std::ofstream(ctl, std::ios::binary) << control_text(chosen, pga_record);
    fs::current_path(project / "examples");
    const run_result fine = run(ctl + "\n");
    fs::current_path(previous);
    EXPECT_EQ(fine.status, 0) << fine.console;
    EXPECT_EQ(fine.console.find(" (looked for"), std::string::npos);
}

TEST_F(Run, EmptyAnswerTakesTheDefaultName) {
    write_control(control(pga_record), "kestrelshake.ctl");
    const fs::path previous = fs::current_path();
    // The default is a bare name, so it is found only in the directory the program runs in.
    fs::current_path(dir_);
    const run_result r = run("\n");
    fs::current_path(previous);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.output.size(), 7u);
}

TEST_F(Run, EndOfInputAtThePrompt) {
    // Input that ends at the prompt ends the run with status 1; asking again would loop for ever.
    const run_result r = run("");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("end of input while waiting for the name of the control file"),
              std::string::npos);
    // The wrong name brings a second prompt, and the end of input is met there.
    const run_result after_a_wrong_name = run("missing.ctl\n");
    EXPECT_EQ(after_a_wrong_name.status, 1);
    EXPECT_EQ(count(after_a_wrong_name.console, " Enter name of control file"), 2u);
}

TEST_F(Run, OutputOverTheControlFileIsRefused) {
    const std::string ctl_path = (dir_ / "self.ctl").string();
    const std::string original = control(pga_record);
    // The output setting names the control file by another path.
    std::string text = original;
    // The "/./" makes the text of the output differ from the name typed at the prompt, so the two
    // have to be recognised as one file and not as equal strings.
    text.replace(text.find(out_), out_.size(), (dir_ / "." / "self.ctl").string());
    write_control(text, "self.ctl");
    const run_result r = run(ctl_path + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("is the control file itself"), std::string::npos) << r.console;
    std::ifstream in(ctl_path, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being read as the declaration
    // of a function.
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, text);
}

TEST_F(Run, UnwritableOutputIsFatal) {
    // The two targets fail at different moments: the first cannot be opened, as its directory is
    // missing, while /dev/full opens and then refuses the data written to it.
    for (const std::string& target : {(dir_ / "no" / "such" / "dir.out").string(), std::string("/dev/full")}) {
        std::string text = control(pga_record + pgv_record);
        text.replace(text.find(out_), out_.size(), target);
        const run_result r = run_control(text);
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_NE(r.console.find(target), std::string::npos) << r.console;
        // The failed write is noticed at the heading, before a record is evaluated, so a long run
        // is not computed for nothing.
        EXPECT_EQ(r.console.find("+Compute"), std::string::npos) << target;
    }
}

// Every kind of bad input: the message the user sees, whether the run goes on,
// what the output table holds and the exit status.
TEST_F(Run, WhenSomethingIsWrong) {
    // Three of the four coefficient files, so the fourth is the one reported missing.
    const fs::path coefficients = dir_ / "coefficients";
    fs::create_directories(coefficients);
    for (const char* name : {"AS08_COEFS.TXT", "BA08_COEFS.TXT", "CY08_COEFS.TXT"}) {
        fs::copy_file(fs::path(KESTRELSHAKE_DATA_DIR) / "coefficients" / name, coefficients / name);
    }
    const fs::path short_coefficients = dir_ / "short";
    fs::create_directories(short_coefficients);
    // The three good files are copied before the cut one is added, so in this directory CB08 is
    // the only file at fault.
    fs::copy(coefficients, short_coefficients);
    {
        std::ifstream in(fs::path(KESTRELSHAKE_DATA_DIR) / "coefficients" / "CB08_COEFS.TXT");
        std::ofstream out(short_coefficients / "CB08_COEFS.TXT");
        std::string line;
        // Fifteen lines end before row 22, where the PGA row is looked for. The block around this
        // closes the file, so its text is on disk before a run reads it.
        for (int i = 0; i < 15 && std::getline(in, line); ++i) out << line << "\n";
    }
    const std::string data = std::string(KESTRELSHAKE_DATA_DIR);
    // An empty "from" leaves the settings alone and the fault is in the records. Zero data lines
    // means that the headings were written before the fault was met; npos means that the output
    // was never created. A refused record gives status 0 and the next record's row, while an
    // unreadable line or a period outside the tables gives status 1 and keeps just the row before
    // it.
    const struct {
        const char* what;
        std::string from, to;  // a change to the control file
        std::string records;
        std::string message;
        int status;
        std::size_t data_lines;  // lines of the table after the titles; -1: no table
    } cases[] = {
        {"wrong version", "09/09/10", "10/10/10", pga_record,
         " The control file has the wrong version date; STOP!", 1, std::string::npos},
        {"missing coefficient file", data + "/coefficients/", coefficients.string() + "/", pga_record,
         " ******* FILE " + coefficients.string() + "/CB08_COEFS.TXTDOES NOT EXIST ******* ", 1, 0},
        {"short coefficient file", data + "/coefficients/", short_coefficients.string() + "/",
         pga_record, "has no PGA row (period 0) as row 22", 1, 0},
        {"missing conversion file", data + "/rjb2rrup/", dir_.string() + "/", pga_record,
         "rjb2rrup_ss_m_5_6.75.txt", 1, 0},
        {"bad record", "", "", pga_record + "0.2 6.5 1 50 ten -1 -1 0 -1 -1 -1 760 -1 -1 0\n" + pga_record,
         "does not hold 15 readable values; STOP!", 1, 1},
        {"inconsistent flag and azimuth", "", "", "0.2 6.5 0 45 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n" + pga_record,
         " ERROR: Inconsistent values of Fhw_in (0) and az_in (>= 0.0); SKIP TO NEXT RECORD!!!", 0, 1},
        {"period out of range", "", "", pga_record + "10.5 6.5 1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n" + pga_record,
         " ERROR: per = 10.5 is outside the tabulated range in per_gmpe table\n per_gmpe \n 0.01\n", 1, 1},
        {"unwritable output", "", "", pga_record, "could not open output file", 1, std::string::npos},
    };
    for (const auto& c : cases) {
        std::string text = control(c.records);
        if (!c.from.empty()) text.replace(text.find(c.from), c.from.size(), c.to);
        if (std::string(c.what) == "unwritable output") {
            text.replace(text.find(out_), out_.size(), (dir_ / "missing" / "x.out").string());
        }
        // Removed between cases, so a table found afterwards comes from this case.
        fs::remove(out_);
        const run_result r = run_control(text);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_NE(r.console.find(c.message), std::string::npos) << c.what << "\n" << r.console;
        if (c.data_lines == std::string::npos) {
            EXPECT_FALSE(r.output_exists) << c.what;
            continue;
        }
        // Fewer than six lines would make the unsigned subtraction below wrap round.
        ASSERT_GE(r.output.size(), 6u) << c.what;
        EXPECT_EQ(r.output.size() - 6u, c.data_lines) << c.what;
        // Starts at index 5, the titles, which have the same width as the data lines.
        for (std::size_t i = 5; i < r.output.size(); ++i) {
            EXPECT_EQ(r.output[i].size(), ks::len_output_line) << c.what;
        }
    }
}

// The run command is the dialogue without its prompt, with a summary line;
// --quiet leaves out the progress lines and --jobs changes no byte.
TEST_F(CommandLine, RunIsTheDialogueWithoutThePrompt) {
    const std::string ctl = write_control(control(mixed_records));
    // No arguments starts the dialogue, which takes the name from its input. Its table is read at
    // once, because the next runs write to the same file.
    const result dialogue = cli({}, ctl + "\n");
    const std::string dialogue_table = read_file(out_);
    const std::string prompt = " Enter name of control file (\"Enter\" = kestrelshake.ctl): ";
    ASSERT_EQ(dialogue.out.rfind(prompt, 0), 0u);
    // The prompt ends without a newline, so the rest of the console starts directly after it and
    // can be compared with that of the run command.
    const std::string console = dialogue.out.substr(prompt.size());
    // With the old table gone, the one compared below must have been written by the run command.
    fs::remove(out_);

    const result run = cli({"run", ctl});
    EXPECT_EQ(run.status, dialogue.status);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(out_), dialogue_table);
    // The run's console is the dialogue's plus one summary line (one record lies outside ranges).
    EXPECT_EQ(run.out, console +
                           " NOTE: 1 record lies outside a model's range of applicability (kestrelshake "
                           "check names the ranges)\n");
    EXPECT_EQ(dialogue.out.find("NOTE"), std::string::npos);

    const result quiet = cli({"run", "--quiet", ctl});
    std::string expected;
    // The expected quiet console is the full one without its progress lines, so messages about
    // records and the summary line have to remain.
    for (const std::string& line : lines_of(run.out)) {
        if (line.rfind("+Compute output for", 0) != 0) expected += line + "\n";
    }
    EXPECT_EQ(quiet.out, expected);
    // If there were no progress lines, the filter would remove nothing and the comparison above
    // would say nothing about --quiet.
    EXPECT_NE(run.out.find("+Compute output for"), std::string::npos);
    EXPECT_EQ(read_file(out_), dialogue_table);

    // Any number of jobs: the same bytes.
    const result jobs = cli({"run", "--jobs", "4", ctl});
    EXPECT_EQ(jobs.out, run.out);
    EXPECT_EQ(read_file(out_), dialogue_table);
}

}  // namespace
