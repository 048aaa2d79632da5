// The output table: its title line, data lines and progress line.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "driver/output_table.hpp"
#include "text/format.hpp"

namespace kestrelshake {

namespace {

// Returns the position just past the field, from which format_data_line steps over the next
// column's blanks. Only the fixed form uses c.d, and the scientific form takes no width from the
// column.
char* put_field(char* out, const table_column& c, const float& value) {
    switch (c.form) {
        case column_form::fixed:
            return put_fixed(out, value, c.w, c.d);
        case column_form::scientific:
            return put_scientific(out, value);
        case column_form::integer:
            return put_integer(out, value, c.w);
    }
    return out;
}

}  // namespace

void format_title_line(std::string& line) {
    line.clear();
    for (const table_column& c : table_column_list) {
        // Titles and values have separate blank counts, since a title and its value may differ in
        // width.
        line.append(static_cast<std::size_t>(c.blanks_before_title), ' ');
        line.append(c.title);
    }
}

bool format_data_line(const scenario_record& record, const float& acc_factor,
                      const float& f_ba08, std::string& line) {
    // Sets the length and all the blanks at once, so gaps are made by moving out alone. The fields
    // go through a raw pointer: the blanks and widths of table_column_list must not add up to more
    // than len_output_line.
    line.assign(len_output_line, ' ');
    char* out = line.data();
    bool finite = true;
    for (const table_column& c : table_column_list) {
        const float value = column_value(c, record, acc_factor, f_ba08);
        // Once false it stays false, yet the remaining fields are still written.
        finite = finite && std::isfinite(value);
        out = put_field(out + c.blanks_before_value, c, value);
    }
    return finite;
}

void non_finite_columns(const scenario_record& record, const float& acc_factor,
                        const float& f_ba08, std::string& titles) {
    titles.clear();
    for (const table_column& c : table_column_list) {
        // Takes the same values as format_data_line, so titles ends up non-empty exactly when that
        // function returns false for the same arguments.
        if (std::isfinite(column_value(c, record, acc_factor, f_ba08))) continue;
        if (!titles.empty()) titles += ", ";
        titles += c.title;
    }
}

const char* derive_with_note(const std::string& path_rjb2rrup_coeff_files, scenario_record& record,
                             rjb2rrup_cache& cache, std::string& console) {
    const auto note = [&] { console.append(azimuth_reset_note).push_back('\n'); };
    const char* fault = nullptr;
    try {
        fault = check_and_derive_record(path_rjb2rrup_coeff_files, record, cache);
    } catch (...) {
        // After a throw the note is decided from the record's input, not from the derived flag
        // read on the normal path.
        if (azimuth_reset_by_derivation(record.in)) note();
        throw;
    }
    // Runs for a returned fault too, so the note precedes the fault text the caller appends.
    if (record.derived.azimuth_reset) note();
    return fault;
}

void append_progress_line(std::string& text, const float& M, const float& Rjb, const float& T) {
    constexpr std::string_view head = "+Compute output for M, Rjb, T= ";
    // The head's 31 characters plus 27 for fields, blanks and line end make 58.
    constexpr std::size_t length = head.size() + 4 + 1 + 5 + 1 + 15 + 1;
    const std::size_t at = text.size();
    text.resize(at + length);
    // Taken after the resize, which may move the buffer; the offset at stays valid.
    char* out = text.data() + at;
    out = std::copy(head.begin(), head.end(), out);
    out = put_fixed(out, M, 4, 2);
    *out++ = ' ';
    out = put_fixed(out, Rjb, 5, 1);
    *out++ = ' ';
    out = put_fixed(out, T, 15, 8);
    *out = '\n';
}

}  // namespace kestrelshake
