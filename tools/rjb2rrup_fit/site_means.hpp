// The simulation: ruptures of one class at each magnitude of a grid, and at
// each of a set of exact Rjb values sites spread evenly round the rupture's
// surface projection (over the projection itself at Rjb = 0); the mean of
// Rrup - Rjb at each magnitude and Rjb.
#pragma once

#include <cstdint>
#include <vector>

#include "rupture.hpp"

namespace kestrelshake::conversion_fit {

inline constexpr double rjb_limit = 100.0;  // km
inline constexpr double magnitude_step = 0.125;

// The Rjb values at which sites are placed, km: every 0.5 km up to 3 km,
// where Rrup - Rjb changes fastest, then every 1 km up to rjb_limit.
const std::vector<double>& site_distances();

// Magnitudes from m_lo to m_hi (both included) in steps of magnitude_step.
std::vector<double> grid_magnitudes(double m_lo, double m_hi);

struct simulation_setup {
    fault_class cls;
    double m_lo;
    double m_hi;
    std::uint64_t seed;
    long ruptures;            // at each magnitude
    int sites_per_distance;   // sites of each rupture at each Rjb value
};

// The mean of Rrup - Rjb over the sites of all ruptures of one magnitude at
// one Rjb.
struct site_mean {
    double rjb;
    double magnitude;
    double excess;  // km
};

// A site at Rjb = 0: uniform over the surface projection (u, v in [0, 1)).
void site_over_projection(const rupture& r, double u, double v, double& x, double& y);

// Every magnitude of the grid (outer) at every Rjb of site_distances (inner).
std::vector<site_mean> simulate(const simulation_setup& setup);

}  // namespace kestrelshake::conversion_fit
