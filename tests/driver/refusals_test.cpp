// Settings and outputs a run refuses before it writes anything: names that do
// not fit their length or hold control bytes, outputs that are the run's own
// inputs, record lines whose values run past their length.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/output_table.hpp"
#include "record/data_files.hpp"
#include "support/run_fixture.hpp"

namespace ks = kestrelshake;
namespace fs = std::filesystem;
using ks::testing::control_settings;
using ks::testing::Run;
using ks::testing::run_result;

namespace {

// The values run T, M, hanging-wall flag, azimuth, Rjb and Rrup first, with Vs30 twelfth and the
// aftershock flag last; T = 0 asks for PGA. The newline is part of the record, so a test builds
// its list of records by joining strings.
const std::string pga_record = "0.0 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n";

// Binary mode keeps the bytes as they are on disk, so a comparison before and after a run sees any
// change. A file that cannot be opened gives an empty string, just as an empty file does: two
// equal results prove something only when one is known to hold text.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A directory named with "./" steps up to exactly length characters (a final '/').
std::string padded_directory(const std::string& directory, std::size_t length) {
    // The directory must end in '/', since the padding goes in just before its last character.
    // "/tmp/a/" (7) padded to 10 becomes "/tmp/a/./" (9), and one more '/' makes "/tmp/a/.//"
    // (10): still the same directory. One already longer than the length comes back as it was, so
    // a caller that needs the exact length has to check it.
    std::string d = directory;
    while (d.size() + 2 <= length) d.insert(d.size() - 1, "/.");
    if (d.size() < length) d.insert(d.size() - 1, "/");
    return d;
}

TEST_F(Run, SettingsThatFitTheirLengthAreUsedWhole) {
    control_settings c = settings();
    // The last character differs from the others, so a heading cut by even one character of its
    // 160 shows in the table's first line.
    c.header = std::string(159, 'h') + "H";
    c.coefficients = padded_directory(c.coefficients, ks::len_path);
    // The length covers the directory and the file name joined onto it, so the longest directory
    // accepted is shorter than the limit by the longest conversion file name.
    c.conversion = padded_directory(c.conversion, ks::len_path - ks::longest_conversion_file_name());
    // The 9 is the length of "table.out", which brings the whole name to the limit. The assertion
    // after it catches a scratch directory too long to be padded to that size.
    std::string out = padded_directory(dir_.string() + "/", ks::len_record - 9) + "table.out";
    ASSERT_EQ(out.size(), ks::len_record);
    c.output = out;
    // A tab, a blank, the eight characters of the date and twenty blanks make exactly the 30
    // characters allowed; the white space on both sides does not count against the match.
    c.version = "\t 09/09/10" + std::string(20, ' ');
    const run_result r = run_control(control_text(c, pga_record));
    EXPECT_EQ(r.status, 0) << r.console;
    // Six heading lines and the one record.
    ASSERT_EQ(r.output.size(), 7u) << r.console;
    EXPECT_EQ(r.output[0], "!" + c.header);
}

TEST_F(Run, SettingsThatDoNotFitOrHoldControlBytesEndTheRun) {
    // The file stands where a mishandled output name would lead: a name cut at its NUL byte is
    // exactly this path. Its old content shows afterwards whether a run wrote there.
    const fs::path victim = dir_ / "victim.txt";
    const std::string kept = "the old table\n";
    std::ofstream(victim) << kept;
    // 291 characters of directory and the 10 of "victim.txt" make 301, one more than fits. Cut to
    // 300 it would name "victim.tx", a new file, which the count of directory entries below would
    // show.
    const std::string long_output = padded_directory(dir_.string() + "/", ks::len_record - 9) + "victim.txt";
    const struct {
        const char* what;
        std::string control_settings::*setting;
        std::string value;
        std::string message;
    } cases[] = {
        {"output past 300", &control_settings::output, long_output,
         "setting f_out (line 10 of the control file "},
        {"output with a NUL", &control_settings::output, victim.string() + std::string("\0.out", 5),
         "line 10 of the control file"},
        {"output with a control byte", &control_settings::output, victim.string() + "\x01.out",
         "setting f_out (line 10 of the control file "},
        {"output with a tab inside", &control_settings::output, victim.string() + "\t.out",
         "holds a control byte (shown as ?)\n " + victim.string() + "?.out"},
        {"header past 160", &control_settings::header, std::string(161, 'h'),
         "setting header4output (line 4 of the control file "},
        {"header past 160 after blanks", &control_settings::header, "  " + std::string(159, 'h'),
         "is longer than its 160 characters; STOP!"},
        {"version past 30", &control_settings::version, "09/09/10" + std::string(25, ' ') + "x",
         "setting version_in (line 2 of the control file "},
        {"coefficient directory past 150", &control_settings::coefficients,
         padded_directory(std::string(KESTRELSHAKE_DATA_DIR) + "/coefficients/", ks::len_path + 1),
         "setting path_nga_gmpe_coeff_files (line 6 of the control file "},
        {"conversion directory past 150", &control_settings::conversion,
         padded_directory(std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/", ks::len_path + 1),
         "is longer than its 150 characters; STOP!"},
        {"conversion file names past 150", &control_settings::conversion,
         padded_directory(std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/",
                          ks::len_path - ks::longest_conversion_file_name() + 1),
         "leaves no room in its 150 characters for the names of the conversion files; STOP!"},
        {"coefficient directory with a control byte", &control_settings::coefficients,
         std::string(KESTRELSHAKE_DATA_DIR) + "/coeff\x1b" + "icients/", "holds a control byte"},
        {"units past 300", &control_settings::units, "Y" + std::string(299, ' ') + "es",
         "setting for the units of PSA and PGA (line 12 of the control file "},
    };
    // Each case puts one bad value, through its pointer to member, into settings that otherwise
    // work, so the message can come from that setting alone.
    for (const auto& c : cases) {
        control_settings s = settings();
        s.*(c.setting) = c.value;
        // A table left by an earlier case would make the check of output_exists fail for a case
        // that opens no output.
        fs::remove(out_);
        const run_result r = run_control(control_text(s, pga_record));
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.console.find(c.message), std::string::npos) << c.what << "\n" << r.console;
        EXPECT_EQ(r.console.find("+Compute"), std::string::npos) << c.what;
        EXPECT_EQ(contents(victim), kept) << c.what;
        // The units line comes after the output is opened and its free heading written.
        const bool opened = c.setting == &control_settings::units;
        EXPECT_EQ(r.output_exists, opened) << c.what;
        // The victim and the control file are the two entries; the table is the third when the
        // output was opened. A file created under a cut or altered name would raise the count.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), opened ? 3 : 2)
            << c.what << ": a file was created";
    }
}

// A copy of the shipped data in the test's directory, so that an output naming a
// data file harms no shipped file if the refusal fails.
void copy_data(const fs::path& to) {
    fs::create_directories(to);
    // Without options, fs::copy takes the files directly inside a directory and not its
    // subdirectories, and it throws if a target file is already there, so a test copies into a
    // given directory once.
    fs::copy(fs::path(KESTRELSHAKE_DATA_DIR) / "coefficients", to / "coefficients");
    fs::copy(fs::path(KESTRELSHAKE_DATA_DIR) / "rjb2rrup", to / "rjb2rrup");
}

TEST_F(Run, OutputOverADataFileIsRefused) {
    copy_data(dir_);
    // The links give a data file names that share nothing with its real path. The hard link has
    // not even a target to follow: comparing resolved paths would miss it, and what identifies it
    // is that both names are one file.
    fs::create_directory_symlink(dir_ / "rjb2rrup", dir_ / "linked");
    fs::create_hard_link(dir_ / "coefficients" / "CY08_COEFS.TXT", dir_ / "hard.txt");
    const fs::path previous = fs::current_path();
    // The relative outputs and the relative coefficient directory below are both taken from here.
    fs::current_path(dir_);
    std::vector<std::string> outputs;
    for (const std::string_view name : ks::coefficient_file_names) {
        outputs.push_back((dir_ / "coefficients" / name).string());
    }
    for (const std::string_view name : ks::conversion_file_names) {
        outputs.push_back("linked/../rjb2rrup/./" + std::string(name));
    }
    outputs.push_back("linked/rjb2rrup_ss_m_5_6.75.txt");
    outputs.push_back("hard.txt");
    for (const std::string& output : outputs) {
        control_settings s = settings();
        // The coefficient directory is relative while the outputs naming its files are absolute,
        // and the conversion directory is absolute while its outputs are relative. The setting and
        // the output therefore never match as plain text.
        s.coefficients = "coefficients/";
        s.conversion = (dir_ / "rjb2rrup").string() + "/";
        s.output = output;
        const std::string before = contents(output);
        const run_result r = run_control(control_text(s, pga_record));
        EXPECT_EQ(r.status, 1) << output;
        EXPECT_NE(r.console.find(" ERROR: the output file " + output + " is the data file "),
                  std::string::npos)
            << r.console;
        EXPECT_NE(r.console.find(" that the run reads and would be overwritten; STOP!"),
                  std::string::npos);
        EXPECT_EQ(contents(output), before) << output;
        // A misspelt output would read as empty before and after and so pass the comparison; this
        // shows that a real data file was named.
        EXPECT_FALSE(before.empty());
    }
    // The working directory belongs to the whole process, so later tests would otherwise start in
    // this one's scratch directory. The checks in the loop are EXPECTs, which do not return early,
    // so a failed one still reaches this line.
    fs::current_path(previous);
}

// The ranges of applicability are the program's data too: the dialogue's run,
// which does not read them, refuses its table there all the same.
TEST_F(Run, OutputOverTheRangesOfApplicabilityIsRefused) {
    const fs::path data = dir_ / "data";
    copy_data(data);
    fs::copy(fs::path(KESTRELSHAKE_DATA_DIR) / "applicability", data / "applicability");
    ::setenv("KESTRELSHAKE_DATA", data.c_str(), 1);
    const fs::path ranges = data / "applicability" / "ranges.csv";
    const std::string before = contents(ranges);
    fs::create_symlink(ranges, dir_ / "ranges_link.out");
    // The file is named once by its own path and once through a symbolic link. For both the
    // message gives the resolved path of the data file.
    for (const fs::path& output : {ranges, dir_ / "ranges_link.out"}) {
        control_settings s = settings();
        s.output = output.string();
        const run_result r = run_control(control_text(s, pga_record));
        EXPECT_EQ(r.status, 1) << output;
        EXPECT_NE(r.console.find(" is the data file " + fs::weakly_canonical(ranges).string()), std::string::npos)
            << r.console;
        EXPECT_EQ(contents(ranges), before);
    }
    ::unsetenv("KESTRELSHAKE_DATA");
}

TEST_F(Run, OutputOverTheControlFileByALinkIsRefused) {
    const std::string text = control(pga_record);
    const std::string ctl = write_control(text, "self.ctl");
    fs::create_symlink(ctl, dir_ / "link.out");
    control_settings s = settings();
    s.output = (dir_ / "link.out").string();
    const std::string linked = control_text(s, pga_record);
    // The second write puts the text whose output is the link into the file the link already
    // points to, so the run reads a control file that names itself. The link holds the path, not
    // the content, and stays valid.
    write_control(linked, "self.ctl");
    const run_result r = run(ctl + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("is the control file itself"), std::string::npos) << r.console;
    EXPECT_EQ(contents(ctl), linked);
}

// The ten files the output is checked against are the files the run reads:
// without any one of them a run of records of every fault class and both
// magnitude ranges fails, naming it.
TEST_F(Run, TheDataFilesAreTheFilesTheRunReads) {
    // Rake 999, 90 and 0 give the three fault classes, each with M 6.0 and M 7.0, on either side
    // of the 6.75 where the conversion files divide. That is six conversion files; with the four
    // coefficient files it makes the ten.
    const std::string records =
        "0.2 6.0 -1 50 10 -1 -1 999 -1 -1 -1 760 -1 -1 0\n0.2 7.0 -1 50 10 -1 -1 999 -1 -1 -1 760 -1 -1 0\n"
        "0.2 6.0 -1 50 10 -1 -1 90 -1 -1 -1 760 -1 -1 0\n0.2 7.0 -1 50 10 -1 -1 90 -1 -1 -1 760 -1 -1 0\n"
        "0.2 6.0 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n0.2 7.0 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n";
    const fs::path data = dir_ / "data";
    copy_data(data);
    control_settings s = settings();
    s.coefficients = (data / "coefficients").string() + "/";
    s.conversion = (data / "rjb2rrup").string() + "/";
    // The complete copy has to work first, or the failures below could have a cause other than the
    // file taken away.
    const run_result whole = run_control(control_text(s, records));
    ASSERT_EQ(whole.status, 0) << whole.console;
    for (const std::string& file : ks::data_files_read(s.coefficients, s.conversion)) {
        const fs::path aside = file + ".aside";
        // The file is moved aside and put back within one pass, so a run lacks exactly one file
        // and the name in its message can only be that one.
        fs::rename(file, aside);
        const run_result r = run_control(control_text(s, records));
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_NE(r.console.find(file), std::string::npos) << file << "\n" << r.console;
        fs::rename(aside, file);
    }
}

TEST_F(Run, RecordValuesRunningPastTheLineLengthAreAReadError) {
    const std::string values = "0.2 6.5 1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 ";
    // The fifteenth value, 0.1e1 (AS = 1), would be read cut as 0.1.
    const std::string crossing = std::string(ks::len_record - values.size() - 3, ' ') + values + "0.1e1\n";
    // 252 blanks, 43 characters of values and the five of "0.1e1" end on column 300. What follows
    // is past the limit but is not part of the fifteen values, so this line is accepted. The
    // crossing line has two blanks more, which pushes "e1" over the edge.
    const std::string ending_on_300 = std::string(ks::len_record - values.size() - 5, ' ') + values + "0.1e1" +
                                      std::string(20, ' ') + "more\n";
    const run_result r = run_control(control(ending_on_300 + crossing + pga_record));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find(" ERROR: line 15 of the control file " + (dir_ / "run.ctl").string() +
                             " runs past its 300 characters before its 15 values end; STOP!\n " +
                             values + "0.1\n"),
              std::string::npos)
        << r.console;
    // The line that fits is in the table; the crossing line ends the run before the last record is
    // evaluated.
    ASSERT_EQ(r.output.size(), 7u);
    EXPECT_EQ(r.output[6].substr(227, 1), "1");  // AS of the line that fits
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for AddressSanitizer, while Clang is asked through __has_feature. That
// question needs an #if of its own, because a compiler without __has_feature cannot parse the call
// even behind a failed defined().
#define KESTRELSHAKE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRELSHAKE_ADDRESS_SANITIZER 1
#endif
#endif

// A run whose input may never end, in a child process that an alarm ends after
// 20 seconds and a limit of 2 GB of memory bounds (but under AddressSanitizer,
// which reserves far more address space): its exit status (or -signal) and its console.
std::pair<int, std::string> run_in_child(std::istream& in, const fs::path& console_file) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
#ifndef KESTRELSHAKE_ADDRESS_SANITIZER
        // The shift is done in rlim_t, as 2 << 30 does not fit a 32-bit int. A run that keeps
        // storing endless input then fails to allocate at 2 GB instead of using up the machine's
        // memory.
        const rlimit memory{rlim_t{2} << 30, rlim_t{2} << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        // The child has its own copy of memory, so a string stream filled there would stay empty
        // in the parent; a file carries the console across.
        std::ofstream console(console_file);
        const int status = ks::run_kestrelshake(in, console);
        // _exit runs no destructors and flushes no streams, so the console is closed by hand
        // first. It is used so that the child does not run the exit handlers inherited from the
        // test program.
        console.close();
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A run ended by the alarm gives -14 on Linux (SIGALRM), which cannot be taken for the exit
    // status 1 of a refusal.
    const int outcome = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return {outcome, contents(console_file)};
}

TEST_F(Run, EndlessOrNulInputEndsTheRun) {
    const std::string good = control(pga_record);
    // Built by count, because a "\0" literal joined to a string ends at its first byte and would
    // add nothing.
    const std::string nul(1, '\0');
    // The first line of the good file is replaced by one with the NUL, so the line numbers of the
    // rest stay the same.
    const std::string nul_in_comment = "! version" + nul + "\n" + good.substr(good.find('\n') + 1);
    const std::string nul_in_record = control("0.2 6.5 1 50 10 -1 -1 0 -1 -1 -1 760" + nul + " -1 -1 0\n");
    const struct {
        const char* what;
        std::string answers;  // "" : standard input from /dev/zero
        std::string message;
    } cases[] = {
        {"control file /dev/zero", "/dev/zero\n",
         " ERROR: line 1 of the control file /dev/zero holds a NUL byte, so it is not a text file; STOP!\n ???"},
        {"standard input /dev/zero", "", " ERROR: the name of the control file holds a control byte (shown as ?)\n ?; STOP!"},
        {"NUL in the answer", write_control(good) + std::string("\0.x\n", 4), "name of the control file holds a control byte"},
        {"answer past 200", std::string(201, 'x') + "\n", " ERROR: the name of the control file is longer than its 200 characters; STOP!"},
        {"answer without end", std::string(100000, ' '), " ERROR: the name of the control file is longer than its 200 characters; STOP!"},
        {"NUL in a comment", write_control(nul_in_comment, "comment.ctl") + "\n", "line 1 of the control file " + (dir_ / "comment.ctl").string() + " holds a NUL byte"},
        {"NUL in a record", write_control(nul_in_record, "record.ctl") + "\n", "line 14 of the control file " + (dir_ / "record.ctl").string() + " holds a NUL byte"},
    };
    for (const auto& c : cases) {
        std::ifstream zeros("/dev/zero", std::ios::binary);
        std::istringstream answers(c.answers);
        // The two streams have only their base class in common, so one side is cast to it to give
        // the conditional a type. No answers means the endless zeros.
        std::istream& in = c.answers.empty() ? static_cast<std::istream&>(zeros) : answers;
        const auto [status, console] = run_in_child(in, dir_ / "console.txt");
        // Status 1 also shows that the run ended by itself: a killed child gives a negative
        // number.
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_NE(console.find(c.message), std::string::npos) << c.what << "\n" << console;
    }
}

}  // namespace
