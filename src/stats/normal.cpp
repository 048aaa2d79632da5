// The standard normal distribution function and its inverse, in double: they
// turn the models' single-precision sigmas into probabilities and back, a new
// computation that must resolve 1e-9 in ln units.
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "kestrelshake/error.hpp"
#include "kestrelshake/statistics.hpp"

namespace kestrelshake {

namespace {

// The standard normal density.
double normal_density(double z) { return std::exp(-0.5 * z * z) / std::sqrt(2.0 * std::numbers::pi); }

// A first estimate of the quantile, within 1.15e-9 relative: the rational
// approximations of P. J. Acklam (2003), one for the central region and one
// for each tail, with his coefficients.
constexpr std::array<double, 6> central_numerator{-3.969683028665376e+01, 2.209460984245205e+02,
                                                   -2.759285104469687e+02, 1.383577518672690e+02,
                                                   -3.066479806614716e+01, 2.506628277459239e+00};
constexpr std::array<double, 5> central_denominator{-5.447609879822406e+01, 1.615858368580409e+02,
                                                     -1.556989798598866e+02, 6.680131188771972e+01,
                                                     -1.328068155288572e+01};
constexpr std::array<double, 6> tail_numerator{-7.784894002430293e-03, -3.223964580411365e-01,
                                                -2.400758277161838e+00, -2.549732539343734e+00,
                                                4.374664141464968e+00, 2.938163982698783e+00};
constexpr std::array<double, 4> tail_denominator{7.784695709041462e-03, 3.224671290700398e-01,
                                                  2.445134137142996e+00, 3.754408661907416e+00};
// Below this probability the tail approximation applies.
constexpr double tail_below = 0.02425;

// c0 x^n + c1 x^(n-1) + ... + cn, by Horner's rule.
template <std::size_t n>
double polynomial(const std::array<double, n>& c, double x) {
    double v = 0.0;
    for (double ck : c) v = v * x + ck;
    return v;
}

// The first estimate in the lower half, 0 < p <= 0.5.
double rough_lower_quantile(double p) {
    if (p < tail_below) {
        const double t = std::sqrt(-2.0 * std::log(p));
        return polynomial(tail_numerator, t) / (polynomial(tail_denominator, t) * t + 1.0);
    }
    const double r = p - 0.5, s = r * r;
    return polynomial(central_numerator, s) * r / (polynomial(central_denominator, s) * s + 1.0);
}

}  // namespace

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

double normal_cdf(double z) { return 0.5 * std::erfc(-z * (0.5 * std::numbers::sqrt2)); }

// One step of Halley's iteration on Phi(z) = p from the first estimate, in
// the lower tail where erfc keeps its relative accuracy (the upper tail by
// symmetry): the step triples the digits, so 1e-9 becomes the double's own.
double normal_quantile(double probability) {
    if (!(probability > 0.0 && probability < 1.0)) {
        throw fatal_error("a probability must lie strictly between 0 and 1");
    }
    if (probability == 0.5) return 0.0;
    if (probability > 0.5) return -normal_quantile(1.0 - probability);
    const double z = rough_lower_quantile(probability);
    // t: the Newton step; Halley divides it by 1 + z t / 2 (Phi'' = -z phi).
    const double t = (normal_cdf(z) - probability) / normal_density(z);
    return z - t / (1.0 + 0.5 * z * t);
}

}  // namespace kestrelshake
