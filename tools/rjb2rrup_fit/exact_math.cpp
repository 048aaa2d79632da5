#include "exact_math.hpp"

#include <cmath>

namespace kestrelshake::conversion_fit {

namespace {

constexpr double ln10 = 2.302585092994045684018;
// ln 2 split so that k * ln2_hi is exact for the small k used here.
constexpr double ln2_hi = 0x1.62e42fefa3800p-1;
constexpr double ln2_lo = 0x1.ef35793c76730p-45;

// Taylor series of sin (first = 1) or cos (first = 0) about 0: on a quarter
// turn 30 terms leave the remainder far below one unit in the last place.
double quarter_series(double x, int first) {
    const double x2 = x * x;
    double term = first == 1 ? x : 1.0;
    double sum = term;
    for (int n = first; n < 30 + first; n += 2) {
        term = -term * x2 / (static_cast<double>(n + 1) * static_cast<double>(n + 2));
        sum += term;
    }
    return sum;
}

// e^r for |r| <= ln(2)/2 by its Taylor series.
double reduced_exp(double r) {
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 25; ++n) {
        term = term * r / static_cast<double>(n);
        sum += term;
    }
    return sum;
}

}  // namespace

double quarter_sin(double x) { return quarter_series(x, 1); }
double quarter_cos(double x) { return quarter_series(x, 0); }

// 10^x = 10^n e^y with n the nearest whole number to x and y = (x - n) ln 10
// (x - n is exact, 10^n exact up to n = 22); e^y = 2^k e^r with k the nearest
// whole number to y / ln 2, and scaling by 2^k is exact.
double pow10(double x) {
    const double n = std::nearbyint(x);
    const double y = (x - n) * ln10;
    const double k = std::nearbyint(y / (ln2_hi + ln2_lo));
    const double e = std::ldexp(reduced_exp((y - k * ln2_hi) - k * ln2_lo), static_cast<int>(k));
    double scale = 1.0;
    for (int i = 0; i < static_cast<int>(std::abs(n)); ++i) scale *= 10.0;
    return n < 0.0 ? e / scale : e * scale;
}

}  // namespace kestrelshake::conversion_fit
