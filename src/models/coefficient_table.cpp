// Reading a model's coefficient table and looking up a tabulated period.
#include "models/coefficient_table.hpp"

#include "text/fixed_text.hpp"
#include "text/numbers.hpp"
#include "text/units.hpp"

namespace kestrelshake {

namespace {

// Longest piece of a line that a message quotes.
constexpr std::size_t quoted_length = 40;

std::string quoted(std::string_view text) {
    if (text.size() <= quoted_length) return std::string(text);
    return std::string(text.substr(0, quoted_length)) + "...";
}

std::string line_of_file(const int& line, const std::string& name) {
    return " ERROR: line " + std::to_string(line) + " of the coefficient file " + name;
}

// One row stands on its own line: a line that runs out of values, or holds
// text where a value is needed, would shift every later value if it were
// joined with the next line, so it ends the run.
void check_row_line(const int& lun, const std::string& name, const int& nread,
                    const int& nvalues, std::string_view not_a_number) {
    if (!not_a_number.empty()) {
        throw fatal_error(line_of_file(unit_line_number(lun), name) + " holds " +
                          quoted(not_a_number) + " as value " + std::to_string(nread + 1) +
                          ", which is not a number; QUITTING!");
    }
    if (nread < nvalues) {
        throw fatal_error(line_of_file(unit_line_number(lun), name) + " holds " +
                          std::to_string(nread) + " values where the model needs " +
                          std::to_string(nvalues) + "; QUITTING!");
    }
}

// Reads one row a line until the file ends, passing over blank lines. A 31st
// row means the file is not a table of this program.
void read_rows(const int& lun, const std::string& name, const int& nvalues,
               std::vector<float>& values) {
    std::vector<float> row(static_cast<std::size_t>(nvalues));
    std::string_view line;
    std::string_view not_a_number;
    int nper = 0;
    while (read_line_view(lun, line)) {
        const int nread = read_leading_values(line, row.data(), nvalues, not_a_number);
        if (nread == 0 && not_a_number.empty()) continue;
        check_row_line(lun, name, nread, nvalues, not_a_number);
        if (nper == max_coefficient_rows) {
            throw fatal_error(" ERROR: coefficient file " + name + " holds more than " +
                              std::to_string(max_coefficient_rows) + " rows; QUITTING!");
        }
        values.insert(values.end(), row.begin(), row.end());
        ++nper;
    }
}

// The reference-rock terms read a fixed row; it must be the row of PGA.
void check_pga_row(const std::string& name, const std::vector<float>& values,
                   const int& nvalues, const int& pga_row) {
    if (pga_row <= 0) return;
    const auto first_of_row = static_cast<std::size_t>((pga_row - 1) * nvalues);
    if (values.size() <= first_of_row || values[first_of_row] != 0.0f) {
        throw fatal_error(" ERROR: coefficient file " + name + " has no PGA row (period 0) as row " +
                          std::to_string(pga_row) + "; QUITTING!");
    }
}

}  // namespace

std::string file_in_directory(const std::string& directory, std::string_view file_name) {
    std::string name = directory;
    if (!name.empty() && name.back() != '/') name += '/';
    name += file_name;
    return name;
}

std::vector<float> read_coefficient_values(const std::string& name, const int& nskip,
                                           const int& nvalues, const int& pga_row) {
    if (!file_exists(name)) {
        throw fatal_error(" ******* FILE " + name + "DOES NOT EXIST ******* ");
    }
    std::vector<float> values;
    read_file_on_unit(name, [&](const int& lun) {
        skip(lun, nskip);
        read_rows(lun, name, nvalues, values);
    });
    check_pga_row(name, values, nvalues, pga_row);
    return values;
}

void period_not_supported(const float& Per, std::string_view developer) {
    throw fatal_error("\nIn " + std::string(developer) + "--ERROR: Period " + free_format(Per) +
                      " is not supported; quitting\n");
}

}  // namespace kestrelshake
