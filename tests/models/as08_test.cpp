// The AS08 model against independent verification values and against hand
// computations of the cases those values leave out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "kestrelshake/models.hpp"
#include "models/verification.hpp"
#include "support/test_support.hpp"

namespace kestrelshake {
namespace {

using testing::fatal_message;

// Holds no trailing slash, so the refusal test adds its own separators when it builds a fixture's
// directory.
const std::string fixture_dir = KESTRELSHAKE_TEST_DATA_DIR "/models/as08";

// The table the cases evaluate.
as08_table loaded;

// Replaces the shared `loaded` table. Each test that evaluates calls this first, so it passes when
// run alone or in a different order and does not depend on a table left by another test.
void load_shipped_table() { loaded = load_as08_table(KESTRELSHAKE_DATA_DIR "/coefficients/"); }

// Member order matters: the hand cases fill this struct by position, so moving a member would
// silently change their inputs. Frv, Fnm, Fhw and Fas are flags held as 0 or 1. The zero defaults
// let scenario_of leave Fas unset.
struct as08_scenario {
    float Mw = 0, Rrup = 0, Rjb = 0, Rx = 0, Frv = 0, Fnm = 0, Fhw = 0, Fas = 0, Ztor = 0,
          Dip = 0, W = 0, Vs30 = 0, Z10 = 0;
};

// Expected values are also listed by position in this order: the median first, then the two
// intra-event sigmas, Tau and the two totals.
struct as08_result {
    float Y = 0, Sigest = 0, Sigmea = 0, Tau = 0, SigTest = 0, SigTmea = 0;
};

// Runs the model on whatever table `loaded` holds at the time, so a load must come first. The
// braced list follows the model's own input order, and a period without a row in the table ends in
// a fatal message instead of a result.
as08_result evaluate(const as08_scenario& s, const float& Per) {
    const as08_outputs o = as08_evaluate(
        loaded, {s.Mw, s.Rrup, s.Rjb, s.Rx, s.Frv, s.Fnm, s.Fhw, s.Fas, s.Ztor, s.Dip, s.W, s.Vs30, s.Z10},
        Per);
    return {o.Y, o.Sigest, o.Sigmea, o.Tau, o.SigTest, o.SigTmea};
}

// A verification row as the model's inputs: Rx as a magnitude with the
// hanging-wall flag on its positive side, reverse for rakes 30 to 150, normal
// for -120 to -60, no aftershocks.
as08_scenario scenario_of(const testing::verification_case& c) {
    as08_scenario s;
    s.Mw = c.mag;
    s.Rrup = c.rrup;
    s.Rjb = c.rjb;
    // The sign is dropped here, so the flag below has to read c.rx and not s.Rx. An rx of -5 gives
    // Rx = 5 with Fhw = 0, while +5 gives the same Rx with Fhw = 1; an rx of exactly 0 counts as
    // off the hanging wall.
    s.Rx = std::abs(c.rx);
    s.Fhw = c.rx > 0 ? 1.0f : 0.0f;
    // Both ends are included, so a rake of exactly 30 is reverse. A rake outside both ranges, such
    // as 0 or 180, leaves Frv and Fnm at 0.
    s.Frv = c.rake >= 30.0f && c.rake <= 150.0f ? 1.0f : 0.0f;
    s.Fnm = c.rake >= -120.0f && c.rake <= -60.0f ? 1.0f : 0.0f;
    s.Ztor = c.ztor;
    s.Dip = c.dip;
    s.W = c.width;
    s.Vs30 = c.vs30;
    s.Z10 = c.z1pt0;
    return s;
}

// The table's medians leave out the constant-displacement scaling beyond Td.
std::optional<std::string> excluded_case(const testing::verification_case& c) {
    // For magnitude 5 this is 10^0.25 = 1.78 s, so a median at 2 s is skipped and one at 1.5 s is
    // compared. Td is always positive, so periods of 0 (PGA) and -1 (PGV) are never skipped.
    const double Td = std::pow(10.0, 0.3 * static_cast<double>(c.mag) - 1.25);
    // Only medians are left out; the sigma rows at the same long periods are still compared.
    if (c.quantity == "Y" && static_cast<double>(c.period) > Td) {
        return "median beyond Td: the table has no constant-displacement scaling";
    }
    return std::nullopt;
}

// Each row names one quantity to compare. The callback evaluates the whole scenario and picks that
// result, taking the median for a name other than the two total sigmas.
TEST(As08Model, AgreesWithVerificationTable) {
    load_shipped_table();
    // About twice the largest relative difference measured, 7.6e-6.
    testing::check_against_table(
        "AS08.tsv", 1.5e-5,
        [](const testing::verification_case& c) {
            const as08_result r = evaluate(scenario_of(c), c.period);
            if (c.quantity == "SigTest") return static_cast<double>(r.SigTest);
            if (c.quantity == "SigTmea") return static_cast<double>(r.SigTmea);
            return static_cast<double>(r.Y);
        },
        excluded_case);
}

// Cases the verification table does not reach, each with all six results
// computed by hand in double precision.
TEST(As08Model, CasesOutsideTheVerificationTable) {
    load_shipped_table();
    // One row holds its trace label, the 13 scenario values, the period and the six expected
    // results, all by position.
    struct hand_case {
        const char* what;
        as08_scenario s;
        float Per;
        as08_result expected;
    };
    // Z10 equal to the median depth for Vs30 below 180 m/s, so that L = 0.
    const float Z10_median_soft = std::exp(6.745f);
    const hand_case cases[] = {
        {"Mw 5, Per 2 s beyond Td = 1.78 s: scaled from the 1.5-2 s interpolation",
         {5.0f, 20.0f, 18.0f, 0.0f, 0, 0, 0, 0, 5.0f, 90.0f, 5.0f, 400.0f, 300.0f}, 2.0f,
         {5.475914349e-03f, 6.04e-01f, 5.44e-01f, 3.5e-01f, 6.980802246e-01f, 6.468662922e-01f}},
        {"Mw 5, Per 10 s far beyond Td",
         {5.0f, 20.0f, 18.0f, 0.0f, 0, 0, 0, 0, 5.0f, 90.0f, 5.0f, 400.0f, 300.0f}, 10.0f,
         {2.271826213e-04f, 6.40e-01f, 6.12e-01f, 3.5e-01f, 7.294518490e-01f, 7.050134750e-01f}},
        {"Mw 5, Per 1.5 s below Td: not scaled",
         {5.0f, 20.0f, 18.0f, 0.0f, 0, 0, 0, 0, 5.0f, 90.0f, 5.0f, 400.0f, 300.0f}, 1.5f,
         {9.709762844e-03f, 6.15e-01f, 5.66e-01f, 3.5e-01f, 7.076192479e-01f, 6.654742670e-01f}},
        {"hanging wall seen from the top edge of a rupture of no width: T2 = 0.5",
         {6.5f, 3.0f, 0.0f, 0.0f, 1, 0, 1, 0, 0.0f, 45.0f, 0.0f, 760.0f, 100.0f}, 0.2f,
         {1.074241464e+00f, 5.43e-01f, 5.2475e-01f, 3.7675e-01f, 6.609005693e-01f,
          6.459900348e-01f}},
        {"shallow Z10: the soil-depth slope is limited to -G/L",
         {6.0f, 15.0f, 12.0f, 5.0f, 0, 1, 0, 0, 3.0f, 50.0f, 10.0f, 300.0f, 10.0f}, 2.0f,
         {1.835231011e-02f, 5.801366803e-01f, 5.167147200e-01f, 3.491124606e-01f,
          6.770805550e-01f, 6.235973155e-01f}},
        {"Vs30 below 180 m/s with Z10 at its median (L = 0), nonlinear site",
         {6.0f, 15.0f, 12.0f, 5.0f, 0, 1, 0, 0, 3.0f, 50.0f, 10.0f, 150.0f, Z10_median_soft}, 1.0f,
         {1.516047453e-01f, 5.514176730e-01f, 5.151518494e-01f, 3.136595626e-01f,
          6.343845610e-01f, 6.031283024e-01f}},
        {"PGV of an aftershock, Mw at the hinge c1, Rrup 100 km, Ztor 5 km, dip 60",
         {6.75f, 100.0f, 95.0f, 20.0f, 0, 0, 1, 1, 5.0f, 60.0f, 12.0f, 500.0f, 400.0f}, -1.0f,
         {2.927779307e+00f, 4.85e-01f, 4.68375e-01f, 3.15e-01f, 5.783165223e-01f,
          5.644467562e-01f}},
        {"Mw below 5, Vs30 below 180 m/s: small-magnitude sigmas coupled to rock PGA",
         {4.5f, 8.0f, 6.0f, 0.0f, 0, 0, 0, 0, 8.0f, 90.0f, 3.0f, 150.0f, 600.0f}, 0.3f,
         {2.707716786e-01f, 4.844886630e-01f, 4.720996360e-01f, 3.205009950e-01f,
          5.809045983e-01f, 5.706127883e-01f}},
        {"reverse, hanging wall, Mw 7.2 above the hinge, Vs30 = Vlin takes the linear site term",
         {7.2f, 40.0f, 25.0f, 30.0f, 1, 0, 1, 0, 1.0f, 30.0f, 20.0f, 400.0f, 1000.0f}, 1.0f,
         {2.267664372e-01f, 5.45e-01f, 5.03e-01f, 3.5e-01f, 6.477074957e-01f, 6.127878915e-01f}},
    };
    for (const auto& c : cases) {
        // Names the case in a failure, since all cases share the same assertions.
        SCOPED_TRACE(c.what);
        const as08_result r = evaluate(c.s, c.Per);
        // Tolerances scale with the expected value, so small medians are held as tightly as large
        // ones: 5.476e-3 may differ by about 1.1e-7. An expected value of 0 would demand an exact
        // match. The median is allowed twice the relative error of the sigmas.
        EXPECT_NEAR(r.Y, c.expected.Y, 2e-5f * c.expected.Y);
        EXPECT_NEAR(r.Sigest, c.expected.Sigest, 1e-5f * c.expected.Sigest);
        EXPECT_NEAR(r.Sigmea, c.expected.Sigmea, 1e-5f * c.expected.Sigmea);
        EXPECT_NEAR(r.Tau, c.expected.Tau, 1e-5f * c.expected.Tau);
        EXPECT_NEAR(r.SigTest, c.expected.SigTest, 1e-5f * c.expected.SigTest);
        EXPECT_NEAR(r.SigTmea, c.expected.SigTmea, 1e-5f * c.expected.SigTmea);
    }
}

TEST(As08Model, PeriodMissingFromTheTableEndsTheRun) {
    load_shipped_table();
    // The scenario itself is ordinary, so the period is what ends the run.
    const as08_scenario s{6.0f, 10.0f, 10.0f, 0.0f, 0, 0, 0, 0, 0.0f, 90.0f, 10.0f, 400.0f, 300.0f};
    // The result of evaluate is discarded; only the message the run ends with matters.
    const std::string message = fatal_message([&] { evaluate(s, 0.11f); });
    EXPECT_THAT(message,
                ::testing::HasSubstr("In AS08--ERROR: Period 0.11 is not supported; quitting"));
}

// Tables the model cannot work with are refused at load, naming the file.
TEST(As08ModelSetup, RefusesUnusableTables) {
    // `reason` is just a fragment of the message, enough to tell which check refused the table.
    struct refusal {
        const char* fixture;
        const char* reason;
    };
    // "PGA" stands for the check that row 23 has period 0, and "0.3" for the check that no
    // intra-event sigma lies below slnAF = 0.3. One "est" and one "mea" column are tried here.
    const refusal refusals[] = {
        {"row23_not_pga", "PGA"},
        {"s1est_below_slnaf", "0.3"},
        {"s2mea_below_slnaf", "0.3"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.fixture);
        // The closing slash lets the same string serve as the directory to load and as the start
        // of the file name expected in the message.
        const std::string dir = fixture_dir + "/" + r.fixture + "/";
        // The returned table is dropped and `loaded` is left alone, so this test needs no shipped
        // table and does not disturb the others.
        const std::string message = fatal_message([&] { load_as08_table(dir); });
        EXPECT_THAT(message, ::testing::HasSubstr(dir + "AS08_COEFS.TXT"));
        EXPECT_THAT(message, ::testing::HasSubstr(r.reason));
    }
}

}  // namespace
}  // namespace kestrelshake
