// The output table: the column-title line and whole data lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/output_table.hpp"
#include "kestrelshake/models.hpp"

namespace ks = kestrelshake;

namespace {

// Records are filled by hand and passed to the formatting functions, so no model is evaluated and
// each expected text follows from the values set. Most tests start from unset_record, which holds
// -9.99 in its slots, and change only what they examine. The title line and the data line share
// one fixed layout of 52 columns in 492 characters, which lets the tests pick a column by its
// offset or cut the data line at the ends of the titles. The two factors passed along are the
// acceleration unit and the BA08 adjustment, in that order.
TEST(OutputTable, TitleLine) {
    const std::string expected =
        "          T    M   Az_in Az_use   Rjb Rrup_in Rrup_calc Rrup_scherbaum Rrup_use Rx_calc"
        " Zhyp_in Zhyp_use Fhw_in Fhw   rake Dip_in Dip_use   W_in W_use Ztor_in Ztor_use   Vs30"
        " Zsd1p0_in Zsd1p0_AS Zsd1p0_CY Zsd2p5_in Zsd2p5(km) AS       Y_as Sigestv_as Sigmeav_as"
        "     Tau_as SigTest_as SigTmea_as       Y_ba    Y-bamod   Sigma_ba   Tau_U_ba  Sig_TU_ba"
        "   Tau_M_ba  Sig_TM_ba       Y_cb   Sigma_cb     Tau_cb Sig_Arb_cb    SigT_cb       Y_cy"
        "     Tau_cy SigInfr_cy SgTinfr_cy SigMeas_cy SgTmeas_cy";
    std::string line;
    ks::format_title_line(line);
    EXPECT_EQ(line, expected);
    // The length is a constant that data lines must meet too, so a column made wider in one place
    // only is noticed.
    EXPECT_EQ(line.size(), ks::len_output_line);
}

// A record whose every value is the missing mark, but for a few that show a field's form.
ks::scenario_record unset_record() {
    ks::scenario_record r;
    // The loop goes over the addresses of the slots, so a float added to the record has to be
    // listed here before the tests below can count on its being the missing mark.
    for (float* v : {&r.in.T, &r.in.M, &r.in.Fhw_in, &r.derived.Az_in, &r.in.Rjb, &r.in.Rrup_in, &r.in.Zhyp_in, &r.in.rake,
                     &r.in.Dip_in, &r.in.W_in, &r.in.Ztor_in, &r.in.Vs30, &r.in.Zsed1p0_in, &r.in.Zsed2p5_in, &r.in.AS,
                     &r.derived.Zhyp, &r.derived.W, &r.derived.Dip, &r.derived.Ztor, &r.derived.Az_use, &r.derived.Fhw, &r.derived.Rx, &r.derived.Rrup_calc,
                     &r.derived.Rrup_scherbaum, &r.derived.Rrup, &r.derived.Zsed1p0_AS08, &r.derived.Zsed1p0_CY08, &r.derived.Zsed2p5_km,
                     &r.motion.as08.Y, &r.motion.as08.Sigest, &r.motion.as08.Sigmea, &r.motion.as08.Tau, &r.motion.as08.SigTest,
                     &r.motion.as08.SigTmea, &r.motion.ba08.Y, &r.motion.ba08.Sigma, &r.motion.ba08.Tau_U, &r.motion.ba08.Tau_M,
                     &r.motion.ba08.Sig_TU, &r.motion.ba08.Sig_TM, &r.motion.cb08.Y, &r.motion.cb08.Sigma, &r.motion.cb08.Tau,
                     &r.motion.cb08.SigArb, &r.motion.cb08.SigT, &r.motion.cy08.Y, &r.motion.cy08.SigInfer, &r.motion.cy08.SigMeas,
                     &r.motion.cy08.Tau, &r.motion.cy08.SigTinfer, &r.motion.cy08.SigTmeas}) {
        *v = -9.99f;
    }
    return r;
}

// One mark takes several forms, depending on the field. With one decimal -9.99 becomes -10.0, with
// two it stays -9.99, and the whole-number sides cut it to -9 instead of rounding. Where the text
// does not fit, stars fill the field: M has room for 4 characters but needs 5, and AS has room for
// one.
TEST(OutputTable, DataLineOfMissingValues) {
    ks::scenario_record r = unset_record();
    r.in.T = 0.2f;
    std::string line;
    ks::format_data_line(r, 1.0f, 1.0f, line);
    const std::string expected =
        "  2.000E-01 ****   -10.0  -10.0 -10.0   -10.0     -10.0          -10.0    -10.0   -10.0   "
        "-9.99    -9.99     -9  -9  -10.0  -10.0    ****  -10.0 -10.0   -10.0     ****  -10.0     -"
        "10.0     -10.0     -10.0     -10.0     -9.990  * -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+"
        "00 -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00"
        " -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00 -"
        "9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00";
    EXPECT_EQ(line, expected);
    EXPECT_EQ(line.size(), ks::len_output_line);
}

TEST(OutputTable, DataLineOfAnEvaluatedRecord) {
    ks::scenario_record r = unset_record();
    // The values are picked for their edge cases. 11.25 is exactly halfway and goes up to 11.3,
    // not to the even 11.2; a distance of -0.0 loses its sign; 9.9996 rounds over into the next
    // power of ten, 1.000E+01; and a median of 0 is written as a value, both plain and adjusted.
    r.in.T = -1.0f, r.in.M = 6.5f, r.in.Fhw_in = 1.0f, r.derived.Az_in = 90.0f, r.derived.Az_use = 90.0f, r.in.Rjb = 10.0f;
    r.derived.Rrup_calc = 11.25f, r.derived.Rrup_scherbaum = 1234.56f, r.derived.Rrup = 11.25f, r.derived.Rx = -0.0f;
    r.derived.Zhyp = 8.5f, r.derived.Fhw = 1.0f, r.in.rake = 90.0f, r.derived.Dip = 40.0f, r.derived.W = 12.3f, r.derived.Ztor = 0.0f;
    r.in.Vs30 = 760.0f, r.derived.Zsed1p0_AS08 = 52.3f, r.derived.Zsed1p0_CY08 = 41.75f, r.derived.Zsed2p5_km = 2.5f;
    r.in.AS = 0.0f, r.motion.as08.Y = 12.5f, r.motion.ba08.Y = 0.0f, r.motion.cb08.Y = 1.0e-5f, r.motion.cy08.Y = 9.9996f;
    r.motion.as08.Sigest = 0.6f, r.motion.cy08.SigTmeas = 0.75f;
    std::string line;
    ks::format_data_line(r, 1.0f, 1.0f, line);
    const std::string expected =
        " -1.000E+00 6.50    90.0   90.0  10.0   -10.0      11.3         1234.6     11.3     0.0   "
        "-9.99     8.50      1   1   90.0  -10.0    40.0  -10.0  12.3   -10.0      0.0  760.0     -"
        "10.0      52.3      41.8     -10.0      2.500  0  1.250E+01  6.000E-01 -9.990E+00 -9.990E+"
        "00 -9.990E+00 -9.990E+00  0.000E+00  0.000E+00 -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00"
        " -9.990E+00  1.000E-05 -9.990E+00 -9.990E+00 -9.990E+00 -9.990E+00  1.000E+01 -9.990E+00 -"
        "9.990E+00 -9.990E+00 -9.990E+00  7.500E-01";
    EXPECT_EQ(line, expected);
}

// The fields of a data line, cut where the title line's titles end: every
// title stands right-aligned over its field.
std::vector<std::string> data_fields(const std::string& titles, const std::string& line) {
    // Cutting by the titles keeps column widths out of the tests. It works because no title has a
    // space inside it; such a title would be taken for two columns.
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // Go on unless i is the last character of a title, which is a non-blank followed by a
        // blank or by the end of the line. T ends at index 10, so the first field is characters 0
        // to 10 and the next begins at 11.
        if (titles[i] == ' ' || (i + 1 < titles.size() && titles[i + 1] != ' ')) continue;
        std::string field = line.substr(start, i + 1 - start);
        // Only the padding on the left is removed. A field of blanks alone becomes an empty
        // string, since erase then takes everything.
        field.erase(0, field.find_first_not_of(' '));
        fields.push_back(field);
        start = i + 1;
    }
    return fields;
}

// Every column holds a value no other column holds (medians scaled by the unit
// factor 2 and Y-bamod by 2 x 3), so a column that shows another slot of the
// record, or a factor on the wrong column, fails.
TEST(OutputTable, EachColumnShowsItsOwnSlot) {
    // The numbers are short binary fractions that their fields print without rounding, such as
    // 0.4375 as 4.375E-01, so each expected text stands for exactly one slot. The side and AS
    // columns show whole numbers, which leaves -1, 1 and 0 for them.
    ks::scenario_record r;
    r.in.T = 0.125f, r.in.M = 6.25f, r.derived.Az_in = -45.5f, r.derived.Az_use = 44.5f, r.in.Rjb = 12.5f, r.in.Rrup_in = 13.5f;
    r.derived.Rrup_calc = 14.5f, r.derived.Rrup_scherbaum = 15.5f, r.derived.Rrup = 16.5f, r.derived.Rx = -17.5f;
    r.in.Zhyp_in = 8.25f, r.derived.Zhyp = 9.75f, r.in.Fhw_in = -1.0f, r.derived.Fhw = 1.0f, r.in.rake = 135.5f;
    r.in.Dip_in = 60.5f, r.derived.Dip = 61.5f, r.in.W_in = 18.5f, r.derived.W = 19.5f, r.in.Ztor_in = 2.5f, r.derived.Ztor = 3.5f;
    r.in.Vs30 = 555.5f, r.in.Zsed1p0_in = 100.5f, r.derived.Zsed1p0_AS08 = 101.5f, r.derived.Zsed1p0_CY08 = 102.5f;
    r.in.Zsed2p5_in = 2000.5f, r.derived.Zsed2p5_km = 2.125f, r.in.AS = 0.0f;
    r.motion.as08.Y = 1.5f, r.motion.as08.Sigest = 0.375f, r.motion.as08.Sigmea = 0.4375f, r.motion.as08.Tau = 0.5f;
    r.motion.as08.SigTest = 0.5625f, r.motion.as08.SigTmea = 0.625f;
    r.motion.ba08.Y = 0.03125f, r.motion.ba08.Sigma = 0.6875f, r.motion.ba08.Tau_U = 0.75f, r.motion.ba08.Sig_TU = 0.8125f;
    r.motion.ba08.Tau_M = 0.875f, r.motion.ba08.Sig_TM = 0.9375f;
    r.motion.cb08.Y = 2.5f, r.motion.cb08.Sigma = 1.125f, r.motion.cb08.Tau = 1.25f, r.motion.cb08.SigArb = 1.375f;
    r.motion.cb08.SigT = 1.5f;
    r.motion.cy08.Y = 3.5f, r.motion.cy08.Tau = 1.625f, r.motion.cy08.SigInfer = 1.75f, r.motion.cy08.SigTinfer = 1.875f;
    r.motion.cy08.SigMeas = 2.25f, r.motion.cy08.SigTmeas = 2.375f;
    const std::vector<std::pair<std::string, std::string>> expected{
        {"T", "1.250E-01"},       {"M", "6.25"},            {"Az_in", "-45.5"},
        {"Az_use", "44.5"},       {"Rjb", "12.5"},          {"Rrup_in", "13.5"},
        {"Rrup_calc", "14.5"},    {"Rrup_scherbaum", "15.5"}, {"Rrup_use", "16.5"},
        {"Rx_calc", "-17.5"},     {"Zhyp_in", "8.25"},      {"Zhyp_use", "9.75"},
        {"Fhw_in", "-1"},         {"Fhw", "1"},             {"rake", "135.5"},
        {"Dip_in", "60.5"},       {"Dip_use", "61.5"},      {"W_in", "18.5"},
        {"W_use", "19.5"},        {"Ztor_in", "2.5"},       {"Ztor_use", "3.5"},
        {"Vs30", "555.5"},        {"Zsd1p0_in", "100.5"},   {"Zsd1p0_AS", "101.5"},
        {"Zsd1p0_CY", "102.5"},   {"Zsd2p5_in", "2000.5"},  {"Zsd2p5(km)", "2.125"},
        {"AS", "0"},              {"Y_as", "3.000E+00"},    {"Sigestv_as", "3.750E-01"},
        {"Sigmeav_as", "4.375E-01"}, {"Tau_as", "5.000E-01"}, {"SigTest_as", "5.625E-01"},
        {"SigTmea_as", "6.250E-01"}, {"Y_ba", "6.250E-02"},   {"Y-bamod", "1.875E-01"},
        {"Sigma_ba", "6.875E-01"}, {"Tau_U_ba", "7.500E-01"}, {"Sig_TU_ba", "8.125E-01"},
        {"Tau_M_ba", "8.750E-01"}, {"Sig_TM_ba", "9.375E-01"}, {"Y_cb", "5.000E+00"},
        {"Sigma_cb", "1.125E+00"}, {"Tau_cb", "1.250E+00"},   {"Sig_Arb_cb", "1.375E+00"},
        {"SigT_cb", "1.500E+00"},  {"Y_cy", "7.000E+00"},     {"Tau_cy", "1.625E+00"},
        {"SigInfr_cy", "1.750E+00"}, {"SgTinfr_cy", "1.875E+00"}, {"SigMeas_cy", "2.250E+00"},
        {"SgTmeas_cy", "2.375E+00"}};
    // Checks the fixture itself: if two columns printed the same text, exchanging their slots
    // would go unnoticed. A value added to the record above must therefore differ from the others
    // as printed, after scaling.
    std::set<std::string> distinct;
    for (const auto& [title, text] : expected) distinct.insert(text);
    ASSERT_EQ(distinct.size(), expected.size()) << "two columns of the fixture hold the same text";

    std::string titles, line;
    ks::format_title_line(titles);
    // With the factors 2 and 3, Y_ba of 0.03125 is shown as 0.0625 and Y-bamod as 0.1875. The
    // other medians are doubled only, and the standard deviations stay as they are.
    ks::format_data_line(r, 2.0f, 3.0f, line);
    // Stop on a wrong length: data_fields cuts this line at offsets taken from the titles, and in
    // a shorter line they could lie beyond its end.
    ASSERT_EQ(line.size(), ks::len_output_line);
    // Cutting the title line by itself gives the titles, so both lists have the same number of
    // entries and the one size check below covers both.
    const std::vector<std::string> title_fields = data_fields(titles, titles);
    const std::vector<std::string> fields = data_fields(titles, line);
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(title_fields[i], expected[i].first) << "column " << i + 1;
        EXPECT_EQ(fields[i], expected[i].second) << "column " << i + 1 << " " << expected[i].first;
    }
}

// The factor depends on the period and on whether cm/s/s are asked for: 981 for periods of 0 and
// above, and 1 for T = -1, which is not an acceleration, or when the units are not asked for.
TEST(OutputTable, UnitFactorScalesOnlyPsaAndPgaMedians) {
    EXPECT_EQ(ks::acc_factor_of(0.0f, true), 981.0f);
    EXPECT_EQ(ks::acc_factor_of(0.2f, true), 981.0f);
    EXPECT_EQ(ks::acc_factor_of(-1.0f, true), 1.0f);
    EXPECT_EQ(ks::acc_factor_of(0.0f, false), 1.0f);

    ks::scenario_record r = unset_record();
    r.motion.as08.Y = 0.5f, r.motion.as08.Sigest = 0.5f, r.motion.ba08.Y = 0.25f;
    std::string line;
    // The adjustment of 2 goes on top of the unit factor: 0.25 x 981 = 245.25 is written as
    // 2.453E+02, the half rounded up, and twice that is 490.5. The offsets start at the first
    // character of a field of 10, behind the blank that separates it from its neighbour.
    ks::format_data_line(r, 981.0f, 2.0f, line);
    EXPECT_EQ(line.substr(229, 10), " 4.905E+02");  // Y_as in cm/s/s
    EXPECT_EQ(line.substr(240, 10), " 5.000E-01");  // its standard deviation unchanged
    EXPECT_EQ(line.substr(295, 10), " 2.453E+02");  // Y_ba
    EXPECT_EQ(line.substr(306, 10), " 4.905E+02");  // Y-bamod = f_ba08 x Y_ba
}

// A model that does not apply leaves the missing mark in its median: written as
// -9.99 whatever the unit factor and the BA08 adjustment.
TEST(OutputTable, MissingMarkIsNeverScaled) {
    // Only Y_cb gets a value, so each line holds medians that must be scaled beside medians that
    // must not. Multiplied by 981 the mark would read -9.800E+03, which no longer says that a
    // value is missing.
    ks::scenario_record r = unset_record();
    r.motion.cb08.Y = 0.5f;
    std::string line;
    for (const float acc : {1.0f, 981.0f}) {
        for (const float f_ba08 : {1.0f, 1.0456f, 0.5f}) {
            ks::format_data_line(r, acc, f_ba08, line);
            // Y-bamod is in the list because it is computed from Y_ba: when Y_ba is missing, the
            // mark has to pass through both factors unchanged.
            for (const std::size_t start : {229u, 295u, 306u, 427u}) {  // Y_as, Y_ba, Y-bamod, Y_cy
                EXPECT_EQ(line.substr(start, 10), "-9.990E+00") << start << " " << acc << " " << f_ba08;
            }
            EXPECT_NE(line.substr(372, 10), "-9.990E+00");  // Y_cb, a median, is scaled
        }
    }
    // The loop shows only that Y_cb is not the mark; here its value is pinned down, 0.5 x 981 =
    // 490.5.
    ks::format_data_line(r, 981.0f, 1.0f, line);
    EXPECT_EQ(line.substr(372, 10), " 4.905E+02");
}

TEST(OutputTable, NonFiniteColumnsAreNamedAsWritten) {
    ks::scenario_record r = unset_record();
    // The string starts with text in it to show that the function replaces what the caller passes
    // and does not append. The missing mark is an ordinary finite number, so a record full of
    // marks names no column.
    std::string titles = "left over";
    ks::non_finite_columns(r, 981.0f, 1.0f, titles);
    EXPECT_EQ(titles, "");
    r.derived.Rrup_calc = std::numeric_limits<float>::quiet_NaN();
    r.motion.as08.Tau = std::numeric_limits<float>::infinity();
    // 1e36 times 981 is 9.81e38, beyond the largest float of about 3.4e38. The function must
    // therefore judge the scaled value that is written, not the slot in the record.
    r.motion.ba08.Y = 1e36f;  // finite, but not in cm/s/s
    r.motion.cy08.SigTmeas = -std::numeric_limits<float>::infinity();
    ks::non_finite_columns(r, 1.0f, 1.0f, titles);
    EXPECT_EQ(titles, "Rrup_calc, Tau_as, SgTmeas_cy");
    // The same record with the larger factor gains both BA08 medians, since the adjusted one is
    // made from the overflowing one. The names follow the order of the columns, not the order in
    // which the slots were set, and infinity counts with either sign.
    ks::non_finite_columns(r, 981.0f, 1.0f, titles);
    EXPECT_EQ(titles, "Rrup_calc, Tau_as, Y_ba, Y-bamod, SgTmeas_cy");
}

// The data line says whether a column is not finite, as non_finite_columns
// names them: also a value that only its scaling takes beyond a float.
TEST(OutputTable, DataLineTellsOfANonFiniteValue) {
    // The return value is true when all columns are finite. It lets a caller ask for the names
    // only when there is something to name.
    ks::scenario_record r = unset_record();
    std::string line;
    EXPECT_TRUE(ks::format_data_line(r, 981.0f, 1.0f, line));
    r.motion.ba08.Y = 1e36f;
    EXPECT_TRUE(ks::format_data_line(r, 1.0f, 1.0f, line));
    EXPECT_FALSE(ks::format_data_line(r, 981.0f, 1.0f, line));
    // The record is reset first, so that the NaN in the last column is the only cause of the
    // result; a check that ended before that column would return true.
    r = unset_record();
    r.motion.cy08.SigTmeas = std::numeric_limits<float>::quiet_NaN();  // the last column
    EXPECT_FALSE(ks::format_data_line(r, 1.0f, 1.0f, line));
}

// The cases cover the factor above 1 for a small event at distance 0, below 1 for a smaller one at
// 20 km, and exactly 1 from about magnitude 5.77 up, where the adjustment changes nothing.
TEST(OutputTable, SmallMagnitudeFactorOfBa08) {
    const struct {
        float M, Rjb;
        double f;
    } cases[] = {{5.0f, 0.0f, 1.3645831}, {4.5f, 20.0f, 0.8177050}, {5.77f, 0.0f, 1.0},
                 {7.0f, 50.0f, 1.0}};
    for (const auto& c : cases) {
        const float f = ks::ba08_small_magnitude_factor(c.M, c.Rjb);
        // The tolerance is relative, 2e-6 of the expected factor, which leaves room for a handful
        // of rounding steps in single precision but not for a different coefficient in the visible
        // digits.
        EXPECT_NEAR(f, c.f, 2e-6 * c.f) << c.M << " " << c.Rjb;
    }
}

}  // namespace
