// The output table: the column-title line and whole data lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/output_table.hpp"

namespace ks = kestrelshake;

namespace {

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
    EXPECT_EQ(line.size(), ks::len_output_line);
}

// A record whose every value is the missing mark, but for a few that show a field's form.
ks::scenario_record unset_record() {
    ks::scenario_record r;
    for (float* v : {&r.T, &r.M, &r.Fhw_in, &r.Az_in, &r.Rjb, &r.Rrup_in, &r.Zhyp_in, &r.rake,
                     &r.Dip_in, &r.W_in, &r.Ztor_in, &r.Vs30, &r.Zsed1p0_in, &r.Zsed2p5_in, &r.AS,
                     &r.Zhyp, &r.W, &r.Dip, &r.Ztor, &r.az, &r.Fhw, &r.Rx, &r.Rrup_calc,
                     &r.Rrup_scherbaum, &r.Rrup, &r.Zsed1p0_AS08, &r.Zsed1p0_CY08, &r.Zsed2p5_km,
                     &r.Y_as08, &r.Sigest_as08, &r.Sigmea_as08, &r.Tau_as08, &r.SigTest_as08,
                     &r.SigTmea_as08, &r.Y_ba08, &r.Sigma_ba08, &r.Tau_U_ba08, &r.Tau_M_ba08,
                     &r.Sig_TU_ba08, &r.Sig_TM_ba08, &r.Y_cb08, &r.Sigma_cb08, &r.Tau_cb08,
                     &r.SigmaArb_cb08, &r.SigT_cb08, &r.Y_cy08, &r.SigInfer_cy08, &r.SigMeas_cy08,
                     &r.Tau_cy08, &r.SigTinfer_cy08, &r.SigTmeas_cy08}) {
        *v = -9.99f;
    }
    return r;
}

TEST(OutputTable, DataLineOfMissingValues) {
    ks::scenario_record r = unset_record();
    r.T = 0.2f;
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
    r.T = -1.0f, r.M = 6.5f, r.Fhw_in = 1.0f, r.Az_in = 90.0f, r.az = 90.0f, r.Rjb = 10.0f;
    r.Rrup_calc = 11.25f, r.Rrup_scherbaum = 1234.56f, r.Rrup = 11.25f, r.Rx = -0.0f;
    r.Zhyp = 8.5f, r.Fhw = 1.0f, r.rake = 90.0f, r.Dip = 40.0f, r.W = 12.3f, r.Ztor = 0.0f;
    r.Vs30 = 760.0f, r.Zsed1p0_AS08 = 52.3f, r.Zsed1p0_CY08 = 41.75f, r.Zsed2p5_km = 2.5f;
    r.AS = 0.0f, r.Y_as08 = 12.5f, r.Y_ba08 = 0.0f, r.Y_cb08 = 1.0e-5f, r.Y_cy08 = 9.9996f;
    r.Sigest_as08 = 0.6f, r.SigTmeas_cy08 = 0.75f;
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
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (titles[i] == ' ' || (i + 1 < titles.size() && titles[i + 1] != ' ')) continue;
        std::string field = line.substr(start, i + 1 - start);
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
    ks::scenario_record r;
    r.T = 0.125f, r.M = 6.25f, r.Az_in = -45.5f, r.az = 44.5f, r.Rjb = 12.5f, r.Rrup_in = 13.5f;
    r.Rrup_calc = 14.5f, r.Rrup_scherbaum = 15.5f, r.Rrup = 16.5f, r.Rx = -17.5f;
    r.Zhyp_in = 8.25f, r.Zhyp = 9.75f, r.Fhw_in = -1.0f, r.Fhw = 1.0f, r.rake = 135.5f;
    r.Dip_in = 60.5f, r.Dip = 61.5f, r.W_in = 18.5f, r.W = 19.5f, r.Ztor_in = 2.5f, r.Ztor = 3.5f;
    r.Vs30 = 555.5f, r.Zsed1p0_in = 100.5f, r.Zsed1p0_AS08 = 101.5f, r.Zsed1p0_CY08 = 102.5f;
    r.Zsed2p5_in = 2000.5f, r.Zsed2p5_km = 2.125f, r.AS = 0.0f;
    r.Y_as08 = 1.5f, r.Sigest_as08 = 0.375f, r.Sigmea_as08 = 0.4375f, r.Tau_as08 = 0.5f;
    r.SigTest_as08 = 0.5625f, r.SigTmea_as08 = 0.625f;
    r.Y_ba08 = 0.03125f, r.Sigma_ba08 = 0.6875f, r.Tau_U_ba08 = 0.75f, r.Sig_TU_ba08 = 0.8125f;
    r.Tau_M_ba08 = 0.875f, r.Sig_TM_ba08 = 0.9375f;
    r.Y_cb08 = 2.5f, r.Sigma_cb08 = 1.125f, r.Tau_cb08 = 1.25f, r.SigmaArb_cb08 = 1.375f;
    r.SigT_cb08 = 1.5f;
    r.Y_cy08 = 3.5f, r.Tau_cy08 = 1.625f, r.SigInfer_cy08 = 1.75f, r.SigTinfer_cy08 = 1.875f;
    r.SigMeas_cy08 = 2.25f, r.SigTmeas_cy08 = 2.375f;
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
    std::set<std::string> distinct;
    for (const auto& [title, text] : expected) distinct.insert(text);
    ASSERT_EQ(distinct.size(), expected.size()) << "two columns of the fixture hold the same text";

    std::string titles, line;
    ks::format_title_line(titles);
    ks::format_data_line(r, 2.0f, 3.0f, line);
    ASSERT_EQ(line.size(), ks::len_output_line);
    const std::vector<std::string> title_fields = data_fields(titles, titles);
    const std::vector<std::string> fields = data_fields(titles, line);
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(title_fields[i], expected[i].first) << "column " << i + 1;
        EXPECT_EQ(fields[i], expected[i].second) << "column " << i + 1 << " " << expected[i].first;
    }
}

TEST(OutputTable, UnitFactorScalesOnlyPsaAndPgaMedians) {
    float acc = 0;
    ks::set_acc_factor(0.0f, true, acc);
    EXPECT_EQ(acc, 981.0f);
    ks::set_acc_factor(0.2f, true, acc);
    EXPECT_EQ(acc, 981.0f);
    ks::set_acc_factor(-1.0f, true, acc);
    EXPECT_EQ(acc, 1.0f);
    ks::set_acc_factor(0.0f, false, acc);
    EXPECT_EQ(acc, 1.0f);

    ks::scenario_record r = unset_record();
    r.Y_as08 = 0.5f, r.Sigest_as08 = 0.5f, r.Y_ba08 = 0.25f;
    std::string line;
    ks::format_data_line(r, 981.0f, 2.0f, line);
    EXPECT_EQ(line.substr(229, 10), " 4.905E+02");  // Y_as in cm/s/s
    EXPECT_EQ(line.substr(240, 10), " 5.000E-01");  // its standard deviation unchanged
    EXPECT_EQ(line.substr(295, 10), " 2.453E+02");  // Y_ba
    EXPECT_EQ(line.substr(306, 10), " 4.905E+02");  // Y-bamod = f_ba08 x Y_ba
}

// A model that does not apply leaves the missing mark in its median: written as
// -9.99 whatever the unit factor and the BA08 adjustment.
TEST(OutputTable, MissingMarkIsNeverScaled) {
    ks::scenario_record r = unset_record();
    r.Y_cb08 = 0.5f;
    std::string line;
    for (const float acc : {1.0f, 981.0f}) {
        for (const float f_ba08 : {1.0f, 1.0456f, 0.5f}) {
            ks::format_data_line(r, acc, f_ba08, line);
            for (const std::size_t start : {229u, 295u, 306u, 427u}) {  // Y_as, Y_ba, Y-bamod, Y_cy
                EXPECT_EQ(line.substr(start, 10), "-9.990E+00") << start << " " << acc << " " << f_ba08;
            }
            EXPECT_NE(line.substr(372, 10), "-9.990E+00");  // Y_cb, a median, is scaled
        }
    }
    ks::format_data_line(r, 981.0f, 1.0f, line);
    EXPECT_EQ(line.substr(372, 10), " 4.905E+02");
}

TEST(OutputTable, NonFiniteColumnsAreNamedAsWritten) {
    ks::scenario_record r = unset_record();
    std::string titles = "left over";
    ks::non_finite_columns(r, 981.0f, 1.0f, titles);
    EXPECT_EQ(titles, "");
    r.Rrup_calc = std::numeric_limits<float>::quiet_NaN();
    r.Tau_as08 = std::numeric_limits<float>::infinity();
    r.Y_ba08 = 1e36f;  // finite, but not in cm/s/s
    r.SigTmeas_cy08 = -std::numeric_limits<float>::infinity();
    ks::non_finite_columns(r, 1.0f, 1.0f, titles);
    EXPECT_EQ(titles, "Rrup_calc, Tau_as, SgTmeas_cy");
    ks::non_finite_columns(r, 981.0f, 1.0f, titles);
    EXPECT_EQ(titles, "Rrup_calc, Tau_as, Y_ba, Y-bamod, SgTmeas_cy");
}

TEST(OutputTable, SmallMagnitudeFactorOfBa08) {
    const struct {
        float M, Rjb;
        double f;
    } cases[] = {{5.0f, 0.0f, 1.3645831}, {4.5f, 20.0f, 0.8177050}, {5.77f, 0.0f, 1.0},
                 {7.0f, 50.0f, 1.0}};
    for (const auto& c : cases) {
        float f = 0;
        ks::set_f_ba08(c.M, c.Rjb, f);
        EXPECT_NEAR(f, c.f, 2e-6 * c.f) << c.M << " " << c.Rjb;
    }
}

}  // namespace
