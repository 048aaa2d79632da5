// The coefficient tables of the four 2008 ground-motion models as objects.
//
// A table is loaded once from its model's coefficient file (AS08_COEFS.TXT,
// BA08_COEFS.TXT, CB08_COEFS.TXT, CY08_COEFS.TXT) and is read-only from then
// on. Copying a table is cheap: the copies share the same read-only rows.
//
// Thread safety: loading and evaluating are separate. Once a table (or a
// model_tables set) is loaded, any number of threads may evaluate it at the
// same time, through the *_evaluate routines of models.hpp or the routines of
// evaluation.hpp that take a model_tables; evaluation returns its result and
// writes nothing else. Loading, copying or assigning a table object while
// another thread reads that same object is not safe (as for any object).
//
// Coefficient file layout: a fixed number of heading lines (5; 4 for BA08),
// skipped whatever they hold, then one row per tabulated period, one row a
// line: the row's values in the model's column order, separated by blanks,
// tabs or commas; the first value is the period in s (0 = PGA, -1 = PGV).
// Blank lines are passed over and text after the last value a row needs is
// ignored. A line with fewer values than the model needs, a line with text
// that is not a number where a value is needed, more than 30 rows, a PGA row
// out of place (AS08 row 23, BA08 and CB08 row 22) and a missing file are
// refused with a kestrelshake::fatal_error naming the file (and the line).
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace kestrelshake {

namespace detail {
// The rows of each model's table; defined by the model's own unit.
struct as08_rows;
struct ba08_rows;
struct cb08_rows;
struct cy08_rows;
}  // namespace detail

// A loaded coefficient table of one model. A default-constructed table has no
// rows: evaluating it ends with the model's "Period ... is not supported"
// fatal error, as an evaluation before loading always has.
template <typename Rows>
class model_table {
public:
    model_table() = default;
    explicit model_table(std::shared_ptr<const Rows> rows) noexcept : rows_(std::move(rows)) {}

    // True once the table has been loaded from a file.
    bool loaded() const noexcept { return rows_ != nullptr; }

    // The rows, for the model's own evaluate operation; nullptr when not loaded.
    const Rows* rows() const noexcept { return rows_.get(); }

private:
    std::shared_ptr<const Rows> rows_;
};

using as08_table = model_table<detail::as08_rows>;
using ba08_table = model_table<detail::ba08_rows>;
using cb08_table = model_table<detail::cb08_rows>;
using cy08_table = model_table<detail::cy08_rows>;

// The four tables a run evaluates, one per model.
struct model_tables {
    as08_table as08;
    ba08_table ba08;
    cb08_table cb08;
    cy08_table cy08;
};

// Each loads its model's file from a directory: the directory path with
// "AS08_COEFS.TXT" (and so on) appended, a '/' put between unless the
// directory is empty (the current directory) or ends in '/'. A file that is
// missing or refused ends with a kestrelshake::fatal_error naming it.
as08_table load_as08_table(const std::string& directory);
ba08_table load_ba08_table(const std::string& directory);
cb08_table load_cb08_table(const std::string& directory);
cy08_table load_cy08_table(const std::string& directory);

// The four tables from one directory, loaded in the order AS08, BA08, CB08,
// CY08; the first file refused ends the load with its fatal_error.
model_tables load_model_tables(const std::string& directory);

}  // namespace kestrelshake
