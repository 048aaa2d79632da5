// The CB08 model against independent verification values and against hand
// computations of the branches those values leave out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "kestrelshake/models.hpp"
#include "models/verification.hpp"
#include "support/test_support.hpp"

namespace kestrelshake {
namespace {

using testing::fatal_message;

const std::string fixture_dir = KESTRELSHAKE_TEST_DATA_DIR "/models/cb08";

// The table the cases evaluate.
cb08_table loaded;

void load_table(const std::string& directory) { loaded = load_cb08_table(directory); }

void load_shipped_table() { load_table(KESTRELSHAKE_DATA_DIR "/coefficients/"); }

struct cb08_result {
    float Y = 0, Sigma = 0, Tau = 0, SigArb = 0, SigT = 0;
};

struct cb08_input {
    float Mw, Rrup, Rjb, Frv, Fnm, Ztor, Dip, Vs30, Z25, Per;
};

cb08_result evaluate(const cb08_input& in) {
    const cb08_outputs o = cb08_evaluate(
        loaded, {in.Mw, in.Rrup, in.Rjb, in.Frv, in.Fnm, in.Ztor, in.Dip, in.Vs30, in.Z25}, in.Per);
    return {o.Y, o.Sigma, o.Tau, o.SigArb, o.SigT};
}

TEST(Cb08Model, AgreesWithVerificationTable) {
    load_shipped_table();
    // About twice the largest relative difference measured, 5.4e-6.
    testing::check_against_table("CB08.tsv", 1.1e-5, [](const testing::verification_case& c) {
        // Reverse for 30 < rake < 150, normal for -150 < rake < -30.
        const float Frv = (c.rake > 30.0f && c.rake < 150.0f) ? 1.0f : 0.0f;
        const float Fnm = (c.rake > -150.0f && c.rake < -30.0f) ? 1.0f : 0.0f;
        const cb08_result r =
            evaluate({c.mag, c.rrup, c.rjb, Frv, Fnm, c.ztor, c.dip, c.vs30, c.z2pt5, c.period});
        return static_cast<double>(c.quantity == "SigT" ? r.SigT : r.Y);
    });
}

struct hand_case {
    const char* what;
    cb08_input in;
    double Y, Sigma, Tau, SigArb, SigT;
};

void expect_hand_values(const hand_case& c) {
    SCOPED_TRACE(c.what);
    const cb08_result r = evaluate(c.in);
    EXPECT_NEAR(r.Y, c.Y, 1e-5 * c.Y);
    EXPECT_NEAR(r.Sigma, c.Sigma, 1e-5 * c.Sigma);
    EXPECT_NEAR(r.Tau, c.Tau, 1e-5 * c.Tau);
    EXPECT_NEAR(r.SigArb, c.SigArb, 1e-5 * c.SigArb);
    EXPECT_NEAR(r.SigT, c.SigT, 1e-5 * c.SigT);
}

// Branches the verification table (strike-slip, vertical faults, M 4 and 6.25)
// does not reach. Expected values computed by hand in double precision.
TEST(Cb08Model, BranchesOutsideTheVerificationTable) {
    load_shipped_table();
    const hand_case cases[] = {
        {"reverse, Ztor < 1 with Rmax = sqrt(Rjb^2 + 1) above Rrup, Vs30 below k1 (Alpha < 0)",
         {7.0f, 2.1f, 2.0f, 1.0f, 0.0f, 0.5f, 45.0f, 300.0f, 2.0f, 1.0f},
         7.115765072e-01,
         5.490632612e-01,
         2.55e-01,
         6.458486393e-01,
         6.053886890e-01},
        {"reverse, Ztor >= 1, M 6.25 and dip 80 tapers, deep sediments",
         {6.25f, 12.0f, 8.0f, 1.0f, 0.0f, 5.0f, 80.0f, 760.0f, 5.0f, 3.0f},
         2.907098714e-02,
         5.58e-01,
         3.26e-01,
         6.856245328e-01,
         6.462507253e-01},
        {"normal, M below 5.5, Vs30 above 1100, shallow sediments",
         {5.0f, 20.0f, 18.0f, 0.0f, 1.0f, 3.0f, 50.0f, 1500.0f, 0.8f, 0.1f},
         8.639087273e-02,
         5.31e-01,
         2.86e-01,
         6.266234914e-01,
         6.031227072e-01},
        {"0.5 s PSA below the site PGA (1.06e-1) is not floored",
         {4.0f, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f, 90.0f, 760.0f, 2.0f, 0.5f},
         8.376306387e-02,
         5.50e-01,
         2.14e-01,
         6.257475529e-01,
         5.901660783e-01},
    };
    for (const auto& c : cases) expect_hand_values(c);
}

// On very soft soil the 0.02 s PSA (2.292274e-1 by its own terms) falls below
// the site PGA and is raised to it.
TEST(Cb08Model, ShortPeriodPsaIsFlooredAtTheSitePga) {
    load_shipped_table();
    expect_hand_values({"0.02 s on Vs30 100",
                        {5.0f, 2.0f, 2.0f, 1.0f, 0.0f, 5.0f, 90.0f, 100.0f, 6.0f, 0.02f},
                        2.338860357e-01,
                        3.252914889e-01,
                        2.19e-01,
                        4.258304272e-01,
                        3.921422609e-01});
}

// A table whose 0.25 s and 0.3 s rows give a PSA far below the PGA (2.152e-1):
// 0.25 s is the longest period that is floored.
TEST(Cb08Model, PgaFloorEndsAtAQuarterSecond) {
    load_table(fixture_dir + "/low_psa_near_floor/");
    const hand_case cases[] = {
        {"0.25 s raised to the site PGA (own terms 2.247e-2)",
         {6.0f, 10.0f, 10.0f, 0.0f, 0.0f, 0.0f, 90.0f, 400.0f, 2.0f, 0.25f},
         2.152055504e-01,
         4.993754626e-01,
         2.40e-01,
         5.860519198e-01,
         5.540540160e-01},
        {"0.3 s left below it",
         {6.0f, 10.0f, 10.0f, 0.0f, 0.0f, 0.0f, 90.0f, 400.0f, 2.0f, 0.3f},
         2.055783858e-02,
         5.171183018e-01,
         2.15e-01,
         5.940036516e-01,
         5.600324438e-01},
    };
    for (const auto& c : cases) expect_hand_values(c);
}

TEST(Cb08Model, PeriodMissingFromTheTableEndsTheRun) {
    load_shipped_table();
    // The table has no 0.04 s row.
    const std::string message = fatal_message([] {
        evaluate({6.0f, 10.0f, 10.0f, 0.0f, 0.0f, 0.0f, 90.0f, 400.0f, 2.0f, 0.04f});
    });
    EXPECT_THAT(message,
                ::testing::HasSubstr("In CB08--ERROR: Period 0.04 is not supported; quitting"));
}

TEST(Cb08ModelSetup, RefusesTablesItCannotEvaluate) {
    // slnY below slnAF leaves no real intra-event deviation without site
    // amplification, for the row itself or (slnAB) against the PGA row's slnY.
    struct refusal {
        const char* dir;
        const char* cause;
    };
    const refusal refused[] = {{"row22_not_pga", "PGA"},
                               {"slny_below_slnaf", "row 17: slnAF exceeds slnY"},
                               {"slnaf_above_pga_slny", "row 17: slnAF exceeds slnY"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.dir);
        const std::string directory = fixture_dir + "/" + r.dir + "/";
        const std::string message = fatal_message([&] { load_table(directory); });
        EXPECT_THAT(message, ::testing::HasSubstr(directory + "CB08_COEFS.TXT"));
        EXPECT_THAT(message, ::testing::HasSubstr(r.cause));
    }
}

}  // namespace
}  // namespace kestrelshake
