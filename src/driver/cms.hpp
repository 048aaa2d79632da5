// The cms command: the conditional mean spectrum of one scenario, as CSV, and
// on request its conditional covariance matrices.
#pragma once

#include <iosfwd>
#include <string>

#include "kestrelshake/scenario_statistics.hpp"

namespace kestrelshake {

struct cms_command {
    cms_request request;
    std::string output_file;      // empty for standard output
    std::string covariance_file;  // empty for none
};

// The spectrum of a request over loaded models, as CSV on out: one row per
// period and model and one "combined" row per period. Throws fatal_error for a
// refused request, as conditional_mean_spectrum() does.
void write_cms_spectrum(const cms_request& request, const ground_motion_models& models, std::ostream& out);

// Writes the spectrum, one row per period and model and one "combined" row
// per period, and the covariance file when named. Returns 0, or 1 after a
// fatal error (its message on messages).
int run_cms(const cms_command& command, std::ostream& data, std::ostream& messages);

}  // namespace kestrelshake
