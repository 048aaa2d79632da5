// The fit of the conversion polynomial to the simulated means: weighted least
// squares in which the near field counts more, held to the physical bounds by
// penalty conditions added where a fit breaks them; the choice of which powers
// to use; and the six coefficient files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "polynomial.hpp"
#include "site_means.hpp"
#include "table_check.hpp"

namespace kestrelshake::conversion_fit {

// Highest power of M used in each row (power of Rjb); -1 leaves the row out.
using power_set = std::array<int, rjb_powers>;

// Over the rupture and just beside it Rrup - Rjb is largest and changes
// fastest, while far away Rrup and Rjb hardly differ: misfits at Rjb up to
// near_field_rjb count near_field_weight times as much as the others.
inline constexpr double near_field_rjb = 3.0;
inline constexpr double near_field_weight = 3.0;

// A linear condition on the polynomial p: sign * (p(magnitude, rjb) -
// p(magnitude, rjb_from)) >= bound, the second term only when rjb_from is not
// negative.
struct condition {
    double magnitude;
    double rjb;
    double rjb_from;
    double sign;
    double bound;
};

// Weighted least-squares coefficients of the powers in `powers` (the others
// 0) that meet the conditions; false when none do.
bool fit_powers(const std::vector<site_mean>& means, const power_set& powers, double near_field_weight,
                const std::vector<condition>& conditions, coefficient_table& c);

// Conditions that bring a fit back inside the bounds, with some margin, where
// its single-precision evaluation leaves them (at each magnitude the worst
// place of each kind).
std::vector<condition> conditions_for(const float_table& c, bool upper_range, const std::vector<site_mean>& means);

// One of the six conversion files: the magnitudes its name gives, the
// magnitudes it is fitted over (all those at which the program uses it, from
// 4.5 up to 8.5), and the RMS within M 5 to 7.5 of the table fitted to 2 km
// bin means that it replaces, on the same kind of simulation, for comparison.
struct conversion_file {
    const char* name;
    fault_class cls;
    const char* class_text;
    bool upper_range;
    double m_fit_lo;
    double m_fit_hi;
    const char* m_lo_text;
    const char* m_hi_text;
    double previous_rms;
};

const std::array<conversion_file, 6>& conversion_files();

struct chosen_fit {
    coefficient_table coefficients;
    power_set powers;
    double near_field_weight;
    table_assessment quality;  // on the fine check grid
};

// The best fit of one power set held to the bounds, or false when it cannot
// hold them all.
bool bounded_fit(const std::vector<site_mean>& means, const conversion_file& file, const power_set& powers,
                 double near_field_weight, chosen_fit& fit);

// Of the power sets (rows 0.. present, the M powers not increasing with the
// Rjb power) whose bounded fit holds every bound: among those whose worst
// case is within worst_tolerance of the best, and of these whose RMS within
// M 5 to 7.5 is within rms_tolerance of their best, the one with the fewest
// terms, then the smaller worst case. Throws std::runtime_error when none
// holds the bounds.
inline constexpr double worst_tolerance = 0.05;  // km
inline constexpr double rms_tolerance = 0.02;    // km
chosen_fit choose_fit(const std::vector<site_mean>& means, const conversion_file& file);

inline constexpr std::uint64_t default_seed = 20080909;
inline constexpr long default_ruptures = 6000;
inline constexpr int default_sites_per_distance = 1;

simulation_setup setup_for(const conversion_file& file, std::uint64_t seed, int stream, long ruptures,
                           int sites_per_distance);

// Simulates, fits and writes the file; returns the fit. stream (0..5) is added
// to the seed so the six files draw independent ruptures.
chosen_fit make_conversion_file(const conversion_file& file, const std::string& directory,
                                std::uint64_t seed, int stream, long ruptures, int sites_per_distance);

// The file's text: heading line and four rows of five values.
std::string file_text(const conversion_file& file, const coefficient_table& c, std::uint64_t seed,
                      int stream, long ruptures, int sites_per_distance);

}  // namespace kestrelshake::conversion_fit
