// The conversion polynomial Rrup - Rjb = sum over i, j of c(i, j) Rjb^i M^j
// (i = 0..3, j = 0..4): its coefficient tables, their text in the files, and
// its evaluation as the program does it (single precision, in the program's
// order).
#pragma once

#include <array>
#include <string>

namespace kestrelshake::conversion_fit {

inline constexpr int rjb_powers = 4;
inline constexpr int magnitude_powers = 5;

using coefficient_table = std::array<std::array<double, magnitude_powers>, rjb_powers>;
using float_table = std::array<std::array<float, magnitude_powers>, rjb_powers>;

// The text of one coefficient as written to a file, and the table as the
// program reads it back (each text rounded to single precision).
std::string coefficient_text(double c);
float_table as_read(const coefficient_table& c);

// Rrup - Rjb from the table in single precision: each sum over the powers of m
// and the sum over the powers of rjb rounded after every addition, the powers
// formed by repeated multiplication.
float evaluate_excess(const float_table& c, float m, float rjb);

// Rrup - Rjb as the program leaves it: Rrup = rjb + the polynomial, rounded
// to single precision, less rjb.
float program_excess(const float_table& c, float m, float rjb);

}  // namespace kestrelshake::conversion_fit
