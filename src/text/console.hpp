// The console of a run: where routines deep inside the computation write their
// lines, its capture into a string, and the pacing of a terminal's output.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace kestrelshake {

// The console of the current run: the calling thread's binding when it has
// one, else the process-wide binding (standard output when nothing is bound).
std::ostream& console();

// Binds the process-wide console to out for as long as it lives; the previous
// binding comes back when it ends.
class console_binding {
public:
    explicit console_binding(std::ostream& out);
    ~console_binding();
    console_binding(const console_binding&) = delete;
    console_binding& operator=(const console_binding&) = delete;

private:
    std::ostream* previous_;
};

// Binds the console of the calling thread only, for as long as it lives (a
// caller evaluating on many threads keeps each thread's lines to itself).
class thread_console_binding {
public:
    explicit thread_console_binding(std::ostream& out);
    ~thread_console_binding();
    thread_console_binding(const thread_console_binding&) = delete;
    thread_console_binding& operator=(const thread_console_binding&) = delete;

private:
    std::ostream* previous_;
};

// An output stream that appends what is written to it to a string named by
// the caller (a record's console lines, kept until their turn).
class console_capture {
public:
    console_capture();
    ~console_capture();
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;

    std::ostream& stream();
    // What is written from now on is appended to text.
    void capture_into(std::string& text);

private:
    struct buffer;
    std::unique_ptr<buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

// On a terminal, the console's text is handed over in batches: when a prompt
// or a message flushes the stream, at the end, and otherwise at most every
// few hundredths of a second, instead of once per line. While it lives, out
// (writing to the file descriptor fd) is buffered so when fd is a terminal;
// piped and file output are left as they are.
class terminal_pacing {
public:
    terminal_pacing(std::ostream& out, int fd);
    ~terminal_pacing();
    terminal_pacing(const terminal_pacing&) = delete;
    terminal_pacing& operator=(const terminal_pacing&) = delete;

    struct buffer;

private:
    std::ostream& out_;
    std::unique_ptr<buffer> buffer_;
    std::streambuf* previous_ = nullptr;
};

}  // namespace kestrelshake
