// The one exception that ends a run.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrelshake {

// A fatal error: its message is written to the console once and the run ends
// with a non-zero exit status. Nothing else ends a run early.
class fatal_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A message as one line, for a report or a refusal: without the blanks and
// line ends it starts with, up to the end of its first line.
inline std::string message_line(std::string_view message) {
    const std::size_t first = message.find_first_not_of(" \n");
    if (first == std::string_view::npos) return {};
    message.remove_prefix(first);
    return std::string(message.substr(0, message.find('\n')));
}

}  // namespace kestrelshake
