// The four tables loaded together.
#include "models/coefficient_files.hpp"

namespace kestrelshake {

namespace {

// Fills a set of four tables by either of two routes: a directory handed to the load_* readers, or
// a prefix set directly before each file name. The prefix route adds no separator, so the prefix
// "data" and "data/" lead to different files.
std::string joined(std::string_view prefix, std::string_view file_name) {
    std::string name(prefix);
    name += file_name;
    return name;
}

}  // namespace

model_tables load_model_tables(const std::string& directory) {
    model_tables tables;
    tables.as08 = load_as08_table(directory);
    tables.ba08 = load_ba08_table(directory);
    tables.cb08 = load_cb08_table(directory);
    tables.cy08 = load_cy08_table(directory);
    return tables;
}

model_tables load_model_tables_at(std::string_view prefix) {
    model_tables tables;
    tables.as08 = read_as08_table(joined(prefix, as08_file_name));
    tables.ba08 = read_ba08_table(joined(prefix, ba08_file_name));
    tables.cb08 = read_cb08_table(joined(prefix, cb08_file_name));
    tables.cy08 = read_cy08_table(joined(prefix, cy08_file_name));
    return tables;
}

}  // namespace kestrelshake
