// Free-format decimal numbers, as written in control files, coefficient tables
// and console lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrelshake {

// Free-format decimal numbers: optional sign, digits with an optional decimal
// point, an optional exponent introduced by E, e, D or d. Anything else (nan,
// inf, hexadecimal, a value beyond single-precision range) is not a number.
bool parse_decimal(std::string_view token, float& value);
// Reads count values from one text (values separated by blanks, tabs or commas;
// text after the last value needed is ignored). False when fewer than count
// numbers stand before the first text that is not a number.
bool read_values_from_text(std::string_view text, float* values, int count);
// The position just past the count-th value of a text (its count-th piece
// between separators), or npos when it holds fewer pieces.
std::size_t end_of_values(std::string_view text, int count);
// Reads count values from the file unit lun, starting on a new line and taking
// as many lines as needed (blank lines passed over); the rest of the last line
// is ignored. False at end of file or at text that is not a number.
bool read_values(const int& lun, float* values, int count);
// Reads up to count values from the start of one text and returns how many it
// read. Fewer than count means the text ended, or a text that is not a number
// stood in the place of the next value: not_a_number then shows that text
// (it is empty when the text simply ended).
int read_leading_values(std::string_view text, float* values, int count,
                        std::string_view& not_a_number);

// A number as written in free-format console lines: the shortest text that
// reads back as the same single-precision value.
std::string free_format(float value);

}  // namespace kestrelshake
