// The grid command: the scenarios of a cross product of input values, each
// through the record path of a run, written as a long CSV (one row per scenario
// and model) or as the fixed-width table.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "record/record.hpp"

namespace kestrelshake {

// The option names of the fifteen record inputs, in record order.
inline constexpr std::array<const char*, nvalues_record> grid_input_names{
    "T", "M", "Fhw", "Az", "Rjb", "Rrup", "Zhyp", "rake", "Dip", "W", "Ztor", "Vs30", "Z1p0", "Z2p5", "AS"};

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
};

// Reads the values of one input: a number, a list "a,b,c", a range "lo:hi:n"
// (n values evenly spaced, both ends included) or "lo:hi:n:log" (evenly in
// logarithm); for the period also "all" (every period any model tabulates, PGA
// as 0 and PGV as -1, in increasing order) and a spectral period must lie in
// the models' tables. Returns what is wrong, or an empty text.
std::string parse_grid_values(std::string_view text, bool is_period, std::vector<float>& values);

// Evaluates the grid, data to data (or the output file), messages to messages.
// Returns 0, or 1 after a fatal error (its message on messages).
int run_grid(const grid_request& request, std::ostream& data, std::ostream& messages);

}  // namespace kestrelshake
