// The simulation: ruptures of one class with magnitudes uniform over a range,
// sites spread uniformly over the ground within 100 km of each rupture's
// surface projection, and the mean of Rrup - Rjb in bins of Rjb and magnitude.
#pragma once

#include <cstdint>
#include <vector>

#include "rupture.hpp"

namespace kestrelshake::conversion_fit {

inline constexpr double rjb_limit = 100.0;  // km
inline constexpr int rjb_bins = 50;         // 2 km wide
inline constexpr double magnitude_bin_width = 0.125;

struct simulation_setup {
    fault_class cls;
    double m_lo;
    double m_hi;
    std::uint64_t seed;
    long ruptures;
    int sites_per_bin;  // sites of each rupture in each Rjb bin
};

// One bin's mean of Rrup - Rjb, with the means of Rjb and magnitude of the
// sites that fell into it (the point at which the mean stands).
struct binned_mean {
    double rjb;
    double magnitude;
    double excess;  // mean Rrup - Rjb, km
    long count;
};

int magnitude_bins(double m_lo, double m_hi);

// A site of bin k (Rjb from 2k to 2k + 2 km), uniform over the ground of that
// bin; bin 0 includes the surface projection itself, where Rjb is 0.
void site_in_bin(const rupture& r, int k, xoshiro256ss& rng, double& x, double& y);

// Every bin that received sites, magnitude bins outer, Rjb bins inner. Each
// rupture puts the same number of sites into every Rjb bin, so every rupture
// of a magnitude bin weighs the same in each of its means.
std::vector<binned_mean> simulate(const simulation_setup& setup);

}  // namespace kestrelshake::conversion_fit
