// How closely a conversion table follows the simulated means, by band of Rjb,
// and the physical bounds it must keep wherever the program uses it: a site
// is never nearer the rupture than its projection (Rrup >= Rjb), over the
// rupture the estimate stays near the simulated mean, and Rrup - Rjb does not
// grow with distance.
#pragma once

#include <array>
#include <vector>

#include "polynomial.hpp"
#include "site_means.hpp"

namespace kestrelshake::conversion_fit {

// Magnitudes up to and including the boundary take the lower range's table.
inline constexpr float magnitude_boundary = 6.75f;
// Magnitudes over which the bounds are checked.
inline constexpr double checked_m_lo = 4.5;
inline constexpr double checked_m_hi = 8.5;

bool table_used_at(bool upper_range, double m);

// The bounds: least Rrup - Rjb, largest rise of Rrup - Rjb from one Rjb to a
// larger one at the same magnitude, largest |estimate - mean| at Rjb = 0 (km).
inline constexpr double least_excess_bound = 0.0;
inline constexpr double rise_bound = 0.3;
inline constexpr double rjb0_bound = 1.0;

// Magnitudes from checked_m_lo to checked_m_hi and Rjb from 0 to rjb_limit in
// these steps.
struct check_grid {
    double magnitude_step;
    double rjb_step;
};
inline constexpr check_grid fine_check_grid{0.025, 0.5};

// The magnitudes of the grid at which the table is used.
std::vector<double> checked_magnitudes(bool upper_range, const check_grid& grid);
std::vector<float> checked_distances(const check_grid& grid);

// Largest rise of the values of one magnitude along increasing Rjb, with the
// indices of its start and end.
struct rise {
    double size;
    std::size_t from;
    std::size_t to;
};
rise largest_rise(const std::vector<float>& excess);

// Bands of Rjb: 0 itself, 0 to 3 (0 included), over 3 to 30, over 30 to 100 km.
inline constexpr int rjb_bands = 4;
inline constexpr const char* rjb_band_names[rjb_bands] = {"0", "0-3", "3-30", "30-100"};
bool in_band(int band, double rjb);

struct band_figures {
    double rms;
    double worst;
};

struct table_assessment {
    std::array<band_figures, rjb_bands> bands;  // at the means where the table is used
    double worst;         // over all those means
    double core_rms;      // within M 5 to 7.5, at whole-km Rjb
    double least_excess;  // on the check grid
    double largest_rise;  // on the check grid
};

table_assessment assess(const float_table& c, bool upper_range, const std::vector<site_mean>& means,
                        const check_grid& grid);

bool holds_bounds(const table_assessment& a);

}  // namespace kestrelshake::conversion_fit
