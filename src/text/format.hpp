// Field forms of the output table. Each appends exactly w characters, with
// asterisks when the value does not fit.
#pragma once

#include <string>

namespace kestrelshake {

// Fixed: rounded to d decimals, a 0 before the point only where there is room.
void append_fixed(std::string& line, const float& value, const int& w, const int& d);
// Scientific, 10 wide: d.dddE+xx with sign.
void append_scientific(std::string& line, const float& value);
// Integer: the value truncated toward zero.
void append_integer(std::string& line, const float& value, const int& w);

}  // namespace kestrelshake
