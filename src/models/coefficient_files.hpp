// The names of the four models' coefficient files in a coefficient directory,
// and the readers of one model's table from a file named in full.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "kestrelshake/model_tables.hpp"

namespace kestrelshake {

inline constexpr std::string_view as08_file_name = "AS08_COEFS.TXT";
inline constexpr std::string_view ba08_file_name = "BA08_COEFS.TXT";
inline constexpr std::string_view cb08_file_name = "CB08_COEFS.TXT";
inline constexpr std::string_view cy08_file_name = "CY08_COEFS.TXT";

// In the order the models are loaded and evaluated.
inline constexpr std::array<std::string_view, 4> coefficient_file_names{as08_file_name, ba08_file_name,
                                                                       cb08_file_name, cy08_file_name};

// One model's table from the file of that name; a missing or refused file
// ends with a fatal_error naming it (model_tables.hpp).
as08_table read_as08_table(const std::string& name);
ba08_table read_ba08_table(const std::string& name);
cb08_table read_cb08_table(const std::string& name);
cy08_table read_cy08_table(const std::string& name);

// The four tables whose files are named by a prefix joined straight onto the
// file names, as a control file's directory setting names them ("coeffs/"
// finds coeffs/AS08_COEFS.TXT, "coeffs" coeffsAS08_COEFS.TXT); loaded in the
// order AS08, BA08, CB08, CY08, the first refused file ending the load.
model_tables load_model_tables_at(std::string_view prefix);

}  // namespace kestrelshake
