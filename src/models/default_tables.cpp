// The four tables loaded together, and the default set that the routines with
// the published argument lists evaluate.
#include "models/default_tables.hpp"

namespace kestrelshake {

namespace {

// Filled by the set-up routines, read by every evaluation that names no tables.
model_tables default_tables;

}  // namespace

model_tables& default_tables_to_set() { return default_tables; }

const model_tables& default_model_tables() { return default_tables; }

model_tables load_model_tables(const std::string& directory) {
    model_tables tables;
    tables.as08 = load_as08_table(directory);
    tables.ba08 = load_ba08_table(directory);
    tables.cb08 = load_cb08_table(directory);
    tables.cy08 = load_cy08_table(directory);
    return tables;
}

}  // namespace kestrelshake
