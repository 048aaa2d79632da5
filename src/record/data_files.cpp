// The data files a run reads.
#include "record/data_files.hpp"

#include <algorithm>

namespace kestrelshake {

// Measures the longest conversion file name and builds the full names of the coefficient and
// conversion files from their directory settings.
std::size_t longest_conversion_file_name() {
    std::size_t longest = 0;
    for (const std::string_view name : conversion_file_names) longest = std::max(longest, name.size());
    return longest;
}

std::vector<std::string> data_files_read(std::string_view coefficient_directory,
                                         std::string_view conversion_directory) {
    std::vector<std::string> files;
    for (const std::string_view name : coefficient_file_names) {
        // No separator is added, so the setting must end with its own: "data" and "a.csv" would
        // give "dataa.csv".
        files.push_back(std::string(coefficient_directory) + std::string(name));
    }
    for (const std::string_view name : conversion_file_names) {
        files.push_back(std::string(conversion_directory) + std::string(name));
    }
    return files;
}

}  // namespace kestrelshake
