// The frame every model unit shares: a coefficient table of at most 30 rows,
// one struct per row, read once from its file, and the exact-match lookup of a
// tabulated period.
//
// A model names its coefficients once, in file order, as an X-macro list
//   #define MODEL_COEFFICIENTS(X) X(T) X(c1) X(c4) ...
// from which both its row struct (KESTRELSHAKE_COEFFICIENT_MEMBER) and the list
// of the row's members in file order (a member-pointer array) are made.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrelshake/model_tables.hpp"

// One float member of a row struct per name of the list.
#define KESTRELSHAKE_COEFFICIENT_MEMBER(name) float name;

namespace kestrelshake {

inline constexpr int max_coefficient_rows = 30;

// A model's loaded table: rows 1 to nper (element iper - 1) in file order, and
// the name of the file they came from. Read-only once loaded.
template <typename Row>
struct coefficient_rows {
    std::array<Row, max_coefficient_rows> row{};
    int nper = 0;
    std::string file_name;

    // Row iper, counted from 1.
    const Row& at(const int& iper) const { return row[static_cast<std::size_t>(iper - 1)]; }
};

// The file file_name in a directory: a separator is put between unless the
// directory is empty or already ends in one.
std::string file_in_directory(const std::string& directory, std::string_view file_name);

// Reads a coefficient file: nskip heading lines, then one row of nvalues values
// a line (blank lines passed over, text after the last value needed ignored),
// returned row after row. A missing file, a line with too few values or with
// text that is not a number where a value is needed, more than 30 rows, and
// (pga_row > 0) a file whose row pga_row is missing or is not the row of
// period 0 end the run with a message naming the file.
std::vector<float> read_coefficient_values(const std::string& name, const int& nskip,
                                           const int& nvalues, const int& pga_row);

// A model's table from its file, each row's values stored into the members
// that columns lists in file order (the first is the period T).
template <typename Row, std::size_t N>
coefficient_rows<Row> read_coefficient_rows(const std::string& name, const int& nskip,
                                            const std::array<float Row::*, N>& columns,
                                            const int& pga_row) {
    const std::vector<float> values =
        read_coefficient_values(name, nskip, static_cast<int>(N), pga_row);
    coefficient_rows<Row> table;
    table.file_name = name;
    table.nper = static_cast<int>(values.size() / N);
    for (std::size_t k = 0; k < static_cast<std::size_t>(table.nper); ++k) {
        for (std::size_t j = 0; j < N; ++j) table.row[k].*columns[j] = values[k * N + j];
    }
    return table;
}

// The rows of a model's table object (Rows derives from coefficient_rows<Row>),
// read from its file as read_coefficient_rows reads them.
template <typename Rows, typename Row, std::size_t N>
std::shared_ptr<Rows> read_model_rows(const std::string& name, const int& nskip,
                                      const std::array<float Row::*, N>& columns,
                                      const int& pga_row) {
    auto rows = std::make_shared<Rows>();
    static_cast<coefficient_rows<Row>&>(*rows) = read_coefficient_rows(name, nskip, columns, pga_row);
    return rows;
}

// The rows of a table object; those of an empty table, in which every period
// is unsupported, when it was never loaded.
template <typename Rows>
const Rows& rows_of(const model_table<Rows>& table) {
    static const Rows empty{};
    return table.rows() != nullptr ? *table.rows() : empty;
}

// Ends the run with "In <developer>--ERROR: Period <Per> is not supported; quitting".
[[noreturn]] void period_not_supported(const float& Per, std::string_view developer);

// The row (counted from 1) whose period T equals Per exactly; when none does,
// the run ends with period_not_supported's message.
template <typename Row>
int find_period_row(const coefficient_rows<Row>& table, const float& Per,
                    std::string_view developer) {
    for (int iper = 1; iper <= table.nper; ++iper) {
        if (table.at(iper).T == Per) return iper;
    }
    period_not_supported(Per, developer);
}

}  // namespace kestrelshake
