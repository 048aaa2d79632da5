// The standard normal distribution function and its inverse, in double: they
// turn the models' single-precision sigmas into probabilities and back, a new
// computation that must resolve 1e-9 in ln units.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "kestrelshake/error.hpp"
#include "kestrelshake/statistics.hpp"

namespace kestrelshake {

namespace {

// The standard normal density.
double normal_density(double z) { return std::exp(-0.5 * z * z) / std::sqrt(2.0 * std::numbers::pi); }

// A first estimate of the lower-tail quantile (0 < p <= 0.5), within 4.5e-4:
// the rational approximation 26.2.23 of Abramowitz and Stegun (1964).
double rough_lower_quantile(double p) {
    const double t = std::sqrt(-2.0 * std::log(p));
    const double numerator = 2.515517 + t * (0.802853 + t * 0.010328);
    const double denominator = 1.0 + t * (1.432788 + t * (0.189269 + t * 0.001308));
    return -(t - numerator / denominator);
}

}  // namespace

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

double normal_cdf(double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); }

// Halley's iteration on Phi(z) = p from the rough estimate, in the lower tail
// where erfc keeps its relative accuracy; the upper tail by symmetry.
double normal_quantile(double probability) {
    if (!(probability > 0.0 && probability < 1.0)) {
        throw fatal_error("a probability must lie strictly between 0 and 1");
    }
    if (probability == 0.5) return 0.0;
    if (probability > 0.5) return -normal_quantile(1.0 - probability);
    double z = rough_lower_quantile(probability);
    for (int i = 0; i < 20; ++i) {
        // t: the Newton step; Halley divides it by 1 + z t / 2 (Phi'' = -z phi).
        const double t = (normal_cdf(z) - probability) / normal_density(z);
        const double step = t / (1.0 + 0.5 * z * t);
        z -= step;
        if (std::abs(step) <= 1e-15 * std::max(1.0, std::abs(z))) break;
    }
    return z;
}

}  // namespace kestrelshake
