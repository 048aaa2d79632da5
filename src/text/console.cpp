// The console of a run and the layout of numbers in its free-format lines.
#include <charconv>
#include <iostream>

#include "text/text.hpp"

namespace kestrelshake {

namespace {
std::ostream* current_console = &std::cout;
// A binding of the calling thread alone, which takes precedence.
thread_local std::ostream* thread_console = nullptr;
}  // namespace

std::ostream& console() { return thread_console != nullptr ? *thread_console : *current_console; }

console_binding::console_binding(std::ostream& out) : previous_(current_console) {
    current_console = &out;
}

console_binding::~console_binding() { current_console = previous_; }

thread_console_binding::thread_console_binding(std::ostream& out) : previous_(thread_console) {
    thread_console = &out;
}

thread_console_binding::~thread_console_binding() { thread_console = previous_; }

std::string free_format(float value) {
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

}  // namespace kestrelshake
