// The output table: its 52 columns and the unit factor of the medians.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "record/record.hpp"

namespace kestrelshake {

// Length of the column-title line and of every data line of the output table.
inline constexpr std::size_t len_output_line = 492;

// The unit factor of PSA and PGA medians: 981 for cm/s/s, 1 for g and for PGV (T < 0).
void set_acc_factor(const float& T, const bool& output_in_gals, float& acc_factor);

// Number of columns of the output table.
inline constexpr int ncolumns_output = 52;
// Title of column i (from 0) as the title line shows it.
const char* column_title(int i);
// The value column i of a data line shows (medians scaled as there). False, and
// value untouched, when the record holds the missing mark there.
bool column_value(int i, const scenario_record& record, const float& acc_factor,
                  const float& f_ba08, float& value);

// The column-title line and one data line of the output table (no line end).
void format_title_line(std::string& line);
// The 52 values of a data line in column order, scaled as written, before
// their fields round them.
std::array<float, ncolumns_output> data_line_values(const scenario_record& record, const float& acc_factor,
                                       const float& f_ba08);
void format_data_line(const scenario_record& record, const float& acc_factor,
                      const float& f_ba08, std::string& line);

// The titles, separated by ", ", of the columns whose value in the data line is
// not finite (NaN or an infinity); empty when every value is a number.
void non_finite_columns(const scenario_record& record, const float& acc_factor,
                        const float& f_ba08, std::string& titles);

// Appends the console's progress line of a record, with its line end:
// "+Compute output for M, Rjb, T= ", M as 4.2, a blank, Rjb as 5.1, a blank, T as 15.8.
void append_progress_line(std::string& text, const float& M, const float& Rjb, const float& T);

}  // namespace kestrelshake
