// The console of a run, the capture of console lines and the pacing of a
// terminal's output.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <streambuf>

#include "text/console.hpp"

namespace kestrelshake {

namespace {
// A plain pointer with no lock: rebind it only while no other thread may be calling console().
std::ostream* current_console = &std::cout;
// A binding of the calling thread alone, which takes precedence.
thread_local std::ostream* thread_console = nullptr;
}  // namespace

std::ostream& console() { return thread_console != nullptr ? *thread_console : *current_console; }

// Bindings nest through previous_, so they must end in reverse order: ending an outer one first
// would put the older stream back while the inner one still lives, and the inner one would then
// restore the outer's stream.
console_binding::console_binding(std::ostream& out) : previous_(current_console) {
    current_console = &out;
}

console_binding::~console_binding() { current_console = previous_; }

thread_console_binding::thread_console_binding(std::ostream& out) : previous_(thread_console) {
    thread_console = &out;
}

// Must run on the thread that made the binding, since thread_console is a separate variable in
// each thread.
thread_console_binding::~thread_console_binding() { thread_console = previous_; }
struct console_capture::buffer : std::streambuf {
    std::string* target = nullptr;

    // Returning eof would set badbit on the stream, so not_eof reports success even when there is
    // no target and the character is dropped.
    int_type overflow(int_type c) override {
        if (c != traits_type::eof() && target != nullptr) target->push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (target != nullptr) target->append(s, static_cast<std::size_t>(n));
        return n;
    }
};

// The stream keeps a raw pointer to the buffer, so buffer_ is declared first: built before stream_
// and destroyed after it.
console_capture::console_capture()
    : buffer_(std::make_unique<buffer>()), stream_(std::make_unique<std::ostream>(buffer_.get())) {}

console_capture::~console_capture() = default;

std::ostream& console_capture::stream() { return *stream_; }

// Nothing is held back in the buffer, so switching strings loses no text. The string must outlive
// the writes that follow.
void console_capture::capture_into(std::string& text) { buffer_->target = &text; }

// Collects the text and writes it to the file descriptor when flushed, when
// full, and when a write comes at least `interval` after the last hand-over.
struct terminal_pacing::buffer : std::streambuf {
    using clock = std::chrono::steady_clock;
    static constexpr auto interval = std::chrono::milliseconds(40);
    static constexpr std::size_t capacity = 65536;

    int fd;
    std::string pending;
    clock::time_point last_handed = clock::now();

    explicit buffer(int descriptor) : fd(descriptor) { pending.reserve(capacity); }

    bool hand_over() {
        std::size_t done = 0;
        while (done < pending.size()) {
            // write may take fewer bytes than asked, so the loop continues from done. After a
            // failure the rest is dropped by the clear below, not kept for another try.
            const ssize_t n = ::write(fd, pending.data() + done, pending.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        const bool all = done == pending.size();
        pending.clear();
        last_handed = clock::now();
        return all;
    }
    // Checked only on a write, with no timer behind it: text written 10 ms after a hand-over waits
    // for a later write or a flush.
    void after_write() {
        if (pending.size() >= capacity || clock::now() - last_handed >= interval) hand_over();
    }
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) pending.push_back(traits_type::to_char_type(c));
        after_write();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending.append(s, static_cast<std::size_t>(n));
        after_write();
        return n;
    }
    int sync() override { return hand_over() ? 0 : -1; }
};

terminal_pacing::terminal_pacing(std::ostream& out, int fd) : out_(out) {
    if (::isatty(fd) == 0) return;
    // Text still in the old buffer must go out first, or it would appear after newer text.
    out_.flush();
    buffer_ = std::make_unique<buffer>(fd);
    previous_ = out_.rdbuf(buffer_.get());
}

terminal_pacing::~terminal_pacing() {
    if (!buffer_) return;
    buffer_->pubsync();
    // The old buffer returns before buffer_ is destroyed, so out_ never points to a dead one.
    out_.rdbuf(previous_);
}

}  // namespace kestrelshake
