// The data files a run reads, so that nothing it writes can overwrite them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelshake {

// The model coefficient files, in the coefficient directory.
inline constexpr std::array<std::string_view, 4> coefficient_file_names{
    "AS08_COEFS.TXT", "BA08_COEFS.TXT", "CB08_COEFS.TXT", "CY08_COEFS.TXT"};
// The Rjb-to-Rrup conversion files, in the conversion directory: one per fault
// class and magnitude range.
inline constexpr std::array<std::string_view, 6> conversion_file_names{
    "rjb2rrup_gen_m_5_6.75.txt", "rjb2rrup_gen_m_6.75_7.5.txt", "rjb2rrup_shd_m_5_6.75.txt",
    "rjb2rrup_shd_m_6.75_7.5.txt", "rjb2rrup_ss_m_5_6.75.txt", "rjb2rrup_ss_m_6.75_7.5.txt"};

// The length of the longest conversion file name.
std::size_t longest_conversion_file_name();

// The ten files as the readers name them: each trimmed directory setting
// followed directly by the file name.
std::vector<std::string> data_files_read(std::string_view coefficient_directory,
                                         std::string_view conversion_directory);

}  // namespace kestrelshake
