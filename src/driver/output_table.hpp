// The output table: its 52 columns, the unit factor of the medians and the
// BA08 adjustment of the column "Y-bamod".
#pragma once

#include <cstddef>
#include <string>

#include "record/record.hpp"

namespace kestrelshake {

// Length of the column-title line and of every data line of the output table.
inline constexpr std::size_t len_output_line = 492;

// The unit factor of PSA and PGA medians: 981 for cm/s/s, 1 for g and for PGV (T < 0).
void set_acc_factor(const float& T, const bool& output_in_gals, float& acc_factor);
// The factor applied to the BA08 median for the column "Y-bamod".
void set_f_ba08(const float& M, const float& Rjb, float& f_ba08);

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
void format_data_line(const scenario_record& record, const float& acc_factor,
                      const float& f_ba08, std::string& line);

// The titles, separated by ", ", of the columns whose value in the data line is
// not finite (NaN or an infinity); empty when every value is a number.
void non_finite_columns(const scenario_record& record, const float& acc_factor,
                        const float& f_ba08, std::string& titles);

}  // namespace kestrelshake
