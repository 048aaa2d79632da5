// Reading a coefficient table (heading lines, one free-format row a line, at
// most 30 rows) and the exact-match lookup of a tabulated period.
#include <gtest/gtest.h>

#include <stdlib.h>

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
using testing::directory_setting;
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

TEST(CoefficientFileName, DirectorySettingIsTrimmedAndJoinedStraightOn) {
    std::string path = directory_setting(" \t  " + fixture_dir + "/\t  ");
    EXPECT_EQ(coefficient_file_name(path, "rows_one_per_line.txt"),
              fixture_dir + "/rows_one_per_line.txt");
    // Trimmed in place, as the control file's setting is.
    EXPECT_EQ(path, directory_setting(fixture_dir + "/"));
    std::string without_separator = directory_setting(fixture_dir);
    EXPECT_EQ(coefficient_file_name(without_separator, "A.TXT"), fixture_dir + "A.TXT");
}

TEST(FileInDirectory, PutsOneSeparatorBetween) {
    EXPECT_EQ(file_in_directory("coeffs", "A.TXT"), "coeffs/A.TXT");
    EXPECT_EQ(file_in_directory("coeffs/", "A.TXT"), "coeffs/A.TXT");
    EXPECT_EQ(file_in_directory("", "A.TXT"), "A.TXT");
}

TEST(LoadCoefficientTable, MissingFileNamesTheJoinedName) {
    for (const std::string& setting :
         {fixture_dir, "  " + fixture_dir + "/absent/"}) {
        std::string path = directory_setting(setting);
        const std::string name = coefficient_file_name(path, "rows_one_per_line.txt");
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

}  // namespace
}  // namespace kestrelshake
