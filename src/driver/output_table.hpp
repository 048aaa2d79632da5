// The output table: its title line, its data lines and the console's progress
// line, written with the columns of record/table_columns.hpp.
#pragma once

#include <string>

#include "record/table_columns.hpp"

namespace kestrelshake {

// Length of the column-title line and of every data line of the output table.
inline constexpr std::size_t len_output_line = 492;

// The column-title line and one data line of the output table (no line end).
// acc_factor: acc_factor_of the record's period; f_ba08: f_ba08_of the record.
void format_title_line(std::string& line);
// format_data_line returns whether every value of the line is finite (no NaN
// or infinity), found as its fields are written.
bool format_data_line(const scenario_record& record, const float& acc_factor,
                      const float& f_ba08, std::string& line);

// The titles, separated by ", ", of the columns whose value in the data line is
// not finite (NaN or an infinity); empty when every value is a number.
void non_finite_columns(const scenario_record& record, const float& acc_factor,
                        const float& f_ba08, std::string& titles);

// Appends the console's progress line of a record, with its line end:
// "+Compute output for M, Rjb, T= ", M as 4.2, a blank, Rjb as 5.1, a blank, T as 15.8.
void append_progress_line(std::string& text, const float& M, const float& Rjb, const float& T);

// The record checks and the derivation (check_and_derive_record), with the
// derivation's azimuth note and line end appended to console when it takes
// the azimuth -180 as +180, also before a failure of the derivation goes on.
const char* derive_with_note(const std::string& path_rjb2rrup_coeff_files, scenario_record& record,
                             rjb2rrup_cache& cache, std::string& console);

}  // namespace kestrelshake
