// Reading a coefficient table (heading lines, one free-format row a line, at
// most 30 rows) and the exact-match lookup of a tabulated period.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrelshake/model_tables.hpp"
#include "models/coefficient_table.hpp"
#include "support/test_support.hpp"
#include "text/console.hpp"
#include "text/units.hpp"

namespace kestrelshake {
namespace {

namespace fs = std::filesystem;
using testing::fatal_message;

const std::string fixture_dir = KESTRELSHAKE_TEST_DATA_DIR "/models/coefficient_table";

// A test table of three columns (T, a, b) after two heading lines.
struct test_row {
    float T, a, b;
};
constexpr std::array test_columns{&test_row::T, &test_row::a, &test_row::b};

coefficient_rows<test_row> load(const std::string& file_name, const int& pga_row = 0) {
    return read_coefficient_rows(fixture_dir + "/" + file_name, 2, test_columns, pga_row);
}

TEST(LoadCoefficientTable, OneRowALineLoadsWithBlankLinesAndTrailingText) {
    for (const char* file :
         {"rows_one_per_line.txt", "rows_blank_lines.txt", "rows_trailing_comment.txt"}) {
        std::ostringstream out;
        coefficient_rows<test_row> t;
        {
            console_binding bind(out);
            t = load(file);
        }
        SCOPED_TRACE(file);
        ASSERT_EQ(t.nper, 3);
        EXPECT_EQ(t.file_name, fixture_dir + "/" + file);
        EXPECT_EQ(t.at(1).T, 0.01f);
        EXPECT_EQ(t.at(1).a, 1.5f);
        EXPECT_EQ(t.at(1).b, -2.25f);
        EXPECT_EQ(t.at(2).T, 0.0f);
        EXPECT_EQ(t.at(2).a, 0.25f);
        EXPECT_EQ(t.at(2).b, 3.0f);
        EXPECT_EQ(t.at(3).T, -1.0f);
        EXPECT_EQ(t.at(3).a, 4.0f);
        EXPECT_EQ(t.at(3).b, 50.0f);
        EXPECT_EQ(out.str(), "");
    }
}

// A row that runs short, or holds text where a value is needed, would shift
// every later value if it were joined with the next line: the file is refused
// at that line.
TEST(LoadCoefficientTable, RowNotStandingOnItsOwnLineIsRefusedNamingFileAndLine) {
    const struct {
        const char* file;
        const char* complaint;
    } cases[] = {
        {"rows_split.txt", "line 3 of the coefficient file # holds 2 values where the model needs 3"},
        {"rows_short_last.txt",
         "line 6 of the coefficient file # holds 2 values where the model needs 3"},
        {"rows_nan.txt", "line 4 of the coefficient file # holds nan as value 2, which is not a number"},
        {"rows_text_ends_table.txt",
         "line 6 of the coefficient file # holds end as value 1, which is not a number"},
    };
    for (const auto& c : cases) {
        std::string expected = std::string(" ERROR: ") + c.complaint + "; QUITTING!";
        expected.replace(expected.find('#'), 1, fixture_dir + "/" + c.file);
        EXPECT_EQ(fatal_message([&] { load(c.file); }), expected);
        EXPECT_FALSE(unit_is_open(99));
    }
}

TEST(LoadCoefficientTable, LongTextIsQuotedCut) {
    const fs::path file = fs::path(::testing::TempDir()) / "coefficient_long_token.txt";
    std::ofstream(file) << "heading\nheading\n 0.01 " << std::string(100, 'x') << " 3\n";
    EXPECT_EQ(fatal_message([&] {
                  read_coefficient_rows(file.string(), 2, test_columns, 0);
              }),
              " ERROR: line 3 of the coefficient file " + file.string() + " holds " +
                  std::string(40, 'x') + "... as value 2, which is not a number; QUITTING!");
    fs::remove(file);
}

TEST(FileInDirectory, PutsOneSeparatorBetween) {
    EXPECT_EQ(file_in_directory("coeffs", "A.TXT"), "coeffs/A.TXT");
    EXPECT_EQ(file_in_directory("coeffs/", "A.TXT"), "coeffs/A.TXT");
    EXPECT_EQ(file_in_directory("", "A.TXT"), "A.TXT");
}

TEST(LoadCoefficientTable, MissingFileNamesTheJoinedName) {
    for (const std::string& name :
         {fixture_dir + "rows_one_per_line.txt", fixture_dir + "/absent/rows_one_per_line.txt"}) {
        EXPECT_EQ(fatal_message([&] { read_coefficient_rows(name, 2, test_columns, 0); }),
                  " ******* FILE " + name + "DOES NOT EXIST ******* ");
    }
}

TEST(LoadCoefficientTable, HeadingsOnlyLoadsNoRowAndNoPeriodIsSupported) {
    const coefficient_rows<test_row> t = load("headings_only.txt");
    EXPECT_EQ(t.nper, 0);
    EXPECT_EQ(fatal_message([&] { find_period_row(t, 0.01f, "XX08"); }),
              "\nIn XX08--ERROR: Period 0.01 is not supported; quitting\n");
}

TEST(LoadCoefficientTable, ThirtyRowsFitAndThirtyOneAreRefused) {
    const coefficient_rows<test_row> t = load("rows_30.txt");
    EXPECT_EQ(t.nper, 30);
    EXPECT_EQ(t.at(30).T, 0.3f);
    EXPECT_EQ(t.at(30).b, -30.0f);

    EXPECT_EQ(fatal_message([&] { load("rows_31.txt"); }),
              " ERROR: coefficient file " + fixture_dir +
                  "/rows_31.txt holds more than 30 rows; QUITTING!");
}

TEST(LoadCoefficientTable, PgaRowMustHoldPeriodZero) {
    EXPECT_EQ(load("rows_one_per_line.txt", 2).nper, 3);
    // Row 1 is 0.01 s, row 4 is past the end of the table.
    for (const int pga_row : {1, 4}) {
        EXPECT_EQ(fatal_message([&] { load("rows_one_per_line.txt", pga_row); }),
                  " ERROR: coefficient file " + fixture_dir +
                      "/rows_one_per_line.txt has no PGA row (period 0) as row " +
                      std::to_string(pga_row) + "; QUITTING!");
    }
}

TEST(FindPeriodRow, MatchesTheSinglePrecisionPeriodExactly) {
    const coefficient_rows<test_row> t = load("rows_one_per_line.txt");
    const struct {
        float Per;
        int iper;
    } cases[] = {{0.01f, 1}, {0.0f, 2}, {-1.0f, 3}};
    for (const auto& c : cases) EXPECT_EQ(find_period_row(t, c.Per, "AS08"), c.iper);
    EXPECT_EQ(fatal_message([&] { find_period_row(t, 0.02f, "CB08"); }),
              "\nIn CB08--ERROR: Period 0.02 is not supported; quitting\n");

    // 0.0100000008 reads as the float just above 0.01f: not the same period.
    const coefficient_rows<test_row> off = load("period_off_by_one_bit.txt");
    ASSERT_EQ(off.nper, 3);
    EXPECT_EQ(fatal_message([&] { find_period_row(off, 0.01f, "BA08"); }),
              "\nIn BA08--ERROR: Period 0.01 is not supported; quitting\n");
    EXPECT_EQ(find_period_row(off, 0.0f, "BA08"), 2);
}

// The shipped tables with one line spoiled, in a scratch directory of the test's own.
class SpoiledShippedTable : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "ks_coefficients_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Copies a shipped file with its line number `line` (from 1) replaced.
    std::string spoil(const std::string& file, const int& line, const std::string& text) {
        std::ifstream in(fs::path(KESTRELSHAKE_DATA_DIR) / "coefficients" / file);
        std::ofstream out(dir_ / file);
        std::string l;
        for (int n = 1; std::getline(in, l); ++n) out << (n == line ? text : l) << '\n';
        return (dir_ / file).string();
    }

    // Copies a shipped file with the value of one column (named as in its
    // heading's last line, the column names) in one row (from 1) replaced.
    std::string spoil_value(const std::string& file, const int& headings, const std::string& column,
                            const int& row, const std::string& value) {
        std::istringstream names(shipped_line(file, headings));
        std::vector<std::string> columns;
        for (std::string name; names >> name;) columns.push_back(name);
        const auto at = std::find(columns.begin(), columns.end(), column);
        EXPECT_NE(at, columns.end()) << column << " is not a column of " << file;
        std::istringstream values(shipped_line(file, headings + row));
        std::vector<std::string> row_values;
        for (std::string v; values >> v;) row_values.push_back(v);
        row_values.at(static_cast<std::size_t>(at - columns.begin())) = value;
        std::string line;
        for (const std::string& v : row_values) line += "  " + v;
        return spoil(file, headings + row, line);
    }

    // Line number `line` of a shipped file.
    static std::string shipped_line(const std::string& file, const int& line) {
        std::ifstream in(fs::path(KESTRELSHAKE_DATA_DIR) / "coefficients" / file);
        std::string l;
        for (int n = 1; n <= line; ++n) std::getline(in, l);
        return l;
    }

    fs::path dir_;
};

TEST_F(SpoiledShippedTable, RowShortOfAValueEndsTheLoadAtItsLine) {
    // CY08 row 10 (line 15) without its last value, sig4: once joined with the
    // next line, shifting every later value.
    const std::string line = shipped_line("CY08_COEFS.TXT", 15);
    const std::string name =
        spoil("CY08_COEFS.TXT", 15, line.substr(0, line.find_last_of("0123456789.-", line.rfind(' ')) + 1));
    EXPECT_EQ(fatal_message([&] { load_cy08_table(dir_.string()); }),
              " ERROR: line 15 of the coefficient file " + name +
                  " holds 35 values where the model needs 36; QUITTING!");
}

TEST_F(SpoiledShippedTable, NanInARowIsReportedAsNotANumber) {
    // Once reported as a table without its PGA row.
    std::string line = shipped_line("AS08_COEFS.TXT", 9);
    line.replace(line.find("6.75"), 4, " nan");
    const std::string name = spoil("AS08_COEFS.TXT", 9, line);
    EXPECT_EQ(fatal_message([&] { load_as08_table(dir_.string()); }),
              " ERROR: line 9 of the coefficient file " + name +
                  " holds nan as value 2, which is not a number; QUITTING!");
}

// Every value a model's load checks, spoiled one at a time in one row: each
// check refuses its own column, so a check dropped from the load fails here.
TEST_F(SpoiledShippedTable, EachCheckedColumnIsRefusedOnItsOwn) {
    using load_table = void (*)(const std::string&);
    const load_table as08 = [](const std::string& d) { load_as08_table(d); };
    const load_table ba08 = [](const std::string& d) { load_ba08_table(d); };
    const load_table cb08 = [](const std::string& d) { load_cb08_table(d); };
    const std::string as08_sigma =
        " has an intra-event sigma (s1est, s2est, s1mea or s2mea) below slnAF = 0.3; QUITTING!";
    const std::string cb08_sigma = ": slnAF exceeds slnY of the row or of the PGA row; QUITTING!";
    struct spoiled_column {
        const char* file;
        int headings;
        load_table load;
        const char* column;
        int row;
        const char* value;
        std::string refusal;  // after " ERROR: coefficient file <name>"
    };
    const spoiled_column cases[] = {
        {"AS08_COEFS.TXT", 5, as08, "s1est", 7, "0.29", " row 7" + as08_sigma},
        {"AS08_COEFS.TXT", 5, as08, "s2est", 7, "0.29", " row 7" + as08_sigma},
        {"AS08_COEFS.TXT", 5, as08, "s1mea", 7, "0.29", " row 7" + as08_sigma},
        {"AS08_COEFS.TXT", 5, as08, "s2mea", 7, "0.29", " row 7" + as08_sigma},
        {"AS08_COEFS.TXT", 5, as08, "T", 23, "0.5", " has no PGA row (period 0) as row 23; QUITTING!"},
        {"BA08_COEFS.TXT", 4, ba08, "T", 22, "0.5", " has no PGA row (period 0) as row 22; QUITTING!"},
        {"CB08_COEFS.TXT", 5, cb08, "T", 22, "0.5", " has no PGA row (period 0) as row 22; QUITTING!"},
        {"CB08_COEFS.TXT", 5, cb08, "slnY", 7, "0.29", " row 7" + cb08_sigma},
        {"CB08_COEFS.TXT", 5, cb08, "slnAF", 7, "0.9", " row 7" + cb08_sigma},
        // The PGA row's slnY below every row's slnAF: the first row is refused.
        {"CB08_COEFS.TXT", 5, cb08, "slnY", 22, "0.29", " row 1" + cb08_sigma},
    };
    for (const spoiled_column& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.column + " row " + std::to_string(c.row));
        const std::string name = spoil_value(c.file, c.headings, c.column, c.row, c.value);
        EXPECT_EQ(fatal_message([&] { c.load(dir_.string()); }),
                  " ERROR: coefficient file " + name + c.refusal);
        fs::remove(name);
    }
}

}  // namespace
}  // namespace kestrelshake
