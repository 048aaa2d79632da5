// Elementary functions built from IEEE additions, multiplications and divisions
// only, so that the simulated geometry (and with it the fitted coefficients) is
// the same bit for bit whatever mathematical library the tool is linked with.
#pragma once

namespace kestrelshake::conversion_fit {

inline constexpr double pi = 3.14159265358979323846;
inline constexpr double deg2rad = pi / 180.0;

// Sine and cosine of an angle in radians, 0 <= x <= pi/2.
double quarter_sin(double x);
double quarter_cos(double x);
// 10^x for |x| up to a few hundred.
double pow10(double x);

}  // namespace kestrelshake::conversion_fit
