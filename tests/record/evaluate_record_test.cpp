// The record path's call of the four models: every output of evaluate_record
// against a direct call of the model with the record's own inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kestrelshake/models.hpp"
#include "record/record.hpp"
#include "support/test_support.hpp"

namespace kestrelshake {
namespace {

// A record as the derivation leaves it, with a value of its own in every slot a
// model reads. The style-of-faulting flags are weights of linear terms in each
// model, so distinct fractions show any flag given to the wrong argument or
// taken from another model's pair.
scenario_record distinct_record(const float& T) {
    scenario_record r;
    r.in.T = T, r.in.M = 6.5f, r.in.AS = 0.0f, r.derived.Dip = 50.0f, r.derived.W = 14.0f, r.derived.Ztor = 2.0f, r.in.Vs30 = 450.0f;
    r.derived.Rrup = 12.0f, r.in.Rjb = 10.0f, r.derived.Rx = 8.0f, r.derived.Fhw = 1.0f;
    r.derived.Zsed1p0_AS08 = 150.0f, r.derived.Zsed1p0_CY08 = 250.0f, r.derived.Zsed2p5_km = 1.75f;
    r.derived.Frv_as08 = 0.125f, r.derived.Fnm_as08 = 0.875f;
    r.derived.U = 0.1f, r.derived.SS = 0.2f, r.derived.NS = 0.3f, r.derived.RS = 0.4f;
    r.derived.Frv_cb08 = 0.25f, r.derived.Fnm_cb08 = 0.75f;
    r.derived.Frv_cy08 = 0.375f, r.derived.Fnm_cy08 = 0.625f;
    r.derived.rake_unspecified = false;
    return r;
}

class EvaluateRecord : public ::testing::TestWithParam<float> {
protected:
    static void SetUpTestSuite() { tables_ = load_model_tables(KESTRELSHAKE_DATA_DIR "/coefficients"); }
    static model_tables tables_;
};
model_tables EvaluateRecord::tables_;

// What each model is given: the record's own inputs of that model.
model_inputs own_inputs(const scenario_record& r, const float& Rx_as08, const float& Rx_cy08) {
    const derived_scenario& d = r.derived;
    const record_inputs& in = r.in;
    model_inputs m;
    m.as08 = {in.M, d.Rrup, in.Rjb, Rx_as08, d.Frv_as08, d.Fnm_as08, d.Fhw, in.AS, d.Ztor, d.Dip,
              d.W, in.Vs30, d.Zsed1p0_AS08};
    m.ba08 = {in.M, in.Rjb, d.U, d.SS, d.NS, d.RS, in.Vs30};
    m.cb08 = {in.M, d.Rrup, in.Rjb, d.Frv_cb08, d.Fnm_cb08, d.Ztor, d.Dip, in.Vs30, d.Zsed2p5_km};
    m.cy08 = {in.M, d.Rrup, in.Rjb, Rx_cy08, d.Fhw, d.Dip, d.Ztor, d.Frv_cy08, d.Fnm_cy08, in.AS,
              in.Vs30, d.Zsed1p0_CY08};
    return m;
}

// At a tabulated period (0.2 s), PGA and PGV every output is one model call.
TEST_P(EvaluateRecord, OutputsAreTheModelsOwnResults) {
    scenario_record r = distinct_record(GetParam());
    evaluate_record(tables_, r);
    const model_tables& t = tables_;
    const model_inputs own = own_inputs(r, r.derived.Rx, r.derived.Rx);
    const float T = r.in.T;

    const as08_outputs as = as08_evaluate(t.as08, own.as08, T);
    EXPECT_EQ(r.motion.as08.Y, as.Y);
    EXPECT_EQ(r.motion.as08.Sigest, as.Sigest);
    EXPECT_EQ(r.motion.as08.Sigmea, as.Sigmea);
    EXPECT_EQ(r.motion.as08.Tau, as.Tau);
    EXPECT_EQ(r.motion.as08.SigTest, as.SigTest);
    EXPECT_EQ(r.motion.as08.SigTmea, as.SigTmea);

    const ba08_outputs ba = ba08_evaluate(t.ba08, own.ba08, T);
    EXPECT_EQ(r.motion.ba08.Y, ba.Y);
    EXPECT_EQ(r.motion.ba08.Sigma, ba.Sigma);
    EXPECT_EQ(r.motion.ba08.Tau_U, ba.Tau_U);
    EXPECT_EQ(r.motion.ba08.Sig_TU, ba.Sig_TU);
    EXPECT_EQ(r.motion.ba08.Tau_M, ba.Tau_M);
    EXPECT_EQ(r.motion.ba08.Sig_TM, ba.Sig_TM);

    const cb08_outputs cb = cb08_evaluate(t.cb08, own.cb08, T);
    EXPECT_EQ(r.motion.cb08.Y, cb.Y);
    EXPECT_EQ(r.motion.cb08.Sigma, cb.Sigma);
    EXPECT_EQ(r.motion.cb08.Tau, cb.Tau);
    EXPECT_EQ(r.motion.cb08.SigArb, cb.SigArb);
    EXPECT_EQ(r.motion.cb08.SigT, cb.SigT);

    const cy08_outputs cy = cy08_evaluate(t.cy08, own.cy08, T);
    EXPECT_EQ(r.motion.cy08.Y, cy.Y);
    EXPECT_EQ(r.motion.cy08.Tau, cy.Tau);
    EXPECT_EQ(r.motion.cy08.SigInfer, cy.SigInfer);
    EXPECT_EQ(r.motion.cy08.SigTinfer, cy.SigTinfer);
    EXPECT_EQ(r.motion.cy08.SigMeas, cy.SigMeas);
    EXPECT_EQ(r.motion.cy08.SigTmeas, cy.SigTmeas);
}

INSTANTIATE_TEST_SUITE_P(TabulatedPeriods, EvaluateRecord, ::testing::Values(0.2f, 0.0f, -1.0f));

// AS08 takes the distance from the top edge without its side; CY08 takes it
// signed. The hanging-wall flag stays 1 so that both models' hanging-wall
// terms, where the distance enters, are on.
TEST(EvaluateRecordSide, SignOfRxPerModel) {
    const model_tables t = load_model_tables(KESTRELSHAKE_DATA_DIR "/coefficients");
    scenario_record r = distinct_record(0.2f);
    r.derived.Rx = -8.0f;
    evaluate_record(t, r);
    const model_inputs positive = own_inputs(r, 8.0f, 8.0f);
    const model_inputs negative = own_inputs(r, -8.0f, -8.0f);
    const float as_positive = as08_evaluate(t.as08, positive.as08, 0.2f).Y;
    const float cy_negative = cy08_evaluate(t.cy08, negative.cy08, 0.2f).Y;
    ASSERT_NE(as_positive, as08_evaluate(t.as08, negative.as08, 0.2f).Y);
    EXPECT_EQ(r.motion.as08.Y, as_positive);
    ASSERT_NE(cy_negative, cy08_evaluate(t.cy08, positive.cy08, 0.2f).Y);
    EXPECT_EQ(r.motion.cy08.Y, cy_negative);
}

}  // namespace
}  // namespace kestrelshake
