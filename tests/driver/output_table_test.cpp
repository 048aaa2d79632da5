// The output table: the column-title line and whole data lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
