// The data files a run reads, so that nothing it writes can overwrite them:
// the model coefficient files (coefficient_file_names) in the coefficient
// directory, the conversion files (conversion_file_names) in the conversion
// directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "models/coefficient_files.hpp"
#include "scenario/conversion_files.hpp"

namespace kestrelshake {

// The length of the longest conversion file name.
std::size_t longest_conversion_file_name();

// The ten files as the readers name them: each trimmed directory setting
// followed directly by the file name.
std::vector<std::string> data_files_read(std::string_view coefficient_directory,
                                         std::string_view conversion_directory);

}  // namespace kestrelshake
