// The check command against what a run reports: every problem with its line,
// the run's own message at the line the run reaches, and the control file
// names the run refuses.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "record/data_files.hpp"
#include "support/command_line.hpp"
#include "text/fixed_text.hpp"

namespace ks = kestrelshake;
namespace fs = std::filesystem;
using ks::testing::CommandLine;
using ks::testing::lines_of;
using ks::testing::mixed_records;
using ks::testing::problem_lines;
using ks::testing::read_file;
using ks::testing::result;

namespace {

// A problem as check reports it: line, kind and a piece of the message.
struct problem {
    int line;
    // The kind is "error", "skipped" or "outside" and has to match in full; the message only has
    // to occur somewhere in the reported line.
    std::string kind, message;
};

TEST_F(CommandLine, CheckListsEveryProblemWithItsLine) {
    const std::string data(KESTRELSHAKE_DATA_DIR);
    // Fifteen values in the order T, M, Fhw, Az, Rjb, Rrup, Zhyp, rake, Dip, W, Ztor, Vs30, Z1p0,
    // Z2p5, AS. The faulty records below change one or a few of them, so that a report can be
    // traced to the change.
    const std::string good = "0.2 7.0 -1 50 10 -1 -1 0 -1 -1 -1 400 -1 -1 0\n";
    const std::string long_dir = data + "/" + std::string(160, 'x') + "/";
    const struct {
        std::string text;
        // Lines of kind "outside" alone leave the status at 0, as the case with Rjb = 250 shows; a
        // skipped record or an error makes it 1.
        int status;
        // In the order check prints them, because line i of its report is compared with entry i.
        // Empty means that no problem may be reported.
        std::vector<problem> problems;
    } cases[] = {
        {control(good + good + "STOP\n"), 0, {}},
        {control(good + "0.2 7.0 -1 50 250 -1 -1 0 -1 -1 -1 400 -1 -1 0\n"), 0,
         {{15, "outside", "AS08:Rrup: Rrup = "}, {15, "outside", "BA08:Rjb: Rjb = 250 km is outside 0 to 200"},
          {15, "outside", "CB08:Rrup"}, {15, "outside", "CY08:Rrup"}}},
        {[&] { std::string t = control(good); t.replace(t.find("09/09/10"), 8, "09/09/11"); return t; }(), 1,
         {{2, "error", "The control file has the wrong version date; STOP!"}}},
        {control(good, data + "/nowhere/"), 1, {{6, "error", "******* FILE "}}},
        {control(good, long_dir), 1, {{6, "error", "ERROR: the setting path_nga_gmpe_coeff_files (line 6 of the control file "},
          {6, "error", "DOES NOT EXIST"}}},
        {control(good, "", (dir_ / "no_dir" / "out.txt").string()), 1, {{10, "error", "could not open output file"}}},
        {control(good, "", (dir_ / "run.ctl").string()), 1, {{10, "error", "is the control file itself"}}},
        {"! version\n09/09/10\n! heading\nx\n! coefficients\n" + data + "/coefficients/\n", 1,
         {{6, "error", "ends after line 6, before its setting path_rjb2rrup_coeff_files; STOP!"}}},
        {control(good +
                 "0.2 -1 -1 50 10 -1 -1 0 -1 -1 -1 400 -1 -1 0\n"     // 15 M unspecified
                 "0.2 7.0 1 50 10 -1 -1 90 0 -1 -1 400 -1 -1 0\n"     // 16 dip 0
                 "0.2 6.5 1 50 0 1.0 -1 90 45 -1 3 400 -1 -1 0\n"     // 17 Rrup above the rupture
                 "0.2 7.0 -1 50 10 -1 -1 0 -1 -1 -1 400 -1 -1\n"      // 18 fourteen values
                 "10.5 7.0 -1 50 10 -1 -1 0 -1 -1 -1 400 -1 -1 0\n"   // 19 period beyond the tables
                 "0.2 7.0 -9.99 999 10 -1 -1 0 -1 -1 -1 400 -1 -1 0\n"  // 20 no side
                 + good + "stop\n" + "0.2 -1 -1 50 10 -1 -1 0 -1 -1 -1 400 -1 -1 0\n"),
         1,
         {{15, "skipped", "ERROR: M is unspecified, SKIP TO NEXT RECORD!!!"},
          {16, "skipped", "ERROR: Dip_in = 0 or Dip_in > 90"},
          {17, "skipped", "ERROR: Rjb = 0 and Rrup_in < Ztor"},
          {18, "error", "ERROR: line 18 of the control file "},
          {19, "error", "ERROR: per = 10.5 is outside the tabulated range in per_gmpe table"},
          {20, "skipped", "ERROR: Both Fhw_in and az_in are undefined"}}},
    };
    for (const auto& c : cases) {
        const std::string ctl = write_control(c.text);
        const result r = cli({"check", ctl});
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = problem_lines(r.out);
        ASSERT_EQ(lines.size(), c.problems.size()) << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string prefix = ctl + ":" + std::to_string(c.problems[i].line) + ": " + c.problems[i].kind + ": ";
            // rfind from position 0 can only match at the very start, so this is a starts-with
            // test; 0 means that the line begins with the prefix.
            EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i] << "\nexpected " << prefix;
            EXPECT_NE(lines[i].find(c.problems[i].message), std::string::npos) << lines[i];
        }
        // The closing line has a blank right after the colon where a problem line has its line
        // number, so a report that stops after its last problem fails here.
        EXPECT_EQ(lines_of(r.out).back().rfind(ctl + ": ", 0), 0u);
        EXPECT_FALSE(fs::exists(out_)) << "check wrote the output file";
    }
}

// The record line of each skip message and progress line of a run's console
// (each record gives one of them), from the first record's line on.
std::vector<std::pair<int, std::string>> run_record_messages(const std::string& console, int first_line) {
    std::vector<std::pair<int, std::string>> messages;
    int line = first_line;
    for (const std::string& text : lines_of(console)) {
        if (text.rfind("+Compute", 0) == 0) {
            ++line;
        } else if (text.find("SKIP TO NEXT RECORD") != std::string::npos) {
            // The post-increment stores this record's own line before moving to the next. The
            // first character, the blank a run puts before its messages, is dropped so that the
            // text equals what check prints after "skipped: ".
            messages.emplace_back(line++, text.substr(1));
        }
    }
    return messages;
}

// The control text with its line n (from 1) replaced by value.
std::string with_line(const std::string& text, int n, const std::string& value) {
    std::size_t start = 0;
    // Each step moves start just past the next newline, so n - 1 steps reach line n. The text must
    // have that many lines: a failed find gives npos, and npos + 1 wraps to 0, which would replace
    // the first line instead.
    for (int i = 1; i < n; ++i) start = text.find('\n', start) + 1;
    // The tail starts at the old line's newline, so value is given without one and the later lines
    // keep their numbers. Line n must end in a newline, since substr throws for npos.
    return text.substr(0, start) + value + text.substr(text.find('\n', start));
}

// A directory named with "/." steps up to exactly length characters (a final '/').
std::string padded_directory(std::string directory, std::size_t length) {
    while (directory.size() + 2 <= length) directory.insert(directory.size() - 1, "/.");
    // Steps of two characters can end one short, and a doubled slash fills the gap: "/a/" padded
    // to 6 becomes "/a/./" and then "/a/.//". The name still leads to the same directory, so its
    // length is the only fault. The case on conversion file names pads so that the directory fits
    // in 150 but the directory with its longest file name has 151.
    if (directory.size() < length) directory.insert(directory.size() - 1, "/");
    return directory;
}

// The message that ended a run: a console line of its own (its first line,
// where it goes on to show what it refused), after which no record is computed.
bool ends_with_message(const std::string& console, const std::string& message) {
    // The newlines on both sides and the blank make this match a whole console line, not a piece
    // of a longer one.
    const std::string shown = "\n " + message + "\n";
    // The added newline lets a message on the very first console line match too.
    const std::string lines = "\n" + console;
    const std::size_t at = lines.rfind(shown);
    // A progress line after the last occurrence of the message would mean that the run went on
    // computing, so the message did not end it.
    return at != std::string::npos && lines.find("+Compute", at) == std::string::npos;
}

// Every refusal of a run, one fault per control file: check puts the run's
// message on the line the run has reached (the line the run's message names,
// where it names one), skips what the run skips and exits 0 only when the run
// completes with no record skipped.
TEST_F(CommandLine, CheckFindsWhatTheRunReports) {
    const std::string data(KESTRELSHAKE_DATA_DIR);
    const fs::path copy = dir_ / "data";
    // fs::copy creates only the last directory of its target, so the parent has to exist before
    // the three copies.
    fs::create_directories(copy);
    fs::copy(fs::path(data) / "coefficients", copy / "coefficients");
    fs::copy(fs::path(data) / "rjb2rrup", copy / "rjb2rrup");
    fs::copy(fs::path(data) / "applicability", copy / "applicability");
    // The copy is the program's data: an output over its ranges file harms no shipped file.
    ::setenv("KESTRELSHAKE_DATA", copy.c_str(), 1);
    const std::string ranges = (copy / "applicability" / "ranges.csv").string();
    // Compared again after the loop, since some cases name this file as the output or the CSV.
    const std::string ranges_before = read_file(ranges);
    // A second path to the conversion files: an output given through it has to be recognised by
    // the file it reaches, not by its spelling.
    fs::create_directory_symlink(copy / "rjb2rrup", dir_ / "linked");
    // The link dangles, because each case starts with the table removed. A CSV named by it has to
    // be recognised as the table although the table does not exist yet.
    fs::create_symlink(out_, dir_ / "table_link.csv");
    // The final slash matters: file names are appended directly to this string in the cases below.
    const std::string copied_coefficients = (copy / "coefficients").string() + "/";
    const std::string copied_conversion = (copy / "rjb2rrup").string() + "/";
    // The path that write_control writes to, needed here because some cases name the control file
    // itself as the output or the CSV.
    const std::string ctl = (dir_ / "run.ctl").string();
    const std::string good = "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n";
    const std::string base = control(good + good);
    const std::string over_copy = with_line(with_line(base, 6, copied_coefficients), 8, copied_conversion);
    // Fourteen values and a blank, with the fifteenth left to the case. The case past 300 pads
    // this so that "0.1" of "0.1e1" fills columns 298 to 300 and "e1" lies beyond: cut at 300, the
    // value would read as 0.1 instead of 1.
    const std::string values = "0.2 6.5 1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 ";
    // Built by count because a literal holding only a NUL would convert to an empty string.
    const std::string nul(1, '\0');
    const struct {
        const char* what;
        std::string text;
        int ends_at;  // the line where the run ends; 0: it completes
        std::string csv = "";
    } cases[] = {
        {"every record evaluated", base, 0},
        {"mixed records", control(mixed_records), 0},
        {"every record check",
         control("-0.5 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"     // T < 0, not -1
                 "0.2 -1 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"       // M unspecified
                 "0.2 6.5 -1 50 -1 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"      // Rjb unspecified
                 "0.2 6.5 -9.99 999 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"  // no side of the fault
                 "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 0 -1 -1 0\n"        // Vs30 = 0
                 "0.2 6.5 0 90 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"       // footwall, hanging-wall azimuth
                 "0.2 6.5 1 -90 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"      // hanging wall, footwall azimuth
                 "0.2 6.5 1 50 10 -1 -1 90 0 -1 -1 760 -1 -1 0\n"       // dip 0
                 "0.2 6.5 1 50 10 -1 -1 90 91 -1 -1 760 -1 -1 0\n"      // dip past 90
                 "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 2\n"      // AS = 2
                 "0.2 6.5 0.5 -50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"    // Fhw_in = 0.5
                 "0.2 6.5 1 50 0 1.0 -1 90 45 -1 3 760 -1 -1 0\n"       // Rjb = 0, Rrup_in < Ztor
                 "0.2 6.5 1 50 5 5.5 -1 90 45 -1 3 760 -1 -1 0\n"       // Rrup_in < sqrt(Rjb^2+Ztor^2)
                 + good),
         0},
        {"wrong version", with_line(base, 2, "09/09/11"), 2},
        {"version past 30", with_line(base, 2, "09/09/10" + std::string(25, ' ') + "x"), 2},
        {"heading past 160", with_line(base, 4, std::string(161, 'h')), 4},
        {"heading with a control byte", with_line(base, 4, "Test\x01run"), 4},
        {"coefficient directory past 150",
         with_line(base, 6, padded_directory(data + "/coefficients/", ks::len_path + 1)), 6},
        {"coefficient directory with a control byte", with_line(base, 6, data + "/coeff\x1b" "icients/"), 6},
        {"coefficient directory missing", with_line(base, 6, data + "/nowhere/"), 6},
        {"coefficient file missing", [&] {
             // The directory has to exist first, or fs::copy would make a file named "partial".
             // With one coefficient file present, the directory itself is found and only a later
             // file is missing.
             fs::create_directories(dir_ / "partial");
             fs::copy(copy / "coefficients" / "AS08_COEFS.TXT", dir_ / "partial");
             return with_line(base, 6, (dir_ / "partial").string() + "/");
         }(), 6},
        {"conversion directory past 150", with_line(base, 8, padded_directory(data + "/rjb2rrup/", ks::len_path + 1)), 8},
        {"conversion file names past 150", with_line(base, 8, padded_directory(data + "/rjb2rrup/", ks::len_path - ks::longest_conversion_file_name() + 1)), 8},
        {"conversion directory missing", with_line(base, 8, data + "/nowhere/"), 14},
        {"output past 300", with_line(base, 10, padded_directory(dir_.string() + "/", ks::len_record - 8) + "table.out"), 10},
        {"output with a NUL", with_line(base, 10, out_ + nul + ".out"), 10},
        {"output with a control byte", with_line(base, 10, out_ + "\x01.out"), 10},
        {"output with a tab inside", with_line(base, 10, out_ + "\t.out"), 10},
        {"output in no directory", with_line(base, 10, (dir_ / "none" / "table.out").string()), 10},
        {"output over the control file", with_line(base, 10, ctl), 10},
        {"output over a coefficient file", with_line(over_copy, 10, copied_coefficients + "BA08_COEFS.TXT"), 10},
        {"output over a conversion file by a link",
         with_line(over_copy, 10, (dir_ / "linked" / "rjb2rrup_ss_m_5_6.75.txt").string()), 10},
        {"units past 300", with_line(base, 12, "Y" + std::string(299, ' ') + "es"), 12},
        {"output over the ranges of applicability", with_line(base, 10, ranges), 10},
        // The CSV is refused with the table, before the table is started.
        {"CSV over a conversion file", over_copy, 10, copied_conversion + "rjb2rrup_gen_m_5_6.75.txt"},
        {"CSV over the control file", base, 10, ctl},
        {"CSV in no directory", base, 10, (dir_ / "none" / "t.csv").string()},
        {"CSV over the ranges of applicability", base, 10, ranges},
        {"CSV the table by another name", base, 10, (dir_ / "." / "table.out").string()},
        {"CSV the table by a link", base, 10, (dir_ / "table_link.csv").string()},
        {"CSV on a device that takes nothing", base, 10, "/dev/full"},
        {"output on a device that takes nothing", with_line(base, 10, "/dev/full"), 10},
        {"control file ends before its units", base.substr(0, base.find("! units")), 10},
        {"NUL in a comment", with_line(base, 13, "! records" + nul), 13},
        {"NUL in a record", control(good + "0.2 6.5 1 50 10 -1 -1 0 -1 -1 -1 760" + nul + " -1 -1 0\n"), 15},
        {"record values past 300",
         control(good + std::string(ks::len_record - values.size() - 3, ' ') + values + "0.1e1\n"), 15},
        {"fourteen values", control(good + "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1\n"), 15},
        {"a value that is not a number", control(good + "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 x\n"), 15},
        {"period past the tables", control(good + good + "10.5 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"), 16},
        {"period below the tables", control(good + "0.005 6.5 -1 50 10 -1 -1 999 -1 -1 -1 760 -1 -1 0\n"), 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_control(c.text);
        // A table left by an earlier case that completed would make the checks for its absence
        // fail.
        fs::remove(out_);
        std::vector<std::string> check_args{"check", ctl}, run_args{"run", ctl};
        // The option is left out rather than passed empty, since an empty file name is refused on
        // the command line.
        if (!c.csv.empty()) {
            check_args.insert(check_args.end(), {"--csv", c.csv});
            run_args.insert(run_args.end(), {"--csv", c.csv});
        }
        // check goes first: once the run has written its table, its absence could no longer show
        // that check leaves it alone.
        const result check = cli(check_args);
        EXPECT_FALSE(fs::exists(out_)) << "check wrote the output file";
        const result run = cli(run_args);
        const bool skipped = run.out.find("SKIP TO NEXT RECORD") != std::string::npos;
        EXPECT_EQ(run.status, c.ends_at == 0 ? 0 : 1) << run.out;
        // The two statuses differ on skipped records: in the case "every record check" the run
        // completes with 0 while check returns 1.
        EXPECT_EQ(check.status, run.status != 0 || skipped ? 1 : 0) << check.out;
        EXPECT_EQ(check.err, "");
        for (const auto& [line, message] : run_record_messages(run.out, 14)) {
            const std::string expected = ctl + ":" + std::to_string(line) + ": skipped: " + message;
            // The newline at the end makes the message match up to the end of its line, so check
            // may not add anything to it.
            EXPECT_NE(check.out.find(expected + "\n"), std::string::npos) << expected << "\n" << check.out;
        }
        const std::vector<std::string> reported = lines_of(check.out);
        const auto skips = std::count_if(reported.begin(), reported.end(), [](const std::string& l) {
            return l.find(": skipped: ") != std::string::npos;
        });
        // The loop above only shows that the run's skips are in check's report; equal counts also
        // rule out skips that check alone reports.
        EXPECT_EQ(run_record_messages(run.out, 14).size(), static_cast<std::size_t>(skips)) << check.out;
        const auto first_error = std::find_if(reported.begin(), reported.end(), [](const std::string& l) {
            return l.find(": error: ") != std::string::npos;
        });
        if (c.ends_at == 0) {
            EXPECT_EQ(first_error, reported.end()) << check.out;
            EXPECT_NE(reported.back().find("a run would complete"), std::string::npos) << check.out;
            continue;
        }
        // Has to stop the test, because first_error is dereferenced next.
        ASSERT_NE(first_error, reported.end()) << check.out;
        const std::string at = ctl + ":" + std::to_string(c.ends_at) + ": error: ";
        // Only the first error is compared, as the run ends there and gives no message for
        // anything later.
        ASSERT_EQ(first_error->rfind(at, 0), 0u) << *first_error << "\nexpected " << at;
        // The run's own message (check adds where the conversion directory is set).
        std::string message = first_error->substr(at.size());
        // Where the addition is absent, find gives npos and substr keeps the whole message.
        message = message.substr(0, message.find(" (conversion directory setting, line "));
        EXPECT_TRUE(ends_with_message(run.out, message)) << message << "\n" << run.out;
        std::smatch named;
        if (std::regex_search(message, named, std::regex("line ([0-9]+)"))) {
            EXPECT_EQ(std::stoi(named[1]), c.ends_at) << message;
        }
        EXPECT_NE(reported.back().find("a run would end at line " + std::to_string(c.ends_at)), std::string::npos)
            << check.out;
        // A refused CSV leaves no table started in its place.
        if (!c.csv.empty()) {
            EXPECT_FALSE(fs::exists(out_));
        }
    }
    EXPECT_EQ(read_file(ranges), ranges_before);
    ::unsetenv("KESTRELSHAKE_DATA");
}

// A control file name the run refuses before it reads anything: check refuses it with the same message.
TEST_F(CommandLine, CheckRefusesTheControlFileNamesTheRunRefuses) {
    const std::string ctl = write_control(control("0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"));
    // Each "/." stays in the same directory, so the name grows past the limit while it still leads
    // to the control file written above.
    std::string long_name = dir_.string();
    while (long_name.size() < ks::len_file_name) long_name += "/.";
    long_name += "/run.ctl";
    // Shows that the file can be reached by the long name, so the refusal below comes from the
    // length and not from a missing file.
    ASSERT_TRUE(fs::exists(long_name));
    const result run = cli({"run", long_name});
    const result check = cli({"check", long_name});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(check.status, 1);
    const std::string message = " ERROR: the name of the control file is longer than its 200 characters; STOP!\n";
    EXPECT_EQ(run.out, message);
    // The same text goes to different streams: the run prints it on its console, check on standard
    // error. Its standard output stays empty because there is no report on a file it has not read.
    EXPECT_EQ(check.err, message);
    EXPECT_EQ(check.out, "");
}

}  // namespace
