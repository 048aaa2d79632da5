// Correlation of epsilon between two spectral periods: the model of Baker and
// Jayaram (2008), fitted to the data of the four 2008 models, in double as a
// new computation on the periods.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrelshake/error.hpp"
#include "kestrelshake/statistics.hpp"

namespace kestrelshake {

namespace {

constexpr double shortest = 0.01, longest = 10.0;
// The period that separates the model's short-period and long-period branches, s.
constexpr double corner = 0.109;

// The long-period branch: correlation decaying with the log ratio of the periods.
double c1(double Tmin, double Tmax) {
    return 1.0 - std::cos(std::numbers::pi / 2.0 - 0.366 * std::log(Tmax / std::max(Tmin, corner)));
}

// The short-period branch, which bends towards 1 as Tmax falls below 0.2 s.
double c2(double Tmin, double Tmax) {
    if (Tmax >= 0.2) return 0.0;
    return 1.0 - 0.105 * (1.0 - 1.0 / (1.0 + std::exp(100.0 * Tmax - 5.0))) * (Tmax - Tmin) /
                     (Tmax - 0.0099);
}

// The blend of the two across the corner period. It is used only where Tmax
// reaches the corner, where the model's C3 is C1.
double c4(double Tmin, double C1) {
    const double C3 = C1;
    return C1 + 0.5 * (std::sqrt(C3) - C3) * (1.0 + std::cos(std::numbers::pi * Tmin / corner));
}

}  // namespace

std::string check_correlation_period(double T) {
    // Periods come as single-precision values: 0.01f lies just below 0.01.
    if (T == 0.0 || (T >= static_cast<double>(0.01f) && T <= longest)) return {};
    if (T == -1.0) {
        return "PGV (period -1) has no correlation with spectral periods in the Baker and Jayaram "
               "(2008) model";
    }
    return "the period " + number_text(T) +
           " s lies outside the correlation model (0.01 to 10 s; 0 = PGA, taken as 0.01 s)";
}

double epsilon_correlation(double T1, double T2) {
    for (double T : {T1, T2}) {
        if (std::string refusal = check_correlation_period(T); !refusal.empty()) throw fatal_error(refusal);
    }
    const double Tmin = std::max(std::min(T1, T2), shortest);
    const double Tmax = std::max(std::max(T1, T2), shortest);
    if (Tmin == Tmax) return 1.0;
    const double C1 = c1(Tmin, Tmax);
    const double C2 = c2(Tmin, Tmax);
    if (Tmax < corner) return C2;
    if (Tmin > corner) return C1;
    const double C4 = c4(Tmin, C1);
    return Tmax < 0.2 ? std::min(C2, C4) : C4;
}

}  // namespace kestrelshake
