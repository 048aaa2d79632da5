// The names of the six Rjb-to-Rrup conversion files in a conversion directory:
// one per fault class (general, dip-slip, strike-slip) and magnitude range (up
// to and including M 6.75, above it).
#pragma once

#include <array>
#include <string_view>

namespace kestrelshake {

inline constexpr std::array<std::string_view, 6> conversion_file_names{
    "rjb2rrup_gen_m_5_6.75.txt", "rjb2rrup_gen_m_6.75_7.5.txt", "rjb2rrup_shd_m_5_6.75.txt",
    "rjb2rrup_shd_m_6.75_7.5.txt", "rjb2rrup_ss_m_5_6.75.txt", "rjb2rrup_ss_m_6.75_7.5.txt"};

}  // namespace kestrelshake
