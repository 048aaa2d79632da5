// The conversion polynomial Rrup - Rjb = sum over i, j of c(i, j) Rjb^i M^j
// (i = 0..3, j = 0..4): its least-squares fit to binned means, its evaluation
// as the program does it (single precision, in the program's order), the
// choice of which powers to use, and the coefficient files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "binned_means.hpp"

namespace kestrelshake::conversion_fit {

inline constexpr int rjb_powers = 4;
inline constexpr int magnitude_powers = 5;

using coefficient_table = std::array<std::array<double, magnitude_powers>, rjb_powers>;
using float_table = std::array<std::array<float, magnitude_powers>, rjb_powers>;

// Highest power of M used in each row (power of Rjb); -1 leaves the row out.
using power_set = std::array<int, rjb_powers>;

// Least-squares coefficients of the powers in `powers`, the others 0.
coefficient_table fit_powers(const std::vector<binned_mean>& means, const power_set& powers);

// The text of one coefficient as written to a file, and the table as the
// program reads it back (each text rounded to single precision).
std::string coefficient_text(double c);
float_table as_read(const coefficient_table& c);

// Rrup - Rjb from the table in single precision: each sum over the powers of m
// and the sum over the powers of rjb rounded after every addition, the powers
// formed by repeated multiplication.
float evaluate_excess(const float_table& c, float m, float rjb);

struct fit_quality {
    double rms;        // of evaluate_excess minus the binned means, km
    double worst;      // largest absolute difference, km
    double min_excess; // least evaluated Rrup - Rjb over the check grid, km
};

inline constexpr double rms_bound = 0.5;
inline constexpr double worst_bound = 1.5;
inline constexpr double min_excess_bound = -0.5;

// Quality against the means; min_excess over Rjb 0 to 100 km and m_lo to m_hi
// on a grid of the given numbers of steps.
fit_quality assess(const float_table& c, const std::vector<binned_mean>& means, double m_lo,
                   double m_hi, int rjb_steps, int magnitude_steps);
bool within_bounds(const fit_quality& q);

struct chosen_fit {
    coefficient_table coefficients;
    power_set powers;
    fit_quality quality;  // on the fine check grid
};

// Of all power sets (rows 0.. present, each with M powers 0 to 0..4) whose
// single-precision evaluation is within the bounds: among those within 0.01 km
// of the best worst case, and of these within 0.005 km of their best RMS, the
// one with the fewest terms. Throws std::runtime_error when none is within the
// bounds.
chosen_fit choose_fit(const std::vector<binned_mean>& means, double m_lo, double m_hi);

// One of the six conversion files.
struct conversion_file {
    const char* name;
    fault_class cls;
    const char* class_text;
    double m_lo;
    double m_hi;
    const char* m_lo_text;
    const char* m_hi_text;
};

const std::array<conversion_file, 6>& conversion_files();

inline constexpr std::uint64_t default_seed = 20080909;
inline constexpr long default_ruptures = 50000;
inline constexpr int default_sites_per_bin = 2;

// Simulates, fits and writes the file; returns the fit. stream (0..5) is added
// to the seed so the six files draw independent ruptures.
chosen_fit make_conversion_file(const conversion_file& file, const std::string& directory,
                                std::uint64_t seed, int stream, long ruptures, int sites_per_bin);

// The file's text: heading line and four rows of five values.
std::string file_text(const conversion_file& file, const coefficient_table& c, std::uint64_t seed,
                      int stream, long ruptures, int sites_per_bin);

simulation_setup setup_for(const conversion_file& file, std::uint64_t seed, int stream, long ruptures,
                           int sites_per_bin);

}  // namespace kestrelshake::conversion_fit
