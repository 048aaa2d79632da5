// The frame every model unit shares: a coefficient table of at most 30 rows,
// read once from its file, and the exact-match lookup of a tabulated period.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kestrelshake {

inline constexpr int max_coefficient_rows = 30;

// One coefficient column; row k (counted from 1, in file order) is element k - 1.
using coefficient_column = std::array<float, max_coefficient_rows>;

// Loads a model's coefficient file: the trimmed directory setting joined with
// file_name, nskip heading lines, then rows of columns.size() values each into
// the columns, counting them in nper. A missing file, a file of more than 30
// rows, and (pga_row > 0) a file whose row pga_row is missing or is not the
// row of period 0 end the run with a message naming the file.
void load_coefficient_table(std::string& path_nga_gmpe_coeff_files, std::string_view file_name,
                            const int& nskip, std::span<coefficient_column* const> columns,
                            int& nper, const int& pga_row);

// The row (counted from 1) whose period equals Per exactly; when none does, the
// run ends with "In <developer>--ERROR: Period <Per> is not supported; quitting".
int find_period_row(const coefficient_column& T, const int& nper, const float& Per,
                    std::string_view developer);

}  // namespace kestrelshake
