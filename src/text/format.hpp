// Field forms of the output table and the console. Each writes exactly w
// characters, with asterisks when the value does not fit. The digits are those
// of the float's exact binary value rounded to the field's last digit, a value
// exactly halfway rounding away from zero (0.125 in 5.2 is 0.13).
#pragma once

#include <string>

namespace kestrelshake {

// Width of the scientific field: d.dddE+xx with its sign.
inline constexpr int scientific_width = 10;

// Fixed: rounded to d decimals, a 0 before the point only where there is room.
// Widths up to 19 and up to 17 decimals.
void append_fixed(std::string& line, const float& value, const int& w, const int& d);
// Scientific, 10 wide: d.dddE+xx with sign.
void append_scientific(std::string& line, const float& value);
// Integer: the value truncated toward zero.
void append_integer(std::string& line, const float& value, const int& w);

// The same forms written in place: each fills out[0 .. w) and returns out + w.
char* put_fixed(char* out, float value, int w, int d);
char* put_scientific(char* out, float value);
char* put_integer(char* out, float value, int w);

}  // namespace kestrelshake
