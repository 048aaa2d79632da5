/*
 * Draws random ruptures, scatters sites around each one and averages Rrup - Rjb per cell of
 * magnitude and Rjb. One generator, seeded once in simulate, feeds draw_rupture and then
 * site_in_bin, so the order of the draws is part of the result: reordering the loops changes the
 * output for a given seed. The sums build up in one flat array and become means at the end.
 */
#include "binned_means.hpp"

#include <algorithm>
#include <cmath>

#include "exact_math.hpp"

namespace kestrelshake::conversion_fit {

namespace {

constexpr double rjb_bin_width = rjb_limit / rjb_bins;

struct bin_sums {
    long count = 0;
    double rjb = 0.0;
    double magnitude = 0.0;
    double excess = 0.0;
};

// Ground area within distance d of a rectangle of sides a and b: a*b + 2(a + b) d + pi d^2.
// ring_area is the part outside the rectangle.
double ring_area(double perimeter, double d) { return perimeter * d + pi * d * d; }

// The distance d at which ring_area(perimeter, d) = area (the stable root of the quadratic).
double distance_of_ring_area(double perimeter, double area) {
    return 2.0 * area / (perimeter + std::sqrt(perimeter * perimeter + 4.0 * pi * area));
}

int magnitude_bin(double magnitude, double m_lo, int nbins) {
    // Truncation picks the bin: with m_lo 4.5, M 4.7 gives 0.2 / 0.125 = 1.6, so bin 1. The clamp
    // keeps a quotient that reaches nbins at the upper edge inside the sums array.
    const int k = static_cast<int>((magnitude - m_lo) / magnitude_bin_width);
    return std::min(std::max(k, 0), nbins - 1);
}

}  // namespace

int magnitude_bins(double m_lo, double m_hi) {
    return static_cast<int>(std::lround((m_hi - m_lo) / magnitude_bin_width));
}

void site_in_bin(const rupture& r, int k, xoshiro256ss& rng, double& x, double& y) {
    const double wh = r.projected_width();
    const double inside = k == 0 ? r.length * wh : 0.0;
    const double perimeter = 2.0 * (r.length + wh);
    const double d0 = k * rjb_bin_width;
    const double below = ring_area(perimeter, d0);
    const double area = inside + ring_area(perimeter, d0 + rjb_bin_width) - below;
    // One draw picks both the part and the distance. A 10 by 5 km projection has perimeter 30 km,
    // so bin 0 covers 50 + 72.6 km2 and about 41% of its sites land on the rectangle. For k > 0
    // inside is 0 and the ring is used.
    const double u = rng.uniform() * area;
    if (u < inside) {
        x = rng.uniform() * r.length;
        y = rng.uniform() * wh;
        return;
    }
    const double d = distance_of_ring_area(perimeter, below + (u - inside));
    site_at_distance(r, d, rng.uniform(), x, y);
}

std::vector<binned_mean> simulate(const simulation_setup& setup) {
    const int nm = magnitude_bins(setup.m_lo, setup.m_hi);
    std::vector<bin_sums> sums(static_cast<std::size_t>(nm * rjb_bins));
    xoshiro256ss rng(setup.seed);
    for (long i = 0; i < setup.ruptures; ++i) {
        const double magnitude = rng.uniform(setup.m_lo, setup.m_hi);
        const rupture r = draw_rupture(setup.cls, magnitude, rng);
        const int km = magnitude_bin(magnitude, setup.m_lo, nm);
        for (int k = 0; k < rjb_bins; ++k) {
            bin_sums& bin = sums[static_cast<std::size_t>(km * rjb_bins + k)];
            for (int n = 0; n < setup.sites_per_bin; ++n) {
                double x = 0.0;
                double y = 0.0;
                site_in_bin(r, k, rng, x, y);
                const double rjb = distance_jb(r, x, y);
                ++bin.count;
                bin.rjb += rjb;
                bin.magnitude += magnitude;
                bin.excess += distance_rup(r, x, y) - rjb;
            }
        }
    }
    std::vector<binned_mean> means;
    for (const bin_sums& bin : sums) {
        // A magnitude bin that drew no rupture has count 0; skipping it avoids 0 / 0 and leaves
        // fewer than nm * rjb_bins means.
        if (bin.count == 0) continue;
        const double n = static_cast<double>(bin.count);
        means.push_back({bin.rjb / n, bin.magnitude / n, bin.excess / n, bin.count});
    }
    return means;
}

}  // namespace kestrelshake::conversion_fit
