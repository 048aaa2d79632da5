// The grid command: the scenarios of a cross product of input values, each
// through the record path of a run, written as a long CSV (one row per scenario
// and model) or as the fixed-width table.
#pragma once

#include <array>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrelshake/model_tables.hpp"
#include "kestrelshake/scenario.hpp"
#include "record/applicability.hpp"
#include "kestrelshake/scenario_statistics.hpp"
#include "record/record.hpp"

namespace kestrelshake {

// The option names of the fifteen record inputs, in record order: their short names.
inline constexpr std::array<const char*, nvalues_record> grid_input_names = [] {
    std::array<const char*, nvalues_record> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = record_input_list[i].short_name.data();
    return names;
}();

// What each grid input is, with its unit, in record order.
inline constexpr std::array<const char*, nvalues_record> grid_descriptions{
    "period, s: 0 = PGA, -1 = PGV, else 0.01 to 10; 'all' = every period tabulated by any model, "
    "PGV and PGA",
    "moment magnitude (a scenario without it is refused, as in a control file)",
    "hanging-wall flag: 1 hanging wall, 0 footwall",
    "source-to-site azimuth from the strike, degrees (0 to 180 hanging wall, negative footwall)",
    "closest horizontal distance to the surface projection of the rupture (Rjb), km (a scenario without it is refused)",
    "rupture distance, km (used on the hanging wall only)",
    "hypocentral depth, km",
    "rake, degrees (-180 to 180)",
    "dip, degrees (above 0, at most 90)",
    "down-dip rupture width, km",
    "depth to the top of rupture, km",
    "average shear-wave velocity of the top 30 m, m/s (a scenario without it is refused)",
    "depth to Vs = 1.0 km/s, m",
    "depth to Vs = 2.5 km/s, m",
    "aftershock flag, 0 or 1 (default 0)",
};

// What a scenario may hold for each input, in record order, for a client that
// builds its form from it: the unit, the values the record checks accept (from
// lower to upper, lower itself excluded when lower_open, no upper bound when
// upper is infinite; allowed says it in words) and what a grid takes when the
// input is left out.
struct grid_input_usage {
    const char* unit;
    float lower, upper;
    bool lower_open;
    const char* allowed;
    const char* left_out;
};
inline constexpr float no_upper_bound = std::numeric_limits<float>::infinity();
inline constexpr std::array<grid_input_usage, nvalues_record> grid_input_usages{{
    {"s", -1.0f, 10.0f, false, "0 (PGA), -1 (PGV) or a period of the tables, 0.01 to 10", "required"},
    {"", 0.0f, no_upper_bound, false, "0 or more", "required"},
    {"", 0.0f, 1.0f, false, "0 (footwall) or 1 (hanging wall)", "0 when Az is left out too, else from Az"},
    {"degrees", -180.0f, 180.0f, false, "-180 to 180", "from Fhw"},
    {"km", 0.0f, no_upper_bound, false, "0 or more", "required"},
    {"km", 0.0f, no_upper_bound, false, "at least sqrt(Rjb^2 + Ztor^2); used on the hanging wall only",
     "from the geometry"},
    {"km", 0.0f, no_upper_bound, false, "0 or more", "from M and the mechanism"},
    {"degrees", -180.0f, 180.0f, false, "-180 to 180", "unspecified mechanism (BA08 alone gives values)"},
    {"degrees", 0.0f, 90.0f, true, "above 0, at most 90", "the typical dip of the mechanism"},
    {"km", 0.0f, no_upper_bound, false, "0 or more", "from M"},
    {"km", 0.0f, no_upper_bound, false, "0 or more", "from Zhyp, the width and the dip"},
    {"m/s", 0.0f, no_upper_bound, true, "above 0", "required"},
    {"m", 0.0f, no_upper_bound, false, "0 or more", "from Vs30 (each model its own)"},
    {"m", 0.0f, no_upper_bound, false, "0 or more", "from Z1p0, else 2.5 km"},
    {"", 0.0f, 1.0f, false, "0 (main shock) or 1 (aftershock)", "0"},
}};

struct grid_request {
    // The values of each input in record order; empty when the input is not given.
    std::array<std::vector<float>, nvalues_record> values;
    // median_minus and median_plus are median * exp(-/+ nsigma * sigma).
    float nsigma = 1.0f;
    // Standard deviations of AS08 and CY08 for measured rather than inferred Vs30.
    bool vs30_measured = false;
    // CB08's total standard deviation of the arbitrary horizontal component.
    bool arbitrary_component = false;
    // The fixed-width table instead of the long CSV.
    bool table = false;
    // Output file; empty for standard output.
    std::string output_file;
    // The weighted combination of the models: a row "combined" per scenario
    // and the statistics columns on every row (long CSV only). Its sigma
    // kind is the one above.
    std::optional<statistics_request> statistics;
};

// The columns the long CSV gains with statistics: the sigma kind, the weights
// and convention, the truncation, the combination's moments, then one column
// per percentile (p84), epsilon (eps1) and level of exceedance (exceed0.2).
std::string statistics_heading(const level_request& levels);

// Reads the values of one input: a number, a list "a,b,c", a range "lo:hi:n"
// (n values evenly spaced, both ends included) or "lo:hi:n:log" (evenly in
// logarithm); for the period also "all" (every period any model tabulates, PGA
// as 0 and PGV as -1, in increasing order) and a spectral period must lie in
// the models' tables. Returns what is wrong, or an empty text.
std::string parse_grid_values(std::string_view text, bool is_period, std::vector<float>& values);

// The data a grid is evaluated over: the four coefficient tables, the
// Rjb-to-Rrup conversion coefficients (each file read
// on its first use, or all at once) and the models' ranges of applicability.
// Loaded once and only read after, by any number of grids at once.
struct grid_data {
    // Loads the coefficient tables and the ranges from the program's data
    // directory (ending in '/'); a missing or bad file throws fatal_error.
    explicit grid_data(const std::string& data_dir);
    // Reads the six conversion files now, so that no scenario reads one later.
    void read_every_conversion_file();

    std::string conversion_setting;
    model_tables coefficients;
    // Fills itself at the first use of each file, safely from many threads.
    mutable rjb2rrup_cache conversion;
    std::optional<applicability_ranges> ranges;
};

// Writes the grid over loaded data to out, the derivation's notes to
// messages (of the calling thread only). Stops at the first write to out that
// fails and throws fatal_error then.
void write_grid(const grid_request& request, const grid_data& data, std::ostream& out,
                std::ostream& messages);

// Evaluates the grid, data to data (or the output file), messages to messages.
// Returns 0, or 1 after a fatal error (its message on messages).
int run_grid(const grid_request& request, std::ostream& data, std::ostream& messages);

}  // namespace kestrelshake
