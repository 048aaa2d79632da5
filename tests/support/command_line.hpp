// The command line run in-process over the run fixture's scratch directory,
// and readers of what it writes: lines, CSV rows, check reports.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrelshake/driver.hpp"
#include "support/run_fixture.hpp"

namespace kestrelshake::testing {

// What a command line gave back: its exit status, standard output and error.
struct result {
    int status;
    std::string out, err;
};

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One CSV line split into fields (double-quoted fields may hold commas).
inline std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

using csv_row = std::map<std::string, std::string>;
inline std::vector<csv_row> csv_rows(const std::string& text) {
    const std::vector<std::string> lines = lines_of(text);
    std::vector<csv_row> rows;
    if (lines.empty()) return rows;
    const std::vector<std::string> heading = csv_fields(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = csv_fields(lines[i]);
        EXPECT_EQ(f.size(), heading.size()) << lines[i];
        csv_row row;
        for (std::size_t j = 0; j < heading.size() && j < f.size(); ++j) row[heading[j]] = f[j];
        rows.push_back(row);
    }
    return rows;
}

// The run fixture's scratch directory, table and control-file writer, with
// the command line run in-process.
class CommandLine : public Run {
protected:
    void SetUp() override {
        Run::SetUp();
        ::unsetenv("KESTRELSHAKE_DATA");
    }

    result cli(const std::vector<std::string>& args, const std::string& input = "") {
        std::vector<const char*> argv{"kestrelshake"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::istringstream in(input);
        std::ostringstream out, err;
        const int status = run_command_line(static_cast<int>(argv.size()), argv.data(), in, out, err);
        return {status, out.str(), err.str()};
    }

    // Control file: lines 1-13 settings and comments, records from line 14.
    std::string control(const std::string& records, const std::string& coefficients = "",
                        const std::string& output = "") {
        control_settings c = settings();
        if (!coefficients.empty()) c.coefficients = coefficients;
        if (!output.empty()) c.output = output;
        return control_text(c, records);
    }

    std::vector<std::string> files_in_dir() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Records that mix evaluated, skipped and out-of-range scenarios.
inline const std::string mixed_records =
    "0.0 7.0 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"
    "-1 7.0 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"
    "0.2 -1 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"       // M unspecified: skipped
    "0.35 6.5 1 45 5 -1 -1 90 -1 -1 -1 400 -1 -1 0\n"
    "1.0 6.0 1 999 0 4.5 8.0 90 45 12 2 270 -1 -1 0\n"
    "0.5 6.2 -1 -120 40 -1 -1 999 -1 -1 -1 620 -1 -1 0\n"  // unspecified rake
    "0.0 5.8 0 -60 12 -1 -1 30 -1 -1 -1 350 -1 -1 1\n"     // aftershock
    "0.2 8.2 1 90 250 -1 -1 90 -1 -1 -1 160 600 3000 0\n"  // outside several ranges
    "0.2 6.5 0 90 5 -1 -1 90 -1 -1 -1 400 -1 -1 0\n"       // inconsistent side: skipped
    "3.0 7.2 1 120 15 -1 10 -90 50 20 -1 250 -1 -1 0\n"
    "STOP\n";

// The lines of a check report before its summary line.
inline std::vector<std::string> problem_lines(const std::string& report) {
    std::vector<std::string> lines = lines_of(report);
    if (!lines.empty()) lines.pop_back();  // the summary
    return lines;
}

// A copy of the program's data in dir, made the data of the program.
inline std::filesystem::path use_copy_of_data(const std::filesystem::path& dir) {
    const std::filesystem::path copy = dir / "data";
    std::filesystem::create_directories(copy);
    for (const char* part : {"coefficients", "rjb2rrup", "applicability"}) {
        std::filesystem::copy(std::filesystem::path(KESTRELSHAKE_DATA_DIR) / part, copy / part);
    }
    ::setenv("KESTRELSHAKE_DATA", copy.c_str(), 1);
    return copy;
}

}  // namespace kestrelshake::testing
