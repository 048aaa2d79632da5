/*
 * Measures one float table in two ways. assess first compares program_excess with the simulated
 * means, gathering errors by Rjb band, over all means and over the core; it then runs the table
 * over a grid of magnitudes and distances to find its least excess and largest rise. Both passes
 * select magnitudes through table_used_at, so a table is not judged where the other one applies.
 * holds_bounds turns the figures into a verdict.
 */
#include "table_check.hpp"

#include <algorithm>
#include <cmath>

namespace kestrelshake::conversion_fit {

namespace {

constexpr double core_m_lo = 5.0;
constexpr double core_m_hi = 7.5;

bool in_core(const site_mean& s) {
    return s.magnitude >= core_m_lo && s.magnitude <= core_m_hi && s.rjb == std::floor(s.rjb);
}

struct sum_of_squares {
    double sum = 0.0;
    long count = 0;
    double worst = 0.0;
    void add(double d) {
        sum += d * d;
        ++count;
        worst = std::max(worst, std::abs(d));
    }
    double rms() const { return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count)); }
};

}  // namespace

bool table_used_at(bool upper_range, double m) {
    // The boundary itself belongs to the lower table, so each magnitude has exactly one table. The
    // comparison is made in single precision, as the evaluation is.
    return (static_cast<float>(m) > magnitude_boundary) == upper_range;
}

std::vector<double> checked_magnitudes(bool upper_range, const check_grid& grid) {
    std::vector<double> m;
    const int n = static_cast<int>(std::lround((checked_m_hi - checked_m_lo) / grid.magnitude_step));
    for (int k = 0; k <= n; ++k) {
        const double mk = checked_m_lo + grid.magnitude_step * k;
        if (table_used_at(upper_range, mk)) m.push_back(mk);
    }
    return m;
}

std::vector<float> checked_distances(const check_grid& grid) {
    std::vector<float> r;
    const int n = static_cast<int>(std::lround(rjb_limit / grid.rjb_step));
    for (int k = 0; k <= n; ++k) r.push_back(static_cast<float>(grid.rjb_step * k));
    return r;
}

// Finds the largest climb from an earlier value to a later one in a single pass that remembers the
// lowest value so far. For 5, 3, 4, 2, 6 it first keeps 1 (3 to 4), then 4 (2 to 6). A sequence
// that never rises gives size 0.
rise largest_rise(const std::vector<float>& excess) {
    rise best{0.0, 0, 0};
    std::size_t lowest = 0;
    for (std::size_t k = 1; k < excess.size(); ++k) {
        const double up = static_cast<double>(excess[k]) - static_cast<double>(excess[lowest]);
        if (up > best.size) best = {up, lowest, k};
        if (excess[k] < excess[lowest]) lowest = k;
    }
    return best;
}

bool in_band(int band, double rjb) {
    switch (band) {
    case 0:
        return rjb == 0.0;
    case 1:
        // Takes in Rjb 0 as well, so a mean there counts in both band 0 and band 1.
        return rjb <= 3.0;
    case 2:
        return rjb > 3.0 && rjb <= 30.0;
    default:
        return rjb > 30.0 && rjb <= rjb_limit;
    }
}

table_assessment assess(const float_table& c, bool upper_range, const std::vector<site_mean>& means,
                        const check_grid& grid) {
    std::array<sum_of_squares, rjb_bands> bands;
    sum_of_squares all;
    sum_of_squares core;
    for (const site_mean& s : means) {
        if (!table_used_at(upper_range, s.magnitude)) continue;
        const double d = static_cast<double>(program_excess(c, static_cast<float>(s.magnitude),
                                                            static_cast<float>(s.rjb))) - s.excess;
        for (int b = 0; b < rjb_bands; ++b) {
            if (in_band(b, s.rjb)) bands[static_cast<std::size_t>(b)].add(d);
        }
        all.add(d);
        if (in_core(s)) core.add(d);
    }
    table_assessment a{};
    for (std::size_t b = 0; b < bands.size(); ++b) a.bands[b] = {bands[b].rms(), bands[b].worst};
    a.worst = all.worst;
    a.core_rms = core.rms();
    // Starts far above any plausible excess so that the first minimum replaces it.
    a.least_excess = 1e30;
    const std::vector<float> distances = checked_distances(grid);
    for (const double m : checked_magnitudes(upper_range, grid)) {
        std::vector<float> excess;
        for (const float rjb : distances) excess.push_back(program_excess(c, static_cast<float>(m), rjb));
        // The distances hold at least Rjb 0, so min_element has an element to point at.
        a.least_excess = std::min(a.least_excess, static_cast<double>(*std::min_element(excess.begin(), excess.end())));
        a.largest_rise = std::max(a.largest_rise, largest_rise(excess).size);
    }
    return a;
}

bool holds_bounds(const table_assessment& a) {
    // The error at Rjb 0 is measured against the simulated means, the other two figures on the
    // check grid.
    return a.least_excess >= least_excess_bound && a.largest_rise <= rise_bound && a.bands[0].worst <= rjb0_bound;
}

}  // namespace kestrelshake::conversion_fit
