// The four models at any period through evaluate_models: the peak motions, a
// tabulated period, interpolation between two rows of each model's own table,
// the missing mark of a model that does not apply, and a period beyond the tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/missing.hpp"
#include "kestrelshake/models.hpp"
#include "support/test_support.hpp"
#include "text/numbers.hpp"

namespace kestrelshake {
namespace {

using testing::fatal_message;

const model_tables& tables() {
    static const model_tables loaded = load_model_tables(KESTRELSHAKE_DATA_DIR "/coefficients");
    return loaded;
}

// A reverse-faulting scenario, each model given inputs of its own (a Vs30 and a
// sediment depth no other model has), so that a model fed another's inputs shows.
model_inputs scenario(const float& T) {
    model_inputs in;
    in.T = T;
    in.as08 = {6.5f, 12.0f, 10.0f, 8.0f, 1.0f, 0.0f, 1.0f, 0.0f, 2.0f, 50.0f, 12.0f, 400.0f, 300.0f};
    in.ba08 = {6.5f, 10.0f, 0.0f, 0.0f, 0.0f, 1.0f, 450.0f};
    in.cb08 = {6.5f, 12.0f, 10.0f, 1.0f, 0.0f, 2.0f, 50.0f, 500.0f, 1.8f};
    in.cy08 = {6.5f, 12.0f, 10.0f, -8.0f, 1.0f, 50.0f, 2.0f, 1.0f, 0.0f, 0.0f, 550.0f, 900.0f};
    return in;
}

// Each model at a tabulated period, directly.
ground_motion at_row(const model_inputs& in, const float& T) {
    return {as08_evaluate(tables().as08, in.as08, T), ba08_evaluate(tables().ba08, in.ba08, T),
            cb08_evaluate(tables().cb08, in.cb08, T), cy08_evaluate(tables().cy08, in.cy08, T)};
}

// AS08 and CY08 (whose table holds 0.04 s) at a row of theirs.
ground_motion at_as08_cy08_row(const model_inputs& in, const float& T) {
    ground_motion g;
    g.as08 = as08_evaluate(tables().as08, in.as08, T);
    g.cy08 = cy08_evaluate(tables().cy08, in.cy08, T);
    return g;
}

// Median log-log and standard deviations linear in ln T with weight w between two rows.
float between(const float& b, const float& e, const double& w, const bool& median) {
    if (median) return static_cast<float>(std::pow(double{b}, 1.0 - w) * std::pow(double{e}, w));
    return static_cast<float>((1.0 - w) * double{b} + w * double{e});
}

void expect_between(const float& got, const float& b, const float& e, const double& w,
                    const bool& median, const std::string& what) {
    const float expected = between(b, e, w, median);
    EXPECT_NEAR(got, expected, 1e-5f * std::abs(expected) + 1e-7f) << what;
}

TEST(EvaluateModels, PeakMotionsAreEachModelAtItsOwnRow) {
    for (const float T : {0.0f, -1.0f}) {
        const model_inputs in = scenario(T);
        const ground_motion g = evaluate_models(tables(), in);
        const ground_motion direct = at_row(in, T);
        EXPECT_EQ(g.as08.Y, direct.as08.Y) << T;
        EXPECT_EQ(g.as08.SigTmea, direct.as08.SigTmea) << T;
        EXPECT_EQ(g.ba08.Y, direct.ba08.Y) << T;
        EXPECT_EQ(g.ba08.Sig_TM, direct.ba08.Sig_TM) << T;
        EXPECT_EQ(g.cb08.Y, direct.cb08.Y) << T;
        EXPECT_EQ(g.cb08.SigArb, direct.cb08.SigArb) << T;
        EXPECT_EQ(g.cy08.Y, direct.cy08.Y) << T;
        EXPECT_EQ(g.cy08.SigTmeas, direct.cy08.SigTmeas) << T;
    }
}

TEST(EvaluateModels, SpectralPeriodIsInterpolatedInEachModelsOwnTable) {
    const struct {
        float T;
        float Tb_as_cy, Te_as_cy;
        double w_as_cy;
        float Tb_ba_cb, Te_ba_cb;
        double w_ba_cb;
    } cases[] = {
        {0.2236068f, 0.2f, 0.25f, 0.5, 0.2f, 0.25f, 0.5},  // a geometric midpoint
        {0.04f, 0.04f, 0.05f, 0.0, 0.03f, 0.05f, 0.5631708},  // a row of AS08 and CY08 only
        {10.0f, 7.5f, 10.0f, 1.0, 7.5f, 10.0f, 1.0},  // the upper end of the last interval
    };
    for (const auto& c : cases) {
        const model_inputs in = scenario(c.T);
        const ground_motion g = evaluate_models(tables(), in);
        const ground_motion b1 = at_as08_cy08_row(in, c.Tb_as_cy);
        const ground_motion e1 = at_as08_cy08_row(in, c.Te_as_cy);
        const ground_motion b2 = at_row(in, c.Tb_ba_cb), e2 = at_row(in, c.Te_ba_cb);
        const std::string T = "T=" + free_format(c.T);
        expect_between(g.as08.Y, b1.as08.Y, e1.as08.Y, c.w_as_cy, true, T + " AS08 Y");
        expect_between(g.as08.Sigmea, b1.as08.Sigmea, e1.as08.Sigmea, c.w_as_cy, false, T + " AS08 Sigmea");
        expect_between(g.cy08.Y, b1.cy08.Y, e1.cy08.Y, c.w_as_cy, true, T + " CY08 Y");
        expect_between(g.cy08.SigTinfer, b1.cy08.SigTinfer, e1.cy08.SigTinfer, c.w_as_cy, false,
                       T + " CY08 SigTinfer");
        expect_between(g.ba08.Y, b2.ba08.Y, e2.ba08.Y, c.w_ba_cb, true, T + " BA08 Y");
        expect_between(g.ba08.Tau_M, b2.ba08.Tau_M, e2.ba08.Tau_M, c.w_ba_cb, false, T + " BA08 Tau_M");
        expect_between(g.cb08.Y, b2.cb08.Y, e2.cb08.Y, c.w_ba_cb, true, T + " CB08 Y");
        expect_between(g.cb08.SigT, b2.cb08.SigT, e2.cb08.SigT, c.w_ba_cb, false, T + " CB08 SigT");
    }
}

// At the lower end of its interval a tabulated period gives the row's standard
// deviations exactly (weight 0), the median through ln and exp.
TEST(EvaluateModels, TabulatedPeriodKeepsItsRowsDeviations) {
    const model_inputs in = scenario(0.2f);
    const ground_motion g = evaluate_models(tables(), in);
    const ground_motion row = at_row(in, 0.2f);
    EXPECT_EQ(g.as08.Sigest, row.as08.Sigest);
    EXPECT_EQ(g.ba08.Sig_TU, row.ba08.Sig_TU);
    EXPECT_EQ(g.cb08.Tau, row.cb08.Tau);
    EXPECT_EQ(g.cy08.SigMeas, row.cy08.SigMeas);
    EXPECT_NEAR(g.cy08.Y, row.cy08.Y, 2e-6f * row.cy08.Y);
}

void expect_missing(const float& Y, const float& sigma, const char* what) {
    EXPECT_EQ(Y, missing_mark) << what;
    EXPECT_EQ(sigma, missing_mark) << what;
}

TEST(EvaluateModels, ModelThatDoesNotApplyHoldsTheMissingMark) {
    for (const float T : {0.0f, -1.0f, 0.2236068f}) {
        model_inputs no_rake = scenario(T);
        no_rake.rake_unspecified = true;
        const ground_motion g = evaluate_models(tables(), no_rake);
        expect_missing(g.as08.Y, g.as08.SigTmea, "AS08 without rake");
        expect_missing(g.cb08.Y, g.cb08.SigT, "CB08 without rake");
        expect_missing(g.cy08.Y, g.cy08.Tau, "CY08 without rake");
        EXPECT_GT(g.ba08.Y, 0.0f) << T;

        model_inputs aftershock = scenario(T);
        aftershock.aftershock = true;
        const ground_motion a = evaluate_models(tables(), aftershock);
        expect_missing(a.ba08.Y, a.ba08.Sig_TM, "BA08 aftershock");
        expect_missing(a.cb08.Y, a.cb08.SigArb, "CB08 aftershock");
        EXPECT_GT(a.as08.Y, 0.0f) << T;
        EXPECT_GT(a.cy08.SigInfer, 0.0f) << T;
    }
}

TEST(EvaluateModels, WhichModelsApply) {
    const struct {
        model_code model;
        bool no_rake, aftershock, applies;
    } cases[] = {{model_code::as08, true, false, false}, {model_code::as08, false, true, true},
                 {model_code::ba08, true, false, true},  {model_code::ba08, false, true, false},
                 {model_code::cb08, true, false, false}, {model_code::cb08, false, true, false},
                 {model_code::cy08, true, false, false}, {model_code::cy08, false, true, true},
                 {model_code::cb08, false, false, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(model_applies(c.model, c.no_rake, c.aftershock), c.applies)
            << static_cast<int>(c.model) << " " << c.no_rake << " " << c.aftershock;
    }
}

// AS08 tests the period first and lists its 24 periods; with the rake
// unspecified only BA08 evaluates, and its table has no 0.04 s. period_fault
// gives the message without evaluating.
TEST(EvaluateModels, PeriodBeyondTheTablesEndsAtTheFirstModelThatTestsIt) {
    const std::string head = " ERROR: per = 10.5 is outside the tabulated range in per_gmpe table\n";
    for (const bool no_rake : {false, true}) {
        model_inputs in = scenario(10.5f);
        in.rake_unspecified = no_rake;
        const std::string message = fatal_message([&] { evaluate_models(tables(), in); });
        EXPECT_EQ(message.rfind(head, 0), 0u) << message;
        EXPECT_NE(message.find(no_rake ? "\n 0.03\n 0.05\n" : "\n 0.03\n 0.04\n 0.05\n"),
                  std::string::npos)
            << message;
        EXPECT_EQ(period_fault(10.5f, no_rake), message);
    }
    EXPECT_EQ(period_fault(0.005f, false).rfind(" ERROR: per = 0.005 is outside", 0), 0u);
    for (const float T : {0.01f, 10.0f, 0.0f, -1.0f}) EXPECT_EQ(period_fault(T, false), "") << T;
}

TEST(PeriodTables, SpecialRowsAreThoseOfTheTables) {
    EXPECT_EQ(as08_periods.at(as08_periods.shortest_row), 0.01f);
    EXPECT_EQ(as08_periods.at(as08_periods.longest_row), 10.0f);
    EXPECT_EQ(cy08_periods.longest_row, 22);
    EXPECT_EQ(ba08_periods.longest_row, 21);
    EXPECT_EQ(cb08_periods.at(cb08_periods.longest_row), 10.0f);
}

}  // namespace
}  // namespace kestrelshake
