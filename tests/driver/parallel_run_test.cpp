// Runs on several threads against the run on one: the same console, table, CSV
// and exit status, byte for byte, for control files of thousands of records
// (many chunks) mixing every kind of record and every way a run can end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kestrelshake/driver.hpp"
#include "seeded_generator.hpp"
#include "support/run_fixture.hpp"

namespace fs = std::filesystem;
namespace ks = kestrelshake;

namespace {

using generator = ks::bench::seeded_generator;

// Records each check refuses, with the message it gives.
const char* const refused_records[] = {
    "-0.5 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0",    // T < 0, not -1
    "0.2 -1 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0",      // M unspecified
    "0.2 6.5 -1 50 -1 -1 -1 0 -1 -1 -1 760 -1 -1 0",     // Rjb unspecified
    "0.2 6.5 -9.99 999 10 -1 -1 0 -1 -1 -1 760 -1 -1 0", // no side of the fault
    "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 0 -1 -1 0",       // Vs30 = 0
    "0.2 6.5 0 180 10 -1 -1 0 -1 -1 -1 760 -1 -1 0",     // footwall flag, hanging-wall azimuth
    "0.2 6.5 1 -90 10 -1 -1 0 -1 -1 -1 760 -1 -1 0",     // hanging-wall flag, footwall azimuth
    "0.2 6.5 1 50 10 -1 -1 90 0 -1 -1 760 -1 -1 0",      // dip 0
};

// A record the run evaluates: PGA, PGV, tabulated and in-between periods, all
// mechanisms (or only the unspecified one, whose conversion file is the general
// one), azimuth -180 (a console line from inside the derivation), aftershocks.
std::string evaluated_record(generator& g, bool unspecified_mechanism_only) {
    const char* periods[] = {"0", "-1", "0.2", "1.0", "3.0", "0.37", "2.2", "7.5", "0.01", "10"};
    const char* rakes[] = {"999", "0", "90", "-90", "180", "45"};
    const char* azimuths[] = {"-180", "999", "30", "-40", "90"};
    std::ostringstream s;
    const int az = g.pick(5);
    s << periods[g.pick(10)] << ' ' << 5.0 + 0.01 * g.pick(280) << ' '
      << (az == 1 || az == 2 || az == 4 ? "1" : "-1") << ' ' << azimuths[az] << ' '
      << (g.pick(20) == 0 ? 0 : 1 + g.pick(150)) << " -1 -1 "
      << rakes[unspecified_mechanism_only ? 0 : g.pick(6)] << " -1 -1 -1 " << 200 + g.pick(900)
      << ' ' << (g.pick(4) == 0 ? "300" : "-1") << " -1 " << (g.pick(10) == 0 ? 1 : 0);
    return s.str();
}

struct run_outcome {
    int status;
    std::string console, table, csv;
};

// The run fixture's scratch directory and control files, run without the dialogue.
class ParallelRunThreads : public ks::testing::Run {
protected:
    // The control file: settings, then the records.
    std::string write_control(const std::string& records, const std::string& conversion_dir,
                              const char* units = "Y") {
        ks::testing::control_settings c = settings();
        c.header = "Parallel";
        c.conversion = conversion_dir;
        c.units = units;
        return Run::write_control(control_text(c, records));
    }

    static std::string slurp(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }

    run_outcome run(const std::string& control, int jobs) {
        fs::remove(dir_ / "table.out");
        fs::remove(dir_ / "table.csv");
        ks::run_options options;
        options.jobs = jobs;
        options.csv_file = (dir_ / "table.csv").string();
        std::ostringstream console;
        run_outcome r;
        r.status = ks::run_control_file(control, console, options);
        r.console = console.str();
        r.table = slurp(dir_ / "table.out");
        r.csv = slurp(dir_ / "table.csv");
        return r;
    }

    // The outcome on one thread; every other thread count must give the same bytes.
    run_outcome expect_same_on_every_thread_count(const std::string& control) {
        const run_outcome single = run(control, 1);
        for (const int jobs : {2, 4, 8}) {
            const run_outcome r = run(control, jobs);
            EXPECT_EQ(r.status, single.status) << jobs << " threads";
            EXPECT_TRUE(r.console == single.console) << jobs << " threads: console differs";
            EXPECT_TRUE(r.table == single.table) << jobs << " threads: table differs";
            EXPECT_TRUE(r.csv == single.csv) << jobs << " threads: CSV differs";
        }
        return single;
    }

    // n records: mostly evaluated, one in seven refused; the last line given is `last`.
    std::string records(int n, std::uint64_t seed, const std::string& last,
                        bool unspecified_mechanism_only = false) {
        generator g{seed};
        std::string text;
        for (int i = 0; i < n; ++i) {
            if (g.pick(7) == 0) {
                text += refused_records[g.pick(8)];
            } else {
                text += evaluated_record(g, unspecified_mechanism_only);
            }
            text += '\n';
        }
        return text + last;
    }

    std::string conversion_dir() const { return std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/"; }
};

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
    return n;
}

std::size_t lines(const std::string& text) { return count(text, "\n"); }

TEST_F(ParallelRunThreads, EveryKindOfRecordThenStopWithRecordsAfterIt) {
    const std::string after_stop = "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\nnot a record\n";
    const run_outcome r = expect_same_on_every_thread_count(
        write_control(records(3000, 1, "stop\n" + after_stop), conversion_dir()));
    EXPECT_EQ(r.status, 0) << r.console.substr(r.console.size() - 300);
    EXPECT_GT(count(r.console, " az_in=-180, resetting to +180\n"), 100u);
    EXPECT_GT(count(r.console, "SKIP TO NEXT RECORD!!!\n"), 300u);
    // Heading lines and titles, then one data line per progress line.
    EXPECT_EQ(lines(r.table) - 6, count(r.console, "+Compute output for"));
    EXPECT_EQ(lines(r.csv) - 1, count(r.console, "+Compute output for"));
}

TEST_F(ParallelRunThreads, EndOfFileWithoutStop) {
    const run_outcome r =
        expect_same_on_every_thread_count(write_control(records(1500, 2, ""), conversion_dir()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines(r.table) - 6, count(r.console, "+Compute output for"));
}

// A fatal error part-way: the console and the table hold what came before the
// record and that record's console lines, then the message, and nothing after.
struct fatal_case {
    const char* what;
    std::string record;
    const char* message;
};

TEST_F(ParallelRunThreads, FatalErrorPartWay) {
    const fatal_case cases[] = {
        {"period outside the tables", "20.0 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0",
         // the record's progress line comes before the message
         "+Compute output for M, Rjb, T= 6.50  10.0     20.00000000\n ERROR: per = 20 is outside"},
        {"a line of too few values", "0.2 6.5 -1 50 10", "does not hold 15 readable values"},
        {"a line of text", "these are no values", "does not hold 15 readable values"},
    };
    for (const auto& c : cases) {
        const std::string text = records(1200, 3, c.record + "\n" + records(900, 4, "STOP\n"));
        const run_outcome r = expect_same_on_every_thread_count(write_control(text, conversion_dir()));
        EXPECT_EQ(r.status, 1) << c.what;
        const std::size_t at = r.console.rfind(c.message);
        ASSERT_NE(at, std::string::npos) << c.what << ": " << r.console.substr(r.console.size() - 300);
        // Nothing of the records after the fatal one.
        EXPECT_EQ(r.console.find("+Compute", at + 1), std::string::npos) << c.what;
        EXPECT_EQ(r.console.find("SKIP TO NEXT RECORD", at), std::string::npos) << c.what;
        generator g{3};
        std::size_t evaluated = 0;
        for (int i = 0; i < 1200; ++i) {
            if (g.pick(7) == 0) {
                g.pick(8);
            } else {
                evaluated_record(g, false);
                ++evaluated;
            }
        }
        EXPECT_EQ(lines(r.table) - 6, evaluated) << c.what;
    }
}

TEST_F(ParallelRunThreads, MissingConversionFilePartWay) {
    // Only the general files: the first record with a mechanism needs another.
    const fs::path conversion = dir_ / "conversion";
    fs::create_directories(conversion);
    for (const char* f : {"rjb2rrup_gen_m_5_6.75.txt", "rjb2rrup_gen_m_6.75_7.5.txt"}) {
        fs::copy_file(fs::path(conversion_dir()) / f, conversion / f);
    }
    const std::string strike_slip = "0.2 6.0 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n";
    const std::string text = records(1100, 5, strike_slip + records(1000, 6, "STOP\n"), true);
    const run_outcome r =
        expect_same_on_every_thread_count(write_control(text, conversion.string() + "/"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("rjb2rrup_ss_m_5_6.75.txt"), std::string::npos)
        << r.console.substr(r.console.size() - 300);
    EXPECT_EQ(lines(r.table) - 6, count(r.console, "+Compute output for"));
}

TEST_F(ParallelRunThreads, DialogueTakesItsThreadsFromTheEnvironment) {
    const std::string control = write_control(records(1000, 7, "STOP\n"), conversion_dir());
    std::string first_console, first_table;
    for (const char* jobs : {"1", "3", "not a number"}) {
        ::setenv("KESTRELSHAKE_JOBS", jobs, 1);
        std::istringstream in(control + "\n");
        std::ostringstream console;
        EXPECT_EQ(ks::run_kestrelshake(in, console), 0) << jobs;
        const std::string table = slurp(dir_ / "table.out");
        if (first_console.empty()) {
            first_console = console.str();
            first_table = table;
        }
        EXPECT_TRUE(console.str() == first_console) << jobs;
        EXPECT_TRUE(table == first_table) << jobs;
    }
    ::unsetenv("KESTRELSHAKE_JOBS");
}

// The table and the console lines of the records as the previous release wrote
// them for the same control file (tests/data/driver/previous_release, written by
// that release's program): the same bytes on every thread count.
TEST_F(ParallelRunThreads, SameOutputsAsThePreviousRelease) {
    const fs::path release = fs::path(KESTRELSHAKE_TEST_DATA_DIR) / "driver" / "previous_release";
    const std::string control = write_control(slurp(release / "records.txt"), conversion_dir(), "N");
    const std::string table = slurp(release / "table.out");
    const std::string console = slurp(release / "console.txt");
    ASSERT_FALSE(table.empty());
    for (const int jobs : {1, 2, 4, 8}) {
        const run_outcome r = run(control, jobs);
        EXPECT_EQ(r.status, 0) << jobs;
        EXPECT_EQ(r.table, table) << jobs << " threads";
        // After the echoes of the directory setting, the output file and its unit.
        std::size_t start = 0;
        for (int i = 0; i < 3; ++i) start = r.console.find('\n', start) + 1;
        EXPECT_EQ(r.console.substr(start), console) << jobs << " threads";
    }
}

}  // namespace
