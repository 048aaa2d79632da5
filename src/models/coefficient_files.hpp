// The names of the four models' coefficient files in a coefficient directory.
#pragma once

#include <array>
#include <string_view>

namespace kestrelshake {

inline constexpr std::string_view as08_file_name = "AS08_COEFS.TXT";
inline constexpr std::string_view ba08_file_name = "BA08_COEFS.TXT";
inline constexpr std::string_view cb08_file_name = "CB08_COEFS.TXT";
inline constexpr std::string_view cy08_file_name = "CY08_COEFS.TXT";

// In the order the models are loaded and evaluated.
inline constexpr std::array<std::string_view, 4> coefficient_file_names{as08_file_name, ba08_file_name,
                                                                       cb08_file_name, cy08_file_name};

}  // namespace kestrelshake
