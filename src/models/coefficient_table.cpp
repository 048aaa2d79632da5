// Reading a model's coefficient table and looking up a tabulated period.
#include "models/coefficient_table.hpp"

#include <vector>

#include "text/text.hpp"

namespace kestrelshake {

namespace {

std::string coefficient_file_name(std::string& path_nga_gmpe_coeff_files,
                                  std::string_view file_name) {
    int nc_path_nga_gmpe_coeff_files = 0;
    trim_c(path_nga_gmpe_coeff_files, nc_path_nga_gmpe_coeff_files);
    std::string name(leading(path_nga_gmpe_coeff_files, nc_path_nga_gmpe_coeff_files));
    name += file_name;
    return name;
}

// Reads rows into the columns until the file ends or a row is unreadable.
// A 31st readable row means the file is not a table of this program.
void read_rows(const int& lun, const std::string& name,
               std::span<coefficient_column* const> columns, int& nper) {
    std::vector<float> row(columns.size());
    const int nvalues = static_cast<int>(columns.size());
    while (read_values(lun, row.data(), nvalues)) {
        if (nper == max_coefficient_rows) {
            throw fatal_error(" ERROR: coefficient file " + name + " holds more than " +
                              std::to_string(max_coefficient_rows) + " rows; QUITTING!");
        }
        for (std::size_t j = 0; j < columns.size(); ++j) {
            (*columns[j])[static_cast<std::size_t>(nper)] = row[j];
        }
        ++nper;
    }
}

// The reference-rock terms read a fixed row; it must be the row of PGA.
void check_pga_row(const std::string& name, const coefficient_column& T, const int& nper,
                   const int& pga_row) {
    if (pga_row <= 0) return;
    if (nper < pga_row || T[static_cast<std::size_t>(pga_row - 1)] != 0.0f) {
        throw fatal_error(" ERROR: coefficient file " + name + " has no PGA row (period 0) as row " +
                          std::to_string(pga_row) + "; QUITTING!");
    }
}

}  // namespace

void load_coefficient_table(std::string& path_nga_gmpe_coeff_files, std::string_view file_name,
                            const int& nskip, std::span<coefficient_column* const> columns,
                            int& nper, const int& pga_row) {
    nper = 0;
    const std::string name = coefficient_file_name(path_nga_gmpe_coeff_files, file_name);
    if (!file_exists(name)) {
        throw fatal_error(" ******* FILE " + name + "DOES NOT EXIST ******* ");
    }
    try {
        read_file_on_unit(name, [&](const int& lun) {
            skip(lun, nskip);
            read_rows(lun, name, columns, nper);
        });
    } catch (...) {
        nper = 0;
        throw;
    }
    check_pga_row(name, *columns[0], nper, pga_row);
}

int find_period_row(const coefficient_column& T, const int& nper, const float& Per,
                    std::string_view developer) {
    for (int iper = 1; iper <= nper; ++iper) {
        if (T[static_cast<std::size_t>(iper - 1)] == Per) return iper;
    }
    throw fatal_error("\nIn " + std::string(developer) + "--ERROR: Period " + free_format(Per) +
                      " is not supported; quitting\n");
}

}  // namespace kestrelshake
