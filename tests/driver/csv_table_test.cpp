// The CSV of a run: the table's values at full precision, the shortest text
// of each float, empty fields for missing values and the ranges each record
// lies outside; a CSV the run refuses leaves the old table.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_line.hpp"
#include "text/numbers.hpp"

namespace ks = kestrelshake;
namespace fs = std::filesystem;
using ks::testing::CommandLine;
using ks::testing::csv_fields;
using ks::testing::csv_row;
using ks::testing::csv_rows;
using ks::testing::lines_of;
using ks::testing::mixed_records;
using ks::testing::read_file;
using ks::testing::result;

namespace {

// Tolerance of a table field: half a unit of its last digit; an integer field is truncated.
float field_tolerance(const std::string& token) {
    const auto e = token.find('E');
    if (e != std::string::npos) return 0.5e-3f * std::pow(10.0f, std::stof(token.substr(e + 1))) * 1.0001f;
    const auto point = token.find('.');
    if (point != std::string::npos) {
        return 0.5f * std::pow(10.0f, -static_cast<float>(token.size() - point - 1)) * 1.0001f;
    }
    return 1.0f;
}

TEST_F(CommandLine, CsvOfARunHoldsTheTableAtFullPrecision) {
    const std::string csv = (dir_ / "records.csv").string();
    const result run = cli({"run", write_control(control(mixed_records)), "--csv", csv});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> table = lines_of(read_file(out_));
    const std::vector<std::string> rows = lines_of(read_file(csv));
    ASSERT_EQ(table.size(), 6u + 8u);  // heading lines, titles, eight evaluated records
    ASSERT_EQ(rows.size(), 1u + 8u);

    std::istringstream titles(table[5]);
    std::vector<std::string> heading = csv_fields(rows[0]);
    ASSERT_EQ(heading.size(), 53u);
    EXPECT_EQ(heading.back(), "outside_ranges");
    for (std::size_t i = 0; i < 52; ++i) {
        std::string title;
        titles >> title;
        EXPECT_EQ(heading[i], title) << i;
    }
    for (std::size_t k = 0; k < 8; ++k) {
        std::istringstream data(table[6 + k]);
        const std::vector<std::string> values = csv_fields(rows[1 + k]);
        ASSERT_EQ(values.size(), 53u);
        for (std::size_t i = 0; i < 52; ++i) {
            std::string token;
            data >> token;
            if (values[i].empty()) {
                // The missing mark: written -9.99 in the table, or asterisks where it does not fit.
                const bool stars = token.find('*') != std::string::npos;
                EXPECT_TRUE(stars || std::abs(std::stof(token) + 9.99f) <= field_tolerance(token))
                    << "record " << k << " column " << heading[i] << ": " << token;
                continue;
            }
            float value = 0.0f;
            ASSERT_TRUE(ks::parse_decimal(values[i], value)) << values[i];
            EXPECT_EQ(ks::free_format(value), values[i]);  // the shortest text
            if (token.find('*') != std::string::npos) continue;
            EXPECT_LE(std::abs(value - std::stof(token)), field_tolerance(token))
                << "record " << k << " column " << heading[i] << ": table " << token << ", CSV " << values[i];
        }
    }
    // Column 28 of the table (AS) truncates; the CSV keeps the value: the aftershock row says 1.
    EXPECT_EQ(csv_rows(read_file(csv))[5].at("AS"), "1");
    const std::vector<csv_row> parsed = csv_rows(read_file(csv));
    EXPECT_EQ(parsed[6].at("outside_ranges"),
              "AS08:M;AS08:Rrup;BA08:M;BA08:Rjb;BA08:Vs30;CB08:M;CB08:Rrup;CY08:Rrup");
    for (std::size_t k = 0; k < parsed.size(); ++k) {
        if (k != 6) {
            EXPECT_EQ(parsed[k].at("outside_ranges"), "") << k;
        }
    }
    // Unspecified rake: AS08 gives no value, so its columns are empty; BA08 is evaluated.
    EXPECT_EQ(parsed[4].at("Y_as"), "");
    EXPECT_NE(parsed[4].at("Y_ba"), "");
}

// A CSV the run refuses (the table itself by any name or link, a directory that
// does not exist) ends the run before the table is started: the old table stays.
// -9.99 is the missing mark only in a model's results and in the inputs a
// negative value leaves unspecified; an azimuth or a rake of -9.99 degrees is an angle.
TEST_F(CommandLine, MinusNinePointNineNineIsAValueWhereItIsNoMark) {
    const std::string csv = (dir_ / "angles.csv").string();
    const result run = cli({"run", write_control(control("0.2 6.5 -1 -9.99 10 -1 -1 -9.99 -1 -9.99 -1 400 -1 -1 0\n")),
                            "--csv", csv});
    ASSERT_EQ(run.status, 0) << run.out;
    const csv_row row = csv_rows(read_file(csv)).at(0);
    EXPECT_EQ(row.at("Az_in"), "-9.99");
    EXPECT_EQ(row.at("Az_use"), "-9.99");
    EXPECT_EQ(row.at("rake"), "-9.99");
    EXPECT_EQ(row.at("W_in"), "");
    EXPECT_EQ(row.at("Fhw_in"), "-1");
    const result grid = cli({"grid", "--T", "0.2", "--M", "6.5", "--Rjb", "10", "--Vs30", "400", "--Az", "-9.99",
                             "--rake", "-9.99"});
    ASSERT_EQ(grid.status, 0) << grid.err;
    const csv_row long_row = csv_rows(grid.out).at(0);
    EXPECT_EQ(long_row.at("Az_in"), "-9.99");
    EXPECT_EQ(long_row.at("Az"), "-9.99");
    EXPECT_EQ(long_row.at("rake"), "-9.99");
}

TEST_F(CommandLine, RefusedCsvLeavesTheOldTable) {
    const std::string ctl = write_control(control(mixed_records));
    const std::string old_table = "the table of an earlier run\n";
    fs::create_symlink(out_, dir_ / "link.csv");
    const struct {
        const char* what;
        std::string csv;
        std::string message;
    } cases[] = {
        {"the table's own name", out_, " is the output file " + out_ + " itself"},
        {"another name", (dir_ / "." / "table.out").string(), " itself and would replace it; STOP!"},
        {"a link", (dir_ / "link.csv").string(), " itself and would replace it; STOP!"},
        {"a hard link", (dir_ / "hard.csv").string(), " itself and would replace it; STOP!"},
        {"no such directory", "/nonexistent/x.csv", "could not open output file /nonexistent/x.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(out_, std::ios::binary) << old_table;
        fs::remove(dir_ / "hard.csv");
        fs::create_hard_link(out_, dir_ / "hard.csv");
        const result run = cli({"run", ctl, "--csv", c.csv});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_EQ(read_file(out_), old_table);
        const result check = cli({"check", ctl, "--csv", c.csv});
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.out.find(ctl + ":10: error: "), std::string::npos) << check.out;
        EXPECT_EQ(files_in_dir(), (std::vector<std::string>{"hard.csv", "link.csv", "run.ctl", "table.out"}));
    }
}

}  // namespace
