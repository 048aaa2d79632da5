// Output units: a regular file is replaced whole when its unit closes, with the
// permissions a new file gets or the old file had; a killed writer leaves the
// old file; devices and pipes are written directly.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.hpp"
#include "text/units.hpp"

namespace ks = kestrelshake;
namespace fs = std::filesystem;

// Every call of umask in this program comes here: it is counted and then made as
// the C library makes it. Setting the umask to read it back races with every
// other thread that creates a file meanwhile, so the units never call it.
std::atomic<int> umask_calls{0};
// A definition in the program takes the place of the C library's. It goes to the kernel through
// syscall because calling umask by name would come straight back here.
extern "C" mode_t umask(mode_t mask) noexcept {
    ++umask_calls;
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

// Reads bytes unaltered up to end of file, so on a pipe it returns once the writers have closed. A
// file that cannot be opened gives an empty string, the same as an empty file.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class OutputUnit : public ::testing::Test {
protected:
    void SetUp() override { dir_ = ks::testing::make_scratch_directory("ks_units_"); }
    void TearDown() override {
        // Units are closed before the directory goes, because closing is what moves an output file
        // to its final name there.
        ks::close_all_units();
        fs::remove_all(dir_);
    }
    // Counts all entries, so a temporary file beside the table shows up, as would a link or a
    // pipe.
    std::size_t files_in_dir() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    fs::path dir_;
};

TEST_F(OutputUnit, OldFileStaysWholeUntilTheClose) {
    const fs::path table = dir_ / "table.out";
    std::ofstream(table) << "old line 1\nold line 2\n";
    // A mode that a new file would not get under the common umask 022 (0644), so the check at the
    // end shows it was carried over from the old file.
    fs::permissions(table, fs::perms(0640));
    ks::open_unit_write(98, table.string());
    ks::write_line(98, "new line");
    // Flushing pushes the line out of the buffer, so the unchanged old file shows that the line
    // went elsewhere and is not merely waiting in memory.
    ks::flush_unit(98);
    EXPECT_EQ(contents(table), "old line 1\nold line 2\n");
    EXPECT_EQ(files_in_dir(), 2u) << "the new table is written beside the old one";
    ks::close_unit(98);
    EXPECT_EQ(contents(table), "new line\n");
    EXPECT_EQ(files_in_dir(), 1u) << "no temporary file is left";
    EXPECT_EQ(fs::status(table).permissions(), fs::perms(0640));
}

TEST_F(OutputUnit, NewFileAppearsOnlyAtTheClose) {
    const fs::path table = dir_ / "new.out";
    ks::open_unit_write(98, table.string());
    ks::write_line(98, "line");
    ks::flush_unit(98);
    EXPECT_FALSE(fs::exists(table)) << "a killed run leaves no partial table";
    // The one entry is the temporary file, as the table's own name does not exist yet.
    EXPECT_EQ(files_in_dir(), 1u) << "the table is written beside its name";
    ks::close_unit(98);
    EXPECT_EQ(contents(table), "line\n");
    EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(OutputUnit, NewFileGetsTheUmaskPermissions) {
    // The expected modes are 0644, 0640 and 0600: 0666 with the mask's bits removed.
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        // The umask belongs to the whole process, so it is put back as soon as the unit is closed.
        const mode_t previous = ::umask(mask);
        // A separate name for each mask keeps every table new; an existing file would pass on its
        // own permissions instead.
        const fs::path table = dir_ / ("new" + std::to_string(mask) + ".out");
        ks::open_unit_write(98, table.string());
        ks::write_line(98, "line");
        ks::close_unit(98);
        ::umask(previous);
        EXPECT_EQ(static_cast<mode_t>(fs::status(table).permissions()), 0666 & ~mask) << mask;
    }
}

TEST_F(OutputUnit, NewFileTakesTheUmaskWithoutChangingIt) {
    const mode_t previous = ::umask(027);
    // The count is cleared after the test's own call and checked before the call that restores the
    // mask, so it covers just the unit's open, write and close. Moving either step would count the
    // test's calls.
    umask_calls = 0;
    const fs::path table = dir_ / "new.out";
    ks::open_unit_write(98, table.string());
    ks::write_line(98, "line");
    ks::close_unit(98);
    EXPECT_EQ(umask_calls, 0) << "the umask is never set, not even for a moment";
    ::umask(previous);
    EXPECT_EQ(fs::status(table).permissions(), fs::perms(0640));
}

// The unit must follow the link and replace the file it points to. Replacing the link's own name
// would turn it into a regular file and leave the table with its old line.
TEST_F(OutputUnit, LinkKeepsNamingTheNewTable) {
    const fs::path table = dir_ / "table.out";
    std::ofstream(table) << "old\n";
    fs::create_symlink(table, dir_ / "link.out");
    ks::open_unit_write(98, (dir_ / "link.out").string());
    ks::write_line(98, "new");
    ks::close_unit(98);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.out"));
    EXPECT_EQ(contents(table), "new\n");
}

// Both units write at the same time to one name, each to a temporary file of its own. The name
// then holds the whole output of whichever closed last: first that of 98, then that of 97.
TEST_F(OutputUnit, TwoWritersOfOneNameNeverMixTheirLines) {
    const fs::path table = dir_ / "table.out";
    ks::open_unit_write(98, table.string());
    ks::open_unit_write(97, table.string());
    for (int i = 0; i < 3; ++i) {
        ks::write_line(98, "first " + std::to_string(i));
        ks::write_line(97, "second " + std::to_string(i));
        ks::flush_unit(98);
        ks::flush_unit(97);
    }
    ks::close_unit(98);
    EXPECT_EQ(contents(table), "first 0\nfirst 1\nfirst 2\n");
    ks::close_unit(97);
    EXPECT_EQ(contents(table), "second 0\nsecond 1\nsecond 2\n");
}

TEST_F(OutputUnit, AKilledWriterLeavesTheOldFile) {
    const fs::path table = dir_ / "table.out";
    std::ofstream(table) << "old table\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ks::open_unit_write(98, table.string());
        // 10000 lines of 24 bytes make 240000 bytes, and the flush sends out what is still
        // buffered, so the child dies with its new table written but not closed.
        for (int i = 0; i < 10000; ++i) ks::write_line(98, "a line of the new table");
        ks::flush_unit(98);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Confirms that the child died by a signal; an ordinary exit could have closed the unit and
    // replaced the table.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(contents(table), "old table\n");
}

TEST_F(OutputUnit, AnEndAfterAFailureStillReplacesTheFile) {
    const fs::path table = dir_ / "table.out";
    std::ofstream(table) << "old table\n";
    ks::open_unit_write(98, table.string());
    ks::write_line(98, "heading");
    // close_all_units finishes an output file just as close_unit does: the old table is replaced
    // even though only the heading was written.
    ks::close_all_units();
    EXPECT_EQ(contents(table), "heading\n");
    EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(OutputUnit, DevicesAreWrittenDirectly) {
    ks::open_unit_write(98, "/dev/null");
    ks::write_line(98, "nothing");
    ks::close_unit(98);
    // Moving a finished file onto this name would have left a regular file in place of the device.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    ks::open_unit_write(98, "/dev/full");
    ks::write_line(98, "full");
    // Linux fails writes to /dev/full as if the disk were full. The short line is still buffered
    // after write_line, so the error comes out when the unit closes, and the close must report it.
    EXPECT_NE(ks::testing::fatal_message([] { ks::close_unit(98); })
                  .find("could not write to file /dev/full (disk full or device error)"),
              std::string::npos);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(OutputUnit, PipesAreWrittenDirectly) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    // Opening a pipe for writing waits until someone opens it for reading, so the reader needs its
    // own thread; in a single thread the open would never return.
    std::thread reader([&] { read = contents(fifo); });
    ks::open_unit_write(98, fifo.string());
    ks::write_line(98, "through the pipe");
    ks::close_unit(98);
    // The join comes before the check because the thread is still filling the string until then.
    // It can end because closing the unit gives the reader its end of file.
    reader.join();
    EXPECT_EQ(read, "through the pipe\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(files_in_dir(), 1u);
}

// Standard output sent to a file: /dev/stdout reaches that open file and is not
// replaced by a new file of the same name.
TEST_F(OutputUnit, StandardOutputIsWrittenWhereItGoes) {
    const fs::path log = dir_ / "log.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child works on its own standard output, so the test program's stays as it was. It leaves
    // by _exit, which skips the exit handlers and buffers copied from the parent.
    if (child == 0) {
        std::FILE* f = std::fopen(log.c_str(), "w");
        ::dup2(::fileno(f), 1);
        ::write(1, "before\n", 7);
        ks::open_unit_write(98, "/dev/stdout");
        ks::write_line(98, "table");
        ks::close_unit(98);
        ::write(1, "after\n", 6);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Opened anew for writing, the file is truncated as by any open of that name;
    // what the process writes to its standard output afterwards lands in it too.
    const std::string written = contents(log);
    // The pieces are searched for, not compared as a whole. "before" moved the descriptor's offset
    // to 7, while the table is written from 0 through a separate open, so "after" lands at 7, one
    // byte past the table's 6.
    EXPECT_NE(written.find("table\n"), std::string::npos) << written;
    EXPECT_NE(written.find("after\n"), std::string::npos) << written;
}

TEST_F(OutputUnit, UnwritableFileKeepsItsMessage) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const fs::path table = dir_ / "table.out";
    std::ofstream(table) << "read-only\n";
    fs::permissions(table, fs::perms(0444));
    // The directory itself is writable, so moving a new file over this one would succeed. The open
    // must therefore check the old file's own permission and refuse before anything is written.
    EXPECT_NE(ks::testing::fatal_message([&] { ks::open_unit_write(98, table.string()); })
                  .find("could not open output file " + table.string() +
                        " for writing (no such directory or no permission)"),
              std::string::npos);
    EXPECT_EQ(contents(table), "read-only\n");
}

}  // namespace
