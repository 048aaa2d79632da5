// The output table as CSV.
#include "driver/csv_table.hpp"

#include <cmath>

#include "kestrelshake/missing.hpp"
#include "record/table_columns.hpp"
#include "text/numbers.hpp"

namespace kestrelshake {

std::string csv_number(const float& value) {
    // One spelling of what is not a number, whatever its sign bit, that readers take as it is.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0.0f ? "inf" : "-inf";
    return free_format(value);
}

std::string csv_text(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

void format_csv_heading(std::string& line) {
    line.clear();
    for (const table_column& c : table_column_list) {
        line += csv_text(c.title);
        line += ',';
    }
    line += "outside_ranges";
}

void format_csv_row(const scenario_record& record, const float& acc_factor, const float& f_ba08,
                    std::string_view outside_ranges, std::string& line) {
    line.clear();
    for (const table_column& c : table_column_list) {
        // The missing mark, where it stands for no value, is an empty field.
        if (!marks_no_value(c) || c.value(record) != missing_mark) {
            line += csv_number(column_value(c, record, acc_factor, f_ba08));
        }
        line += ',';
    }
    line += csv_text(outside_ranges);
}

}  // namespace kestrelshake
