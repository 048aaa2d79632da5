// The fuzz targets' work, shared by the libFuzzer programs and the replay test.
#include "fuzz_targets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/grid.hpp"
#include "driver/output_table.hpp"
#include "file_readers.hpp"
#include "kestrelshake/driver.hpp"
#include "models/coefficient_table.hpp"
#include "record/record.hpp"
#include "record/table_columns.hpp"
#include "support/test_support.hpp"
#include "text/fixed_text.hpp"
#include "text/numbers.hpp"
#include "text/units.hpp"

namespace kestrelshake::fuzz {

namespace fs = std::filesystem;

namespace {

// A private working directory of this process (mkdtemp) holding copies of the
// shipped data files under their own names, so that an empty directory setting
// finds them; the copies' bytes are kept to put back whatever a run changes.
struct scratch {
    fs::path dir;
    std::map<std::string, std::string> data;  // file name -> shipped bytes

    scratch() : dir(testing::make_scratch_directory("kestrelshake_fuzz_")) {
        for (const char* sub : {"coefficients", "rjb2rrup"}) {
            for (const auto& entry : fs::directory_iterator(fs::path(KESTRELSHAKE_DATA_DIR) / sub)) {
                std::ifstream in(entry.path(), std::ios::binary);
                data[entry.path().filename().string()] =
                    std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        }
        restore();
    }
    ~scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Puts the data files back as shipped; true when one had to be.
    bool restore() const {
        bool changed = false;
        for (const auto& [name, bytes] : data) {
            std::ifstream in(dir / name, std::ios::binary);
            const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in && now == bytes) continue;
            changed = true;
            std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
        }
        return changed;
    }

    // Removes what a run left beside the data files: its output, its control file.
    void clear_outputs() const {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (data.count(entry.path().filename().string()) == 0) fs::remove_all(entry.path());
        }
    }
};

const scratch& scratch_directory() {
    static const scratch s;
    return s;
}

void write_file(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Keeps every name a run can be given inside the scratch directory: a '/' in a
// line that is not a comment (after blanks and tabs, "!" or "|") becomes '_',
// but for the version line itself. A comment line can still be taken as a
// setting (a comment block's first line, or after 80 blanks), but then the
// name begins with "!" or "|", a directory no run can make.
std::string confined(std::string_view input) {
    std::string text(input);
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(begin, end - begin);
        const std::size_t first = line.find_first_not_of(" \t");
        const std::size_t last = line.find_last_not_of(" \t\r");
        const bool comment = first != std::string_view::npos && (line[first] == '!' || line[first] == '|');
        const bool version = first != std::string_view::npos && line.substr(first, last + 1 - first) == "09/09/10";
        if (!comment && !version) std::replace(text.begin() + static_cast<std::ptrdiff_t>(begin),
                                               text.begin() + static_cast<std::ptrdiff_t>(end), '/', '_');
        begin = end + 1;
    }
    return text;
}

}  // namespace

void record_reader(const std::uint8_t* data, std::size_t size) {
    std::string buf = blank_text(len_record);
    set_text(buf, std::string_view(reinterpret_cast<const char*>(data), size));
    int nc_buf = 0;
    trim_c(buf, nc_buf);
    float values[nvalues_record];
    read_values_from_text(leading(buf, nc_buf), values, nvalues_record);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool is_period : {false, true}) {
        std::vector<float> grid_values;
        if (!parse_grid_values(text, is_period, grid_values).empty()) continue;
        const bool finite = std::all_of(grid_values.begin(), grid_values.end(), [](float v) { return std::isfinite(v); });
        if (!finite || grid_values.size() > 1000000) {
            std::fprintf(stderr, "a grid input gave %zu values, finite: %d\n", grid_values.size(), finite);
            std::abort();
        }
    }
}

void readers(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The output table's layout: fields one after another, each after its blanks.
    static const std::vector<readers::table_column> layout = [] {
        std::vector<readers::table_column> columns;
        std::size_t at = 0;
        for (const table_column& c : table_column_list) {
            at += static_cast<std::size_t>(c.blanks_before_value);
            columns.push_back({std::string(c.title), at, static_cast<std::size_t>(c.w),
                               marks_no_value(c) ? std::string("-9.990E+00") : std::string()});
            at += static_cast<std::size_t>(c.w);
        }
        return columns;
    }();
    // Fed in two pieces of whole rows, split in the first half, a file reads as it does whole.
    const auto in_pieces = [&](bool quoted_fields, auto&& feed) {
        const std::size_t split = readers::end_of_whole_rows(text.substr(0, text.size() / 2), quoted_fields);
        feed(text.substr(0, split));
        feed(text.substr(split));
    };
    const auto same_numbers = [](const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
    };
    // What reads whole reads the same in pieces (a refusal of the pieces alone is a failure too).
    std::optional<readers::table_contents> table;
    try {
        table = readers::read_table(text, layout, len_output_line, "fuzz");
    } catch (const readers::not_a_table&) {
    }
    if (table) {
        if (table->values.size() != table->rows * layout.size()) std::abort();
        readers::table_reader reader(layout, len_output_line, "fuzz");
        in_pieces(false, [&](std::string_view piece) { reader.feed(piece); });
        const readers::table_contents p = reader.finish();
        if (p.rows != table->rows || !same_numbers(p.values, table->values) || p.units != table->units) std::abort();
    }
    const std::vector<std::string> text_columns{"model", "error", "outside_ranges"};
    std::optional<readers::csv_contents> csv;
    try {
        csv = readers::read_csv(text, text_columns, "fuzz");
    } catch (const readers::not_a_table&) {
    }
    if (csv) {
        for (std::size_t j = 0; j < csv->heading.size(); ++j) {
            if (csv->numbers[j].size() + csv->texts[j].size() != csv->rows) std::abort();
        }
        readers::csv_reader reader(text_columns, "fuzz");
        in_pieces(true, [&](std::string_view piece) { reader.feed(piece); });
        const readers::csv_contents p = reader.finish();
        if (p.rows != csv->rows || p.heading != csv->heading || p.texts != csv->texts) std::abort();
        for (std::size_t j = 0; j < csv->heading.size(); ++j) {
            if (!same_numbers(p.numbers[j], csv->numbers[j])) std::abort();
        }
    }
    try {
        readers::read_csv_heading(text, "fuzz");
    } catch (const readers::not_a_table&) {
    }
}

void whole_run(const std::uint8_t* data, std::size_t size) {
    const scratch& dir = scratch_directory();
    const std::string text = confined(std::string_view(reinterpret_cast<const char*>(data), size));
    const fs::path previous = fs::current_path();
    fs::current_path(dir.dir);
    write_file("fuzz.ctl", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::istringstream in("fuzz.ctl\n");
    std::ostringstream out;
    run_kestrelshake(in, out);
    fs::current_path(previous);
    // A run never writes over the files it reads.
    if (dir.restore()) {
        std::fprintf(stderr, "the run changed a data file it reads\n");
        std::abort();
    }
    dir.clear_outputs();
}

void coefficient_reader(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = scratch_directory().dir;
    write_file(dir / "FUZZ_COEFS.TXT", data, size);
    try {
        read_coefficient_values((dir / "FUZZ_COEFS.TXT").string(), 4, 29, 22);
    } catch (const fatal_error&) {
        // A refused table is a correct outcome.
    }
    close_all_units();
}

}  // namespace kestrelshake::fuzz
