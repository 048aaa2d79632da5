/*
 * Averages Rrup - Rjb over random ruptures and sites. For each magnitude, simulate draws ruptures
 * one at a time, places sites at every entry of site_distances() and adds up the excess per
 * distance, then divides by the number of sites. One generator runs through it all, so the order
 * of loops and draws is part of the result for a seed.
 */
#include "site_means.hpp"

#include <cmath>

namespace kestrelshake::conversion_fit {

namespace {

constexpr double near_field_limit = 3.0;  // km
constexpr double near_field_spacing = 0.5;

std::vector<double> make_site_distances() {
    std::vector<double> d;
    // Gives 0 to 2.5 km; the next loop starts at 3, so no distance appears twice and the list has
    // 6 + 98 = 104 entries.
    for (int k = 0; k * near_field_spacing < near_field_limit; ++k) d.push_back(k * near_field_spacing);
    for (int k = static_cast<int>(near_field_limit); k <= static_cast<int>(rjb_limit); ++k) {
        d.push_back(static_cast<double>(k));
    }
    return d;
}

// A site at exact horizontal distance rjb from the projection.
void place_site(const rupture& r, double rjb, xoshiro256ss& rng, double& x, double& y) {
    // site_at_distance needs rjb > 0; the exact test works because the first distance is exactly
    // 0.
    if (rjb == 0.0) {
        // Drawn in its own statement because the evaluation order of call arguments is
        // unspecified, and u and v could swap between compilers.
        const double u = rng.uniform();
        site_over_projection(r, u, rng.uniform(), x, y);
        return;
    }
    site_at_distance(r, rjb, rng.uniform(), x, y);
}

}  // namespace

const std::vector<double>& site_distances() {
    static const std::vector<double> d = make_site_distances();
    return d;
}

std::vector<double> grid_magnitudes(double m_lo, double m_hi) {
    // Rounding keeps the last step when the quotient falls just short of a whole number; 5.0 to
    // 7.5 gives n = 20, hence 21 magnitudes.
    const int n = static_cast<int>(std::lround((m_hi - m_lo) / magnitude_step));
    std::vector<double> m;
    for (int k = 0; k <= n; ++k) m.push_back(m_lo + magnitude_step * k);
    return m;
}

void site_over_projection(const rupture& r, double u, double v, double& x, double& y) {
    x = u * r.length;
    y = v * r.projected_width();
}

std::vector<site_mean> simulate(const simulation_setup& setup) {
    const std::vector<double>& distances = site_distances();
    std::vector<site_mean> means;
    xoshiro256ss rng(setup.seed);
    for (const double magnitude : grid_magnitudes(setup.m_lo, setup.m_hi)) {
        std::vector<double> sums(distances.size(), 0.0);
        for (long i = 0; i < setup.ruptures; ++i) {
            const rupture r = draw_rupture(setup.cls, magnitude, rng);
            for (std::size_t k = 0; k < distances.size(); ++k) {
                for (int n = 0; n < setup.sites_per_distance; ++n) {
                    double x = 0.0;
                    double y = 0.0;
                    place_site(r, distances[k], rng, x, y);
                    sums[k] += distance_rup(r, x, y) - distances[k];
                }
            }
        }
        const double count = static_cast<double>(setup.ruptures) * setup.sites_per_distance;
        for (std::size_t k = 0; k < distances.size(); ++k) {
            means.push_back({distances[k], magnitude, sums[k] / count});
        }
    }
    return means;
}

}  // namespace kestrelshake::conversion_fit
