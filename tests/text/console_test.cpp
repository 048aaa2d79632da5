// The console: bindings that belong to their thread, the capture of a
// record's console lines, and the pacing of output on a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "text/console.hpp"

namespace ks = kestrelshake;

namespace {

TEST(ConsoleThreads, ThreadBindingBelongsToItsThread) {
    std::ostringstream main_out;
    const ks::console_binding bound(main_out);
    std::string worker_text;
    std::thread worker([&] {
        // The capture is declared before the binding that uses its stream, so the binding is
        // undone first when the thread's function ends.
        ks::console_capture capture;
        capture.capture_into(worker_text);
        const ks::thread_console_binding worker_bound(capture.stream());
        ks::console() << "worker line\n";
    });
    // This line may run before, during or after the worker's write. Either order must give the
    // same two texts, because the worker's binding redirects its own thread and not this one. The
    // join comes before worker_text is read, since the worker writes to that string.
    ks::console() << "main line\n";
    worker.join();
    EXPECT_EQ(main_out.str(), "main line\n");
    EXPECT_EQ(worker_text, "worker line\n");
}

// Both strings are checked while the capture is still alive and without a flush, so text must
// reach the named string as it is written. Renaming the target must neither move nor clear what
// the first string holds.
TEST(Console, CaptureAppendsToTheStringNamedLast) {
    ks::console_capture capture;
    std::string first, second;
    capture.capture_into(first);
    capture.stream() << "one " << 2 << '\n';
    capture.capture_into(second);
    capture.stream() << "three\n";
    EXPECT_EQ(first, "one 2\n");
    EXPECT_EQ(second, "three\n");
}

TEST(Console, PacingLeavesPipedOutputAlone) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::ostringstream text;
    // The base-class reference matters: rdbuf() called on an ostringstream returns its own string
    // buffer even after another has been installed, so a swap would go unseen.
    std::ostream& out = text;
    const void* before = out.rdbuf();
    {
        const ks::terminal_pacing paced(out, fds[1]);
        EXPECT_EQ(static_cast<const void*>(out.rdbuf()), before);
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

// Reads what the terminal's other end has, without waiting.
std::string drain(int fd) {
    // The descriptor must be non-blocking: read then returns -1 once nothing is left, which ends
    // the loop. On a blocking one the last read would hang.
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

TEST(Console, PacedTerminalGetsEveryByteByTheFlushAndTheEnd) {
    // A pseudo-terminal stands in for a real one, and grantpt and unlockpt must precede opening
    // its other end. O_NOCTTY keeps it from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(terminal, &raw), 0);
    ::cfmakeraw(&raw);  // line ends as written
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &raw), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);

    std::ostringstream text;
    std::ostream& out = text;
    const void* before = out.rdbuf();
    std::string expected, received;
    {
        const ks::terminal_pacing paced(out, terminal);
        EXPECT_NE(static_cast<const void*>(out.rdbuf()), before);
        // Nothing reads the master during this loop, so the terminal has to hold all 3490 bytes:
        // 10 lines of 16, 90 of 17 and 100 of 18.
        for (int i = 0; i < 200; ++i) {
            const std::string line = "+Compute line " + std::to_string(i) + "\n";
            out << line;
            expected += line;
        }
        out << " Enter name of control file: " << std::flush;  // a prompt is handed over at once
        expected += " Enter name of control file: ";
        received = drain(master);
        EXPECT_EQ(received, expected);
        // No flush follows, so the end of the scope is the last chance for this line to reach the
        // terminal.
        out << "last line\n";
        expected += "last line\n";
    }
    EXPECT_EQ(static_cast<const void*>(out.rdbuf()), before);
    received += drain(master);
    EXPECT_EQ(received, expected);
    // The stream's original buffer stays empty: paced text goes to the descriptor instead of being
    // copied to both.
    EXPECT_TRUE(text.str().empty());
    ::close(terminal);
    ::close(master);
}

}  // namespace
