// The record path's call of the four models: every result slot of
// evaluate_record against a direct call of the model routine with the
// record's own inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kestrelshake/models.hpp"
#include "record/record.hpp"
#include "support/test_support.hpp"

namespace kestrelshake {
namespace {

// A record as assign_record leaves it, with a value of its own in every slot a
// model reads. The style-of-faulting flags are weights of linear terms in each
// model, so distinct fractions show any flag given to the wrong argument or
// taken from another model's pair.
scenario_record distinct_record(const float& T) {
    scenario_record r;
    r.T = T, r.M = 6.5f, r.AS = 0.0f, r.Dip = 50.0f, r.W = 14.0f, r.Ztor = 2.0f, r.Vs30 = 450.0f;
    r.Rrup = 12.0f, r.Rjb = 10.0f, r.Rx = 8.0f, r.Fhw = 1.0f;
    r.Zsed1p0_AS08 = 150.0f, r.Zsed1p0_CY08 = 250.0f, r.Zsed2p5_km = 1.75f;
    r.Frv_as08 = 0.125f, r.Fnm_as08 = 0.875f;
    r.U = 0.1f, r.SS = 0.2f, r.NS = 0.3f, r.RS = 0.4f;
    r.Frv_cb08 = 0.25f, r.Fnm_cb08 = 0.75f;
    r.Frv_cy08 = 0.375f, r.Fnm_cy08 = 0.625f;
    r.absrake_gt_180 = false;
    return r;
}

class EvaluateRecord : public ::testing::TestWithParam<float> {
protected:
    static void SetUpTestSuite() {
        std::string path = testing::directory_setting(KESTRELSHAKE_DATA_DIR "/coefficients/");
        set_up_models(path, rows_);
    }
    static model_period_rows rows_;
};
model_period_rows EvaluateRecord::rows_;

// At a tabulated period (0.2 s), PGA and PGV every slot is one model call.
TEST_P(EvaluateRecord, SlotsAreTheModelsOwnResults) {
    scenario_record r = distinct_record(GetParam());
    evaluate_record(rows_, r);

    float Y, S1, S2, S3, S4, S5;
    as08_model(r.M, r.Rrup, r.Rjb, r.Rx, r.Frv_as08, r.Fnm_as08, r.Fhw, r.AS, r.Ztor, r.Dip, r.W,
               r.Vs30, r.Zsed1p0_AS08, r.T, Y, S1, S2, S3, S4, S5);
    EXPECT_EQ(r.Y_as08, Y);
    EXPECT_EQ(r.Sigest_as08, S1);
    EXPECT_EQ(r.Sigmea_as08, S2);
    EXPECT_EQ(r.Tau_as08, S3);
    EXPECT_EQ(r.SigTest_as08, S4);
    EXPECT_EQ(r.SigTmea_as08, S5);

    ba08_model(r.M, r.Rjb, r.U, r.SS, r.NS, r.RS, r.Vs30, r.T, Y, S1, S2, S3, S4, S5);
    EXPECT_EQ(r.Y_ba08, Y);
    EXPECT_EQ(r.Sigma_ba08, S1);
    EXPECT_EQ(r.Tau_U_ba08, S2);
    EXPECT_EQ(r.Sig_TU_ba08, S3);
    EXPECT_EQ(r.Tau_M_ba08, S4);
    EXPECT_EQ(r.Sig_TM_ba08, S5);

    cb08_model(r.M, r.Rrup, r.Rjb, r.Frv_cb08, r.Fnm_cb08, r.Ztor, r.Dip, r.Vs30, r.Zsed2p5_km,
               r.T, Y, S1, S2, S3, S4);
    EXPECT_EQ(r.Y_cb08, Y);
    EXPECT_EQ(r.Sigma_cb08, S1);
    EXPECT_EQ(r.Tau_cb08, S2);
    EXPECT_EQ(r.SigmaArb_cb08, S3);
    EXPECT_EQ(r.SigT_cb08, S4);

    cy08_model(r.M, r.Rrup, r.Rjb, r.Rx, r.Fhw, r.Dip, r.Ztor, r.Frv_cy08, r.Fnm_cy08, r.AS,
               r.Vs30, r.Zsed1p0_CY08, r.T, Y, S1, S2, S3, S4, S5);
    EXPECT_EQ(r.Y_cy08, Y);
    EXPECT_EQ(r.Tau_cy08, S1);
    EXPECT_EQ(r.SigInfer_cy08, S2);
    EXPECT_EQ(r.SigTinfer_cy08, S3);
    EXPECT_EQ(r.SigMeas_cy08, S4);
    EXPECT_EQ(r.SigTmeas_cy08, S5);
}

INSTANTIATE_TEST_SUITE_P(TabulatedPeriods, EvaluateRecord, ::testing::Values(0.2f, 0.0f, -1.0f));

// The AS08 and CY08 medians of a record at a given Rx.
float as08_median(const scenario_record& r, const float& Rx) {
    float Y, S1, S2, S3, S4, S5;
    as08_model(r.M, r.Rrup, r.Rjb, Rx, r.Frv_as08, r.Fnm_as08, r.Fhw, r.AS, r.Ztor, r.Dip, r.W,
               r.Vs30, r.Zsed1p0_AS08, r.T, Y, S1, S2, S3, S4, S5);
    return Y;
}
float cy08_median(const scenario_record& r, const float& Rx) {
    float Y, S1, S2, S3, S4, S5;
    cy08_model(r.M, r.Rrup, r.Rjb, Rx, r.Fhw, r.Dip, r.Ztor, r.Frv_cy08, r.Fnm_cy08, r.AS,
               r.Vs30, r.Zsed1p0_CY08, r.T, Y, S1, S2, S3, S4, S5);
    return Y;
}

// AS08 takes the distance from the top edge without its side; CY08 takes it
// signed. The hanging-wall flag stays 1 so that both models' hanging-wall
// terms, where the distance enters, are on.
TEST(EvaluateRecordSide, SignOfRxPerModel) {
    model_period_rows rows;
    std::string path = testing::directory_setting(KESTRELSHAKE_DATA_DIR "/coefficients/");
    set_up_models(path, rows);
    scenario_record r = distinct_record(0.2f);
    r.Rx = -8.0f;
    evaluate_record(rows, r);
    ASSERT_NE(as08_median(r, 8.0f), as08_median(r, -8.0f));
    EXPECT_EQ(r.Y_as08, as08_median(r, 8.0f));
    ASSERT_NE(cy08_median(r, 8.0f), cy08_median(r, -8.0f));
    EXPECT_EQ(r.Y_cy08, cy08_median(r, -8.0f));
}

}  // namespace
}  // namespace kestrelshake
