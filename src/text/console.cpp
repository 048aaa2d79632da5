// The console of a run and the layout of numbers in its free-format lines.
#include <charconv>
#include <iostream>

#include "text/text.hpp"

namespace kestrelshake {

namespace {
std::ostream* current_console = &std::cout;
}

std::ostream& console() { return *current_console; }

console_binding::console_binding(std::ostream& out) : previous_(current_console) {
    current_console = &out;
}

console_binding::~console_binding() { current_console = previous_; }

std::string free_format(float value) {
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

}  // namespace kestrelshake
