// The BA08 model against independent verification values and against hand
// computations of the branches those values leave out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kestrelshake/models.hpp"
#include "models/verification.hpp"
#include "support/test_support.hpp"

namespace kestrelshake {
namespace {

using testing::fatal_message;

const std::string fixture_dir = KESTRELSHAKE_TEST_DATA_DIR "/models/ba08";

// The table the cases evaluate.
ba08_table loaded;

void load_shipped_table() { loaded = load_ba08_table(KESTRELSHAKE_DATA_DIR "/coefficients/"); }

struct ba08_flags {
    float U = 0, SS = 0, NS = 0, RS = 0;
};

// The style-of-faulting flags of a given rake: unspecified beyond +-180,
// normal for -150 to -30, reverse for 30 to 150, strike-slip otherwise.
ba08_flags flags_from_rake(const float& rake) {
    ba08_flags f;
    if (std::abs(rake) > 180.0f) {
        f.U = 1;
    } else if (rake >= -150.0f && rake <= -30.0f) {
        f.NS = 1;
    } else if (rake >= 30.0f && rake <= 150.0f) {
        f.RS = 1;
    } else {
        f.SS = 1;
    }
    return f;
}

struct ba08_result {
    float Y = 0, Sigma = 0, Tau_U = 0, Sig_TU = 0, Tau_M = 0, Sig_TM = 0;
};

ba08_result evaluate(const float& Mw, const float& Rjb, const ba08_flags& f, const float& Vs30,
                     const float& Per) {
    const ba08_outputs o = ba08_evaluate(loaded, {Mw, Rjb, f.U, f.SS, f.NS, f.RS, Vs30}, Per);
    return {o.Y, o.Sigma, o.Tau_U, o.Sig_TU, o.Tau_M, o.Sig_TM};
}

TEST(Ba08Model, AgreesWithVerificationTable) {
    load_shipped_table();
    // The table's values carry three significant digits: the largest relative
    // difference measured, 5.3e-3, is its rounding of the third (0.55 of a unit
    // of it), so the bound is that rounding's, not twice it.
    testing::check_against_table("BA08.tsv", 0.006, [](const testing::verification_case& c) {
        const ba08_result r = evaluate(c.mag, c.rjb, flags_from_rake(c.rake), c.vs30, c.period);
        return static_cast<double>(c.quantity == "Sig_TM" ? r.Sig_TM : r.Y);
    });
}

// Branches the verification table (strike-slip only, M 4 and 4.5, all below
// the hinge) does not reach. Expected medians computed by hand in double precision.
TEST(Ba08Model, BranchesOutsideTheVerificationTable) {
    load_shipped_table();
    struct hand_case {
        const char* what;
        float Mw, Rjb;
        ba08_flags flags;
        float Vs30, Per;
        double Y;
    };
    const hand_case cases[] = {
        {"reverse, above the hinge, V2 < Vs30 < Vref",
         7.5f,
         20.0f,
         {0, 0, 0, 1},
         400.0f,
         1.0f,
         2.231177504e-01},
        {"unspecified fault type, V1 < Vs30 < V2",
         6.0f,
         10.0f,
         {1, 0, 0, 0},
         250.0f,
         0.2f,
         3.950034081e-01},
        {"normal, pga4nl between a1 and a2 (cubic transition)",
         5.0f,
         10.0f,
         {0, 0, 1, 0},
         600.0f,
         0.0f,
         5.175391166e-02},
        {"PGV: own row except pga4nl from the PGA row, Vs30 = V2",
         7.0f,
         30.0f,
         {0, 1, 0, 0},
         300.0f,
         -1.0f,
         1.667285681e+01},
        {"5 s row hinges at 8.5, the PGA row at 6.75; Vs30 = V1",
         7.5f,
         5.0f,
         {0, 0, 0, 1},
         180.0f,
         5.0f,
         1.046123529e-01},
        {"Mw = Mh at Rjb = 0 on reference rock",
         6.75f,
         0.0f,
         {0, 1, 0, 0},
         760.0f,
         0.1f,
         9.863156587e-01},
        {"pga4nl below a1 (constant nonlinear term)",
         5.5f,
         100.0f,
         {0, 0, 1, 0},
         200.0f,
         0.5f,
         2.956566045e-02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ba08_result r = evaluate(c.Mw, c.Rjb, c.flags, c.Vs30, c.Per);
        EXPECT_NEAR(r.Y, c.Y, 1e-5 * c.Y);
    }
}

TEST(Ba08Model, StandardDeviationsAreTheRowsTabulatedValues) {
    load_shipped_table();
    const ba08_result r = evaluate(6.0f, 10.0f, {1, 0, 0, 0}, 250.0f, 0.2f);
    EXPECT_EQ(r.Sigma, 0.523f);
    EXPECT_EQ(r.Tau_U, 0.283f);
    EXPECT_EQ(r.Sig_TU, 0.596f);
    EXPECT_EQ(r.Tau_M, 0.288f);
    EXPECT_EQ(r.Sig_TM, 0.596f);
    const ba08_result pgv = evaluate(7.0f, 30.0f, {0, 1, 0, 0}, 300.0f, -1.0f);
    EXPECT_EQ(pgv.Sigma, 0.500f);
    EXPECT_EQ(pgv.Tau_U, 0.286f);
    EXPECT_EQ(pgv.Sig_TU, 0.576f);
    EXPECT_EQ(pgv.Tau_M, 0.256f);
    EXPECT_EQ(pgv.Sig_TM, 0.560f);
}

TEST(Ba08Model, PeriodMissingFromTheTableEndsTheRun) {
    load_shipped_table();
    // The table has no 0.04 s row.
    const std::string message = fatal_message([] {
        evaluate(6.0f, 10.0f, {0, 1, 0, 0}, 400.0f, 0.04f);
    });
    EXPECT_THAT(message,
                ::testing::HasSubstr("In BA08--ERROR: Period 0.04 is not supported; quitting"));
}

TEST(Ba08ModelSetup, RefusesATableWhoseRow22IsNotPga) {
    const std::string message = fatal_message([&] { load_ba08_table(fixture_dir + "/row22_not_pga/"); });
    EXPECT_THAT(message, ::testing::HasSubstr(fixture_dir + "/row22_not_pga/BA08_COEFS.TXT"));
    EXPECT_THAT(message, ::testing::HasSubstr("PGA"));
}

}  // namespace
}  // namespace kestrelshake
