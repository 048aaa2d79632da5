// The output table as CSV: the same columns and records as the fixed-width
// table, every value at full single precision, for reading into other tools.
#pragma once

#include <string>
#include <string_view>

#include "record/record.hpp"

namespace kestrelshake {

// A number as a CSV field: the shortest text that reads back as the same float;
// nan, inf or -inf for a value that is not finite.
std::string csv_number(const float& value);
// A text as a CSV field: in double quotes (a quote doubled) when it holds a
// comma, a double quote or a line end, else as it is.
std::string csv_text(std::string_view text);

// The heading row: the 52 column titles of the table, then outside_ranges.
void format_csv_heading(std::string& line);
// One row for a data line of the table: the 52 values as the table's data line
// holds them (medians scaled alike), the missing mark as an empty field, then
// the names of the ranges of applicability the record is outside of.
void format_csv_row(const scenario_record& record, const float& acc_factor, const float& f_ba08,
                    std::string_view outside_ranges, std::string& line);

}  // namespace kestrelshake
