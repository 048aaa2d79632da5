// Reading a coefficient table (heading lines, free-format rows, at most 30 of
// them) and the exact-match lookup of a tabulated period.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "models/coefficient_table.hpp"
#include "text/text.hpp"
#include "support/test_support.hpp"

namespace kestrelshake {
namespace {

using testing::directory_setting;
using testing::fatal_message;

const std::string fixture_dir = KESTRELSHAKE_TEST_DATA_DIR "/models/coefficient_table";

// A test table of three columns (T, a, b) after two heading lines.
struct three_column_table {
    coefficient_column T{}, a{}, b{};
    std::array<coefficient_column*, 3> columns{&T, &a, &b};
    int nper = -1;

    void load(std::string path, const std::string& file_name, const int& pga_row = 0) {
        load_coefficient_table(path, file_name, 2, columns, nper, pga_row);
    }
};

TEST(LoadCoefficientTable, FreeFormatLayoutsLoadAsOneRowALine) {
    const char* files[] = {"rows_one_per_line.txt", "rows_split.txt", "rows_blank_lines.txt",
                           "rows_trailing_comment.txt", "rows_short_last.txt",
                           "rows_text_ends_table.txt"};
    for (const char* file : files) {
        three_column_table t;
        std::ostringstream out;
        {
            console_binding bind(out);
            t.load(directory_setting(fixture_dir + "/"), file);
        }
        SCOPED_TRACE(file);
        ASSERT_EQ(t.nper, 3);
        EXPECT_EQ(t.T[0], 0.01f);
        EXPECT_EQ(t.a[0], 1.5f);
        EXPECT_EQ(t.b[0], -2.25f);
        EXPECT_EQ(t.T[1], 0.0f);
        EXPECT_EQ(t.a[1], 0.25f);
        EXPECT_EQ(t.b[1], 3.0f);
        EXPECT_EQ(t.T[2], -1.0f);
        EXPECT_EQ(t.a[2], 4.0f);
        EXPECT_EQ(t.b[2], 50.0f);
        // A short or unreadable last row ends the table without a word.
        EXPECT_EQ(out.str(), "");
    }
}

TEST(LoadCoefficientTable, DirectorySettingIsTrimmedOfBlanksAndTabs) {
    std::string path = directory_setting(" \t  " + fixture_dir + "/\t  ");
    three_column_table t;
    int pga_row = 0;
    load_coefficient_table(path, "rows_one_per_line.txt", 2, t.columns, t.nper, pga_row);
    EXPECT_EQ(t.nper, 3);
    EXPECT_EQ(path, directory_setting(fixture_dir + "/"));
}

TEST(LoadCoefficientTable, MissingFileNamesTheJoinedName) {
    const struct {
        std::string setting, joined;
    } cases[] = {
        // Without a trailing separator the file name runs straight on.
        {fixture_dir, fixture_dir + "rows_one_per_line.txt"},
        {"  " + fixture_dir + "/absent/", fixture_dir + "/absent/rows_one_per_line.txt"},
    };
    for (const auto& c : cases) {
        three_column_table t;
        EXPECT_EQ(
            fatal_message([&] { t.load(directory_setting(c.setting), "rows_one_per_line.txt"); }),
            " ******* FILE " + c.joined + "DOES NOT EXIST ******* ");
    }
}

TEST(LoadCoefficientTable, HeadingsOnlyLoadsNoRowAndNoPeriodIsSupported) {
    three_column_table t;
    t.load(directory_setting(fixture_dir + "/"), "headings_only.txt");
    EXPECT_EQ(t.nper, 0);
    EXPECT_EQ(fatal_message([&] { find_period_row(t.T, t.nper, 0.01f, "XX08"); }),
              "\nIn XX08--ERROR: Period 0.01 is not supported; quitting\n");
}

TEST(LoadCoefficientTable, ThirtyRowsFitAndThirtyOneAreRefused) {
    three_column_table t;
    t.load(directory_setting(fixture_dir + "/"), "rows_30.txt");
    EXPECT_EQ(t.nper, 30);
    EXPECT_EQ(t.T[29], 0.3f);
    EXPECT_EQ(t.b[29], -30.0f);

    three_column_table too_long;
    const std::string message = fatal_message(
        [&] { too_long.load(directory_setting(fixture_dir + "/"), "rows_31.txt"); });
    EXPECT_NE(message.find(fixture_dir + "/rows_31.txt"), std::string::npos) << message;
}

TEST(LoadCoefficientTable, PgaRowMustHoldPeriodZero) {
    three_column_table t;
    t.load(directory_setting(fixture_dir + "/"), "rows_one_per_line.txt", 2);
    EXPECT_EQ(t.nper, 3);
    // Row 1 is 0.01 s, row 4 is past the end of the table.
    for (const int pga_row : {1, 4}) {
        three_column_table refused;
        const std::string message = fatal_message([&] {
            refused.load(directory_setting(fixture_dir + "/"), "rows_one_per_line.txt", pga_row);
        });
        EXPECT_NE(message.find(fixture_dir + "/rows_one_per_line.txt"), std::string::npos)
            << "pga_row " << pga_row << ": " << message;
    }
}

TEST(FindPeriodRow, MatchesTheSinglePrecisionPeriodExactly) {
    three_column_table t;
    t.load(directory_setting(fixture_dir + "/"), "rows_one_per_line.txt");
    const struct {
        float Per;
        int iper;
    } cases[] = {{0.01f, 1}, {0.0f, 2}, {-1.0f, 3}};
    for (const auto& c : cases) EXPECT_EQ(find_period_row(t.T, t.nper, c.Per, "AS08"), c.iper);
    EXPECT_EQ(fatal_message([&] { find_period_row(t.T, t.nper, 0.02f, "CB08"); }),
              "\nIn CB08--ERROR: Period 0.02 is not supported; quitting\n");

    // 0.0100000008 reads as the float just above 0.01f: not the same period.
    three_column_table off;
    off.load(directory_setting(fixture_dir + "/"), "period_off_by_one_bit.txt");
    ASSERT_EQ(off.nper, 3);
    EXPECT_EQ(fatal_message([&] { find_period_row(off.T, off.nper, 0.01f, "BA08"); }),
              "\nIn BA08--ERROR: Period 0.01 is not supported; quitting\n");
    EXPECT_EQ(find_period_row(off.T, off.nper, 0.0f, "BA08"), 2);
}

}  // namespace
}  // namespace kestrelshake
