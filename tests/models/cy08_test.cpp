// The CY08 model against the independent verification table and against hand
// computations (double precision) for the branches that table never reaches:
// aftershocks, reverse and normal faulting, the footwall, a hanging-wall term
// with Rx apart from Rrup, magnitudes above the standard-deviation clamp, and
// the measured-Vs30 standard deviations.
#include <gtest/gtest.h>

#include <string>

#include "kestrelshake/error.hpp"
#include "kestrelshake/models.hpp"
#include "models/verification.hpp"
#include "support/test_support.hpp"

namespace kestrelshake {
namespace {


// The table the cases evaluate.
cy08_table loaded;

// Assigns the whole table that evaluate reads, so each test that evaluates a case calls this first
// and depends on no other test having run before it.
void load_shipped_table() { loaded = load_cy08_table(KESTRELSHAKE_DATA_DIR "/coefficients/"); }

// The rows below are positional lists, so the order of these members is part of the test data.
// Fhw, Frv, Fnm and AS are flags held as 0 or 1, Z10 is in metres, and Per is 0 for peak
// acceleration and -1 for PGV.
struct cy08_case {
    float Mw, Rrup, Rjb, Rx, Fhw, Dip, Ztor, Frv, Fnm, AS, Vs30, Z10, Per;
};

// The totals can't be derived from Tau and the matching sigma as a plain root sum of squares. In
// the first hand case 0.2837 and 0.57258 would give 0.6390, while 0.63366 is expected, so all six
// values are stated separately.
struct cy08_results {
    float Y, Tau, SigInfer, SigTinfer, SigMeas, SigTmeas;
};

cy08_results evaluate(const cy08_case& in) {
    // Per travels outside the braced input list because it selects the table row. The outputs are
    // then copied by member name, so the expected rows depend only on the order within
    // cy08_results.
    const cy08_outputs o = cy08_evaluate(loaded,
                                         {in.Mw, in.Rrup, in.Rjb, in.Rx, in.Fhw, in.Dip, in.Ztor,
                                          in.Frv, in.Fnm, in.AS, in.Vs30, in.Z10},
                                         in.Per);
    return {o.Y, o.Tau, o.SigInfer, o.SigTinfer, o.SigMeas, o.SigTmeas};
}

// Style-of-faulting factors of this model from the rake (degrees).
float reverse_factor(const float& rake) {
    // Both ends are included: a rake of 30 gives 1, and 29.9 gives 0.
    return (rake >= 30.0f && rake <= 150.0f) ? 1.0f : 0.0f;
}
float normal_factor(const float& rake) {
    // This range doesn't overlap the reverse one, so at most one of the two flags is 1; a rake of
    // 0 sets neither. Rakes are compared without wrapping, which presumes the -180 to 180
    // convention.
    return (rake >= -120.0f && rake <= -60.0f) ? 1.0f : 0.0f;
}

double verification_value(const testing::verification_case& c) {
    // The hanging-wall flag follows the sign of Rx, with 0 counted as hanging wall; an empty Rx
    // cell is read as 0 and so also gives 1. AS is fixed at 0, which leaves the aftershock terms
    // to the hand cases.
    const cy08_case in{c.mag,
                         c.rrup,
                         c.rjb,
                         c.rx,
                         c.rx >= 0.0f ? 1.0f : 0.0f,
                         c.dip,
                         c.ztor,
                         reverse_factor(c.rake),
                         normal_factor(c.rake),
                         0.0f,
                         c.vs30,
                         c.z1pt0,
                         c.period};
    const cy08_results out = evaluate(in);
    if (c.quantity == "Y") return out.Y;
    if (c.quantity == "SigTinfer") return out.SigTinfer;
    // An unknown quantity is recorded without stopping the table run. The 0.0 returned then gives
    // a relative difference of 1 for a nonzero expected value, so the row fails the tolerance as
    // well.
    ADD_FAILURE() << "line " << c.line << ": unknown quantity " << c.quantity;
    return 0.0;
}

TEST(Cy08Verification, MediansAndInferredTotalSigmaMatchTheIndependentTable) {
    // verification_value receives only the case and finds the coefficients through loaded, so the
    // table has to be in place before the check starts.
    load_shipped_table();
    // About twice the largest relative difference measured, 4.7e-4.
    testing::check_against_table("CY08.tsv", 9.5e-4, verification_value);
}

struct hand_case {
    const char* name;
    cy08_case in;
    cy08_results expected;
};

// Expected values from a separate double-precision evaluation of the model
// with the shipped coefficients.
const hand_case hand_cases[] = {
    {"aftershock: its constant and Ztor slope replace the reverse term, sig4 is added",
     {6.5f, 20.0f, 18.0f, -5.0f, 0.0f, 60.0f, 2.0f, 1.0f, 0.0f, 1.0f, 400.0f, 200.0f, 0.0f},
     {0.10468606f, 0.2837f, 0.572577616f, 0.633655587f, 0.555637407f, 0.618390819f}},
    {"hanging wall, reverse, Mw above the 7 clamp of the standard deviations, Z10 beyond 315 m",
     {7.5f, 8.0f, 2.0f, 10.0f, 1.0f, 45.0f, 3.0f, 1.0f, 0.0f, 0.0f, 300.0f, 400.0f, 1.0f},
     {0.788404312f, 0.3419f, 0.5265988f, 0.610097572f, 0.518035341f, 0.602721632f}},
    {"normal faulting on the footwall, Z10 below 15 m",
     {5.5f, 30.0f, 29.0f, -12.0f, 0.0f, 50.0f, 6.0f, 0.0f, 1.0f, 0.0f, 760.0f, 10.0f, 0.2f},
     {0.0659205197f, 0.346975f, 0.614157318f, 0.704735453f, 0.596778062f, 0.689642591f}},
    {"Rx > 0 with the hanging-wall flag off, Vs30 of exactly 1130 m/s, Mw = 6",
     {6.0f, 15.0f, 10.0f, 10.0f, 0.0f, 70.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1130.0f, 50.0f, 0.1f},
     {0.195538158f, 0.34935f, 0.571270647f, 0.669623457f, 0.555175277f, 0.65594589f}},
    {"PGV: aftershock on the hanging wall above the rupture, Mw below the 5 clamp",
     {4.5f, 5.0f, 0.0f, 3.0f, 1.0f, 30.0f, 0.0f, 0.0f, 1.0f, 1.0f, 200.0f, 600.0f, -1.0f},
     {10.0767492f, 0.2539f, 0.582285464f, 0.626647441f, 0.572937021f, 0.617970456f}},
};

TEST(Cy08HandComputations, BranchesTheVerificationTableDoesNotReach) {
    load_shipped_table();
    // A relative tolerance, scaled by each expected value. The expected values are all positive,
    // which keeps the bounds positive: 0.10468606 allows about 1.0e-6.
    constexpr float tolerance = 1.0e-5f;
    for (const hand_case& h : hand_cases) {
        SCOPED_TRACE(h.name);
        const cy08_results out = evaluate(h.in);
        EXPECT_NEAR(out.Y, h.expected.Y, tolerance * h.expected.Y);
        EXPECT_NEAR(out.Tau, h.expected.Tau, tolerance * h.expected.Tau);
        EXPECT_NEAR(out.SigInfer, h.expected.SigInfer, tolerance * h.expected.SigInfer);
        EXPECT_NEAR(out.SigTinfer, h.expected.SigTinfer, tolerance * h.expected.SigTinfer);
        EXPECT_NEAR(out.SigMeas, h.expected.SigMeas, tolerance * h.expected.SigMeas);
        EXPECT_NEAR(out.SigTmeas, h.expected.SigTmeas, tolerance * h.expected.SigTmeas);
    }
}

TEST(Cy08Lookup, PeriodAbsentFromTheTableEndsTheRun) {
    load_shipped_table();
    // The model accepts only periods that are rows of its table and doesn't interpolate, so 0.015
    // s is refused.
    const cy08_case in{6.0f, 10.0f, 10.0f, 10.0f, 1.0f, 90.0f, 0.0f, 0.0f,
                         0.0f, 0.0f,  760.0f, 100.0f, 0.015f};
    try {
        evaluate(in);
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test.
        FAIL() << "a period of 0.015 s was accepted";
    } catch (const fatal_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "\nIn CY08--ERROR: Period 0.015 is not supported; quitting\n");
    }
}

TEST(Cy08Setup, MissingFileNamesTheJoinedPath) {
    try {
        // The directory has no trailing separator, so the slash in the expected path was put there
        // by the loader.
        load_cy08_table("no_such_dir");
        FAIL() << "a missing coefficient file was accepted";
    } catch (const fatal_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  " ******* FILE no_such_dir/CY08_COEFS.TXTDOES NOT EXIST ******* ");
    }
}

}  // namespace
}  // namespace kestrelshake
