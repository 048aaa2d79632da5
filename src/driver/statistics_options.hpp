// The texts of the statistics options of grid and cms (--weights,
// --percentiles, --epsilon, --exceed; the scenario of cms), read alike by the
// command line and by the server.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kestrelshake/facade.hpp"
#include "kestrelshake/statistics.hpp"
#include "record/record.hpp"

namespace kestrelshake {

// A comma-separated list of numbers, each accepted by check (its message, or
// empty). Returns what is wrong, or an empty text.
std::string parse_numbers(std::string_view text, std::vector<double>& values, std::string (*check)(double));

// Any finite number.
std::string any_number(double v);

// Weights as four numbers w1,w2,w3,w4 or named AS08=0.4,CY08=0.6, or (when
// files are allowed) the name of a CSV file of weights by period. Returns
// what is wrong, or an empty text.
std::string read_weights(const std::string& text, weight_schedule& schedule, bool file_allowed);

// The scenario of single values in record order, as grid takes them: an input
// left out is unspecified, AS is 0 and with neither Fhw nor Az the site is on
// the footwall.
scenario_inputs scenario_of(const std::array<std::vector<float>, nvalues_record>& v);

}  // namespace kestrelshake
