// The program itself: exit statuses and streams, a template run from another
// directory, and an installed tree (moved after installing) used from another
// directory, finding its data beside its executable.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t count_lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kestrelshake::testing::make_scratch_directory("ks_program_");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs a shell command in a directory, without KESTRELSHAKE_DATA; its exit status.
    int sh(const fs::path& where, const std::string& command) {
        fs::create_directories(where);
        const std::string line = "cd '" + where.string() + "' && env -u KESTRELSHAKE_DATA " + command;
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    const std::string exe_ = KESTRELSHAKE_EXE;
};

TEST_F(Program, StatusesAndStreams) {
    EXPECT_EQ(sh(dir_, exe_ + " --version > out.txt 2> err.txt"), 0);
    EXPECT_EQ(read_file(dir_ / "out.txt"), std::string("kestrelshake ") + KESTRELSHAKE_VERSION + "\n");
    EXPECT_EQ(sh(dir_, exe_ + " grid --M 6,x -o grid.csv > out.txt 2> err.txt"), 2);
    EXPECT_EQ(read_file(dir_ / "out.txt"), "");
    EXPECT_NE(read_file(dir_ / "err.txt").find("--M: 'x' is not a number"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "grid.csv"));
    EXPECT_EQ(sh(dir_, exe_ + " grid --T 0 --M 6 --Rjb 10 --Vs30 400 --rake 0 --Az -180 > out.txt 2> err.txt"), 0);
    // A console line from deep in the derivation is a message, not data.
    EXPECT_EQ(read_file(dir_ / "err.txt"), " az_in=-180, resetting to +180\n");
    EXPECT_EQ(count_lines(read_file(dir_ / "out.txt")), 5u);
    // No arguments: the dialogue, which takes its answer on standard input.
    EXPECT_EQ(sh(dir_, "echo missing.ctl | " + exe_ + " > out.txt 2> err.txt"), 1);
    EXPECT_NE(read_file(dir_ / "out.txt").find("FILE DOES NOT EXIST"), std::string::npos);
}

// Under a limit on the size of files (ulimit -f) a write beyond it is a write
// failure the run reports, not a signal that ends it without a word; nothing
// of the run's own is left behind.
TEST_F(Program, FileSizeLimitIsAWriteFailure) {
    ASSERT_EQ(sh(dir_, exe_ + " template > t.ctl"), 0);
    std::string ctl = read_file(dir_ / "t.ctl");
    // Its ten records, forty times over.
    const std::size_t first = ctl.find("\n  0.0    7.0") + 1, stop = ctl.rfind("\nSTOP") + 1;
    const std::string records = ctl.substr(first, stop - first);
    std::string many;
    for (int i = 0; i < 40; ++i) many += records;
    ctl.replace(first, records.size(), many);
    std::ofstream(dir_ / "many.ctl", std::ios::binary) << ctl;
    // 64 blocks of 512 or 1024 bytes: far less than the 400 lines of table.
    const int status = sh(dir_, "sh -c 'ulimit -f 64; exec " + exe_ + " run many.ctl --csv many.csv > console.txt'");
    EXPECT_EQ(status, 1);
    const std::string console = read_file(dir_ / "console.txt");
    EXPECT_NE(console.find(" f_out = kestrelshake.out\n"), std::string::npos) << console;
    EXPECT_NE(console.find(" ERROR: could not write to file "), std::string::npos) << console;
    for (const auto& e : fs::directory_iterator(dir_)) {
        EXPECT_NE(e.path().filename().string().front(), '.') << "left behind: " << e.path();
    }
    const int grid = sh(dir_, "sh -c 'ulimit -f 64; exec " + exe_ +
                                  " grid --T all --M 5:7:20 --Rjb 10 --Vs30 400 -o grid.csv 2> err.txt'");
    EXPECT_EQ(grid, 1);
    EXPECT_NE(read_file(dir_ / "err.txt").find(" ERROR: could not write to file grid.csv"), std::string::npos)
        << read_file(dir_ / "err.txt");
    EXPECT_FALSE(fs::exists(dir_ / "grid.csv")) << "a grid given up on is left";
    for (const auto& e : fs::directory_iterator(dir_)) {
        EXPECT_NE(e.path().filename().string().front(), '.') << "left behind: " << e.path();
    }
}

// Standard output that takes nothing (a full device, a closed descriptor) is
// output lost: status 1 and a message, for every command that writes there.
TEST_F(Program, LostStandardOutputIsAFailure) {
    ASSERT_EQ(sh(dir_, exe_ + " template > t.ctl"), 0);
    for (const std::string& command :
         {exe_ + " template > /dev/full", exe_ + " template >&-", exe_ + " check t.ctl > /dev/full",
          exe_ + " grid --M 6 --Rjb 10 --Vs30 400 > /dev/full"}) {
        EXPECT_EQ(sh(dir_, command + " 2> err.txt"), 1) << command;
        EXPECT_NE(read_file(dir_ / "err.txt").find("ERROR: could not write"), std::string::npos)
            << command << ": " << read_file(dir_ / "err.txt");
    }
}

TEST_F(Program, TemplateRunsFromAnotherDirectory) {
    ASSERT_EQ(sh(dir_ / "a", exe_ + " template > my.ctl"), 0);
    ASSERT_EQ(sh(dir_ / "b", exe_ + " run ../a/my.ctl > console.txt"), 0);
    const std::string table = read_file(dir_ / "b" / "kestrelshake.out");
    EXPECT_EQ(count_lines(table), 6u + 10u) << read_file(dir_ / "b" / "console.txt");
    EXPECT_FALSE(fs::exists(dir_ / "a" / "kestrelshake.out"));
}

TEST_F(Program, InstalledTreeMovedAndUsedFromAnotherDirectory) {
    const fs::path prefix = dir_ / "prefix";
    ASSERT_EQ(sh(dir_, std::string(KESTRELSHAKE_CMAKE) + " --install '" + KESTRELSHAKE_BINARY_DIR +
                           "' --prefix '" + prefix.string() + "' > install.txt"),
              0);
    const fs::path elsewhere = dir_ / "elsewhere";
    const std::string installed = (prefix / "bin" / "kestrelshake").string();
    // The installed example runs from any directory; its table lands where it is run.
    EXPECT_EQ(sh(elsewhere, installed + " run " + (prefix / "share/kestrelshake/examples/kestrelshake.ctl").string() +
                                " > console.txt"),
              0)
        << read_file(elsewhere / "console.txt");
    EXPECT_EQ(count_lines(read_file(elsewhere / "kestrelshake.out")), 6u + 13u);

    // Moved, the tree still finds its own data beside its executable.
    const fs::path moved = dir_ / "moved";
    fs::rename(prefix, moved);
    const std::string program = (moved / "bin" / "kestrelshake").string();
    ASSERT_EQ(sh(elsewhere, program + " template > my.ctl"), 0);
    const std::string data = fs::canonical(moved / "share/kestrelshake/data").string();
    EXPECT_NE(read_file(elsewhere / "my.ctl").find("\n" + data + "/coefficients/\n"), std::string::npos)
        << read_file(elsewhere / "my.ctl");
    EXPECT_EQ(sh(elsewhere, program + " run --quiet my.ctl > console.txt"), 0);
    EXPECT_EQ(count_lines(read_file(elsewhere / "kestrelshake.out")), 6u + 10u);
    EXPECT_EQ(sh(elsewhere, program + " check my.ctl > check.txt"), 0) << read_file(elsewhere / "check.txt");
    EXPECT_EQ(sh(elsewhere, program + " grid --T all --M 7 --Rjb 10 --Vs30 400 --rake 0 --Dip 90 > spectrum.csv"), 0);
    EXPECT_EQ(count_lines(read_file(elsewhere / "spectrum.csv")), 1u + 4u * 24u);
    EXPECT_TRUE(fs::exists(moved / "share/kestrelshake/data/applicability/ranges.csv"));
}

}  // namespace
