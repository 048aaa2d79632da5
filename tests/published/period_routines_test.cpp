// The period-table routines under their published argument lists: special rows,
// ground-motion type, range test and bracketing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/published_routines.hpp"
#include "support/test_support.hpp"

namespace kestrelshake {
namespace {

using testing::fatal_message;

// Exercises the search routines on raw period arrays passed as pointer and length, using both the
// four library tables and small hand-made ones. Row numbers are 1-based, and a table mixes
// spectral periods with two markers, 0 for PGA and -1 for PGV, which a search for the shortest or
// longest period has to pass over. Results come back through reference arguments, so the tests
// preset those variables to values that a correct call must replace or, in one case, keep.
// Failures end in a fatal error whose whole text is compared.
struct named_table {
    const char* name;
    const float* per;
    int nper;
};

// The tests below pick tables by position, 0 to 3 for AS, BA, CB and CY, so a change of order
// would pair them with the wrong expected rows.
const named_table tables[] = {{"per_as", per_as.data(), nper_as},
                              {"per_ba", per_ba.data(), nper_ba},
                              {"per_cb", per_cb.data(), nper_cb},
                              {"per_cy", per_cy.data(), nper_cy}};

TEST(GetYType, ClassifiesPeakMotionsAndSpectralPeriods) {
    const struct {
        float per;
        // Both texts are padded with blanks to ten characters, and the padding is part of the
        // comparison.
        const char* expected;
    } cases[] = {{0.0f, "PGVorPGA  "}, {-1.0f, "PGVorPGA  "}, {0.01f, "PSA       "}};
    for (const auto& c : cases) {
        // Starts longer than ten characters, so any remainder of the old text would show.
        std::string y_type = "leftover text";
        get_y_type(c.per, y_type);
        EXPECT_EQ(y_type, c.expected) << "per = " << c.per;
    }
}

TEST(GetIndices, FindsTheSpecialRowsOfTheFourTables) {
    const struct {
        named_table table;
        // The AS and CY tables have a row for 0.04 s that the other two lack, which moves their
        // last spectral row and both marker rows down by one.
        int permin, permax, pgv, pga;
    } cases[] = {{tables[0], 1, 22, 24, 23},
                 {tables[1], 1, 21, 23, 22},
                 {tables[2], 1, 21, 23, 22},
                 {tables[3], 1, 22, 24, 23}};
    for (const auto& c : cases) {
        // 0 is no valid row number, so an output left unset can't pass.
        int permin = 0, permax = 0, pgv = 0, pga = 0;
        get_indices(c.table.per, c.table.nper, permin, permax, pgv, pga);
        EXPECT_EQ(permin, c.permin) << c.table.name;
        EXPECT_EQ(permax, c.permax) << c.table.name;
        EXPECT_EQ(pgv, c.pgv) << c.table.name;
        EXPECT_EQ(pga, c.pga) << c.table.name;
    }
}

TEST(GetIndices, FirstOfEqualPeriodsWinsAndNoPositivePeriodKeepsTheCallersRow) {
    // Counting from 1, the shortest positive period 0.1 is first at row 2, the longest 2.0 at row
    // 4, PGA at row 6 and PGV at row 7. The markers are smaller than 0.1 but aren't taken as the
    // minimum.
    const std::vector<float> repeated{0.5f, 0.1f, 0.1f, 2.0f, 2.0f, 0.0f, -1.0f, 0.0f, -1.0f};
    int permin = 0, permax = 0, pgv = 0, pga = 0;
    get_indices(repeated.data(), static_cast<int>(repeated.size()), permin, permax, pgv, pga);
    EXPECT_EQ(permin, 2);
    EXPECT_EQ(permax, 4);
    EXPECT_EQ(pgv, 7);
    EXPECT_EQ(pga, 6);

    const std::vector<float> peaks_only{0.0f, -1.0f};
    // An arbitrary value that must survive the call, as no positive period replaces it. By
    // contrast permax enters as 4 from the call above and comes out as 1.
    permin = 17;
    get_indices(peaks_only.data(), 2, permin, permax, pgv, pga);
    EXPECT_EQ(permin, 17);
    EXPECT_EQ(permax, 1);
}

TEST(GetIndices, TableWithoutPgvOrPgaEndsTheRun) {
    const struct {
        std::vector<float> per;
        const char* message;
    } cases[] = {
        {{0.01f, 0.1f, 1.0f, 0.0f}, " ERROR; coefficients for pgv not found; QUIT"},
        {{0.01f, 0.1f, 1.0f, -1.0f}, " ERROR; coefficients for pga not found; QUIT"},
        // The PGV test comes first.
        {{0.01f, 0.1f, 1.0f}, " ERROR; coefficients for pgv not found; QUIT"},
    };
    for (const auto& c : cases) {
        int permin = 0, permax = 0, pgv = 0, pga = 0;
        EXPECT_EQ(fatal_message([&] {
                      get_indices(c.per.data(), static_cast<int>(c.per.size()), permin, permax,
                                  pgv, pga);
                  }),
                  c.message);
    }
}

TEST(GetPeriodInterval, BracketsASpectralPeriod) {
    // A period equal to a row becomes the lower end of its interval, so 0.2 gives 0.2 to 0.25. The
    // last row has nothing above it, so 10 is the upper end of 7.5 to 10.
    const struct {
        named_table table;
        float per, per1, per2;
    } cases[] = {
        {tables[0], 0.01f, 0.01f, 0.02f},  {tables[1], 0.01f, 0.01f, 0.02f},
        {tables[0], 0.2f, 0.2f, 0.25f},    {tables[2], 0.2f, 0.2f, 0.25f},
        {tables[0], 0.04f, 0.04f, 0.05f},  {tables[3], 0.04f, 0.04f, 0.05f},
        {tables[1], 0.04f, 0.03f, 0.05f},  {tables[2], 0.04f, 0.03f, 0.05f},
        {tables[0], 8.0f, 7.5f, 10.0f},    {tables[1], 8.0f, 7.5f, 10.0f},
        {tables[2], 8.0f, 7.5f, 10.0f},    {tables[3], 8.0f, 7.5f, 10.0f},
        {tables[0], 10.0f, 7.5f, 10.0f},   {tables[1], 10.0f, 7.5f, 10.0f},
        {tables[0], 0.0749f, 0.05f, 0.075f},
    };
    for (const auto& c : cases) {
        float per1 = 0.0f, per2 = 0.0f;
        get_period_interval(c.per, c.table.per, c.table.nper, per1, per2);
        // Exact comparison works because the bounds are table values, not computed ones.
        EXPECT_EQ(per1, c.per1) << c.table.name << " per = " << c.per;
        EXPECT_EQ(per2, c.per2) << c.table.name << " per = " << c.per;
    }
}

TEST(GetPeriodInterval, PeriodThatCannotBeBracketedEndsTheRun) {
    // No ascending pair of neighbours encloses 0.4: the only rising step is 0.1 to 0.3.
    const std::vector<float> out_of_order{0.5f, 0.1f, 0.3f, 0.0f, -1.0f};
    float per1 = 0.0f, per2 = 0.0f;
    EXPECT_EQ(fatal_message([&] { get_period_interval(0.4f, out_of_order.data(), 5, per1, per2); }),
              " ERROR: could not find per = 0.4 in per_gmpe table\n"
              " per_gmpe \n 0.5\n 0.1\n 0.3\n 0\n -1\n QUITTING!!!");
}

TEST(TrapPerOutsideRange, AcceptsTheTabulatedRangeAndThePeakMotions) {
    // 0 and -1 lie below the shortest period of 0.01 s but must pass, since they stand for peak
    // motions.
    for (const float per : {0.01f, 0.04f, 5.0f, 10.0f, 0.0f, -1.0f}) {
        EXPECT_NO_THROW(trap_per_outside_range(per, per_as.data(), nper_as, 1, 22)) << per;
    }
}

TEST(TrapPerOutsideRange, PeriodOutsideTheTableEndsTheRunListingTheTable) {
    // The BA table in full: 21 spectral periods without 0.04, then the two markers.
    const std::string listing =
        " per_gmpe \n 0.01\n 0.02\n 0.03\n 0.05\n 0.075\n 0.1\n 0.15\n 0.2\n 0.25\n 0.3\n 0.4\n"
        " 0.5\n 0.75\n 1\n 1.5\n 2\n 3\n 4\n 5\n 7.5\n 10\n 0\n -1\n QUITTING!!!";
    const struct {
        // One period just below the first row and one just above row 21, the last spectral row.
        float per;
        const char* text;
    } cases[] = {{0.009f, "0.009"}, {10.5f, "10.5"}};
    for (const auto& c : cases) {
        EXPECT_EQ(fatal_message([&] { trap_per_outside_range(c.per, per_ba.data(), nper_ba, 1, 21); }),
                  std::string(" ERROR: per = ") + c.text +
                      " is outside the tabulated range in per_gmpe table\n" + listing);
    }
}

}  // namespace
}  // namespace kestrelshake
