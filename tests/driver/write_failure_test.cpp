// A write failure in the middle of a run: a child process runs a control file
// of many records under a limit on the size of the files it writes, so that the
// output table fills up after many whole lines.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kestrelshake/driver.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class WriteFailure : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kestrelshake::testing::make_scratch_directory("ks_write_failure_");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A control file of n records (PGA at 10 km) writing the table `out`.
    fs::path control_file(const std::string& name, const fs::path& out, int n) {
        std::string text = "! version\n09/09/10\n! heading\nMany records\n! model coefficients\n" +
                           std::string(KESTRELSHAKE_DATA_DIR) + "/coefficients/\n! conversion\n" +
                           std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/\n! output\n" +
                           out.string() + "\n! units\nN\n! records\n";
        for (int i = 0; i < n; ++i) text += "0.0 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n";
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs the control file in a child process whose files may not grow beyond
    // limit bytes (0: no limit); returns the child's exit status. With csv, the
    // run writes its CSV there too (the command line's run --csv).
    int run_child(const fs::path& control, const fs::path& console, rlim_t limit, const fs::path& csv = {}) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Beyond the limit a write fails with EFBIG instead of killing the process.
            signal(SIGXFSZ, SIG_IGN);
            if (limit > 0) {
                const rlimit size_limit{limit, limit};
                setrlimit(RLIMIT_FSIZE, &size_limit);
            }
            std::istringstream in(control.string() + "\n");
            std::ofstream out(console, std::ios::binary);
            kestrelshake::run_options options;
            options.csv_file = csv.string();
            const int status = csv.empty() ? kestrelshake::run_kestrelshake(in, out)
                                           : kestrelshake::run_control_file(control.string(), out, options);
            out.close();
            _exit(status);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

TEST_F(WriteFailure, TableKeepsWholeLinesAndRunEndsWithStatus1) {
    const int records = 400;  // about 197 KB of table
    const fs::path full = dir_ / "full.out";
    ASSERT_EQ(run_child(control_file("full.ctl", full, records), dir_ / "full.txt", 0), 0);
    const std::string full_table = file_text(full);

    // Larger than the first batch of lines handed to the file, smaller than the table.
    const rlim_t limit = 100000;
    ASSERT_GT(full_table.size(), limit);
    const fs::path cut = dir_ / "cut.out";
    const int status = run_child(control_file("cut.ctl", cut, records), dir_ / "cut.txt", limit);
    EXPECT_EQ(status, 1);

    const std::string table = file_text(cut);
    ASSERT_FALSE(table.empty());
    EXPECT_LE(table.size(), limit);
    EXPECT_EQ(table.back(), '\n') << "the table ends in a partial line";
    EXPECT_EQ(full_table.compare(0, table.size(), table), 0)
        << "the table is not the start of the table of the whole run";
    const std::size_t title_end = table.find("SgTmeas_cy\n");
    ASSERT_NE(title_end, std::string::npos);
    // Each data line: 492 characters and its line end.
    const std::size_t data_bytes = table.size() - (title_end + 11);
    EXPECT_EQ(data_bytes % 493, 0u);
    const std::size_t data_lines = data_bytes / 493;
    EXPECT_GT(data_lines, 0u) << "the failure came at the first write, not in the middle of the run";
    EXPECT_LT(data_lines, static_cast<std::size_t>(records));

    const std::string console = file_text(dir_ / "cut.txt");
    const std::string message =
        " ERROR: could not write to file " + cut.string() + " (disk full or device error); QUITTING!\n";
    ASSERT_GE(console.size(), message.size());
    EXPECT_EQ(console.substr(console.size() - message.size()), message);
}

// The table's lines are longer than the CSV's rows, so the table reaches the
// limit first: the CSV must not hold records the table lost.
TEST_F(WriteFailure, TableAndCsvEndAtTheSameRecord) {
    const int records = 400;
    const fs::path table = dir_ / "cut.out", csv = dir_ / "cut.csv";
    const rlim_t limit = 100000;
    EXPECT_EQ(run_child(control_file("cut.ctl", table, records), dir_ / "cut.txt", limit, csv), 1);
    const std::string table_text = file_text(table), csv_text = file_text(csv);
    const std::size_t title_end = table_text.find("SgTmeas_cy\n");
    ASSERT_NE(title_end, std::string::npos);
    const std::size_t table_records = (table_text.size() - (title_end + 11)) / 493;
    const auto csv_lines = static_cast<std::size_t>(std::count(csv_text.begin(), csv_text.end(), '\n'));
    ASSERT_GE(csv_lines, 1u) << "the CSV lost its heading";
    EXPECT_GT(table_records, 0u);
    EXPECT_LT(table_records, static_cast<std::size_t>(records));
    EXPECT_EQ(csv_lines - 1, table_records) << "the table and the CSV end at different records";
    EXPECT_EQ(csv_text.back(), '\n');
    EXPECT_NE(file_text(dir_ / "cut.txt").find(" ERROR: could not write to file " + table.string()),
              std::string::npos);
    // No temporary file is left beside them.
    for (const auto& e : fs::directory_iterator(dir_)) {
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
    }
}

}  // namespace
