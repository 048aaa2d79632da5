// The routines under their published argument lists with the shipped
// coefficient tables: the seven result slots, the peak motions, interpolation
// between tabulated periods, the -9.99 marks for an unspecified rake and for
// an aftershock, the developer code; and the same bytes as the struct
// interface they stand on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/models.hpp"
#include "kestrelshake/published_routines.hpp"
#include "text/numbers.hpp"
#include "support/test_support.hpp"

namespace kestrelshake {
namespace {

using testing::fatal_message;

// Checks the long-argument-list routines against the struct interface and against interpolation
// worked out in double precision. The fixture loads the coefficient tables and special row numbers
// once for the suite, which has to happen before any evaluation. Its helpers and the four-model
// helper all return the same seven slots, so single-model, interpolated and combined results can
// be compared directly, mostly bit for bit. A slot that a model doesn't supply holds this mark,
// and so does a whole result when a model can't be applied.
constexpr float ynull = -9.99f;

// Y, Sig1, Sig2, Tau1, Tau2, SigT1, SigT2.
using slots = std::array<float, 7>;

// A reverse-faulting scenario on the footwall side. Fhw = 1 with Rx < 0 is not a
// consistent geometry, but it makes the sign of Rx reach the hanging-wall terms.
struct scenario {
    float M = 6.5f, AS = 0.0f, Dip = 50.0f, W = 12.0f, Ztor = 2.0f;
    // BA08 takes its style of faulting from U, SS, NS and RS, the other three models from Frv and
    // Fnm. The two sets must describe the same event, here reverse faulting in both.
    float U = 0.0f, SS = 0.0f, NS = 0.0f, RS = 1.0f, Frv = 1.0f, Fnm = 0.0f;
    float Rrup = 12.0f, Rjb = 10.0f, Rx = -8.0f, Fhw = 1.0f, Vs30 = 400.0f;
    // The first depth, in metres, goes to AS08 and CY08; the second, in kilometres, only to CB08.
    float Zsed1p0 = 300.0f, Zsed2p5_km = 1.8f;
};

// Only the period array and its length are given at construction. The row numbers stay 0 until
// model_setup fills them in with 1-based values.
struct model_table {
    const float* per;
    int nper;
    int indx_permin = 0, indx_permax = 0, indx_pgv = 0, indx_pga = 0;
};

class Evaluation : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share the result and only evaluate
    // with it, so their order doesn't matter.
    static void SetUpTestSuite() {
        std::string path = testing::directory_setting(KESTRELSHAKE_DATA_DIR "/coefficients/");
        model_setup(tables, path, as.per, as.nper, as.indx_permin, as.indx_permax, as.indx_pgv,
                    as.indx_pga, ba.per, ba.nper, ba.indx_permin, ba.indx_permax, ba.indx_pgv,
                    ba.indx_pga, cb.per, cb.nper, cb.indx_permin, cb.indx_permax, cb.indx_pgv,
                    cb.indx_pga, cy.per, cy.nper, cy.indx_permin, cy.indx_permax, cy.indx_pgv,
                    cy.indx_pga);
    }

public:
    // Public because gm_all, a free function outside the fixture, needs the tables too.
    static const model_tables& loaded() { return tables; }

protected:
    // The comparison is exact and any other code falls through to CY08. That is why gm works with
    // the lower-case "cy08"; a lower-case code of another model would get CY08's periods.
    static const model_table& table_of(const std::string& developer) {
        if (developer == "AS08") return as;
        if (developer == "BA08") return ba;
        if (developer == "CB08") return cb;
        return cy;
    }

    // Evaluates one model at exactly T without interpolation, so T must be a row of that model's
    // table or a peak-motion marker. The code is copied to a local string, which leaves the
    // caller's text unchanged whatever the routine does with its argument.
    static slots evaluate(const std::string& code, const scenario& s, const float& T) {
        std::string developer = code;
        // Slots start at 0, not at the missing mark, so a -9.99 in the result was written by the
        // routine itself.
        slots r{};
        evaluate_nga08_gmpes(tables, developer, s.M, s.AS, s.Dip, s.W, s.Ztor, s.U, s.SS, s.NS, s.RS,
                             s.Frv, s.Fnm, s.Rrup, s.Rjb, s.Rx, s.Fhw, s.Vs30, s.Zsed1p0,
                             s.Zsed2p5_km, T, r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
        return r;
    }

    // Accepts any period within the model's table and interpolates where T is not a row. Besides
    // the scenario it passes the model's period array and spectral row range, the missing mark and
    // the flag for an unspecified rake.
    static slots gm(const std::string& code, const scenario& s, const float& T,
                    const bool& absrake_gt_180 = false) {
        std::string developer = code;
        const model_table& t = table_of(code);
        slots r{};
        get_nga08_gm(tables, developer, t.per, t.nper, t.indx_permin, t.indx_permax, s.M, s.AS, s.Dip,
                     s.W, s.Ztor, s.U, s.SS, s.NS, s.RS, s.Frv, s.Fnm, s.Rrup, s.Rjb, s.Rx,
                     s.Fhw, s.Vs30, s.Zsed1p0, s.Zsed2p5_km, T, r[0], r[1], r[2], r[3], r[4],
                     r[5], r[6], ynull, absrake_gt_180);
        return r;
    }

    // Static, because the suite set-up is static and each test gets a fixture object of its own.
    static inline model_tables tables;
    static inline model_table as{per_as.data(), nper_as};
    static inline model_table ba{per_ba.data(), nper_ba};
    static inline model_table cb{per_cb.data(), nper_cb};
    static inline model_table cy{per_cy.data(), nper_cy};
};

// Same order as the array gm_all returns, so developers[m] names the model of result m.
const char* const developers[] = {"AS08", "BA08", "CB08", "CY08"};

// Median interpolated log-log between (Tb, Yb) and (Te, Ye), weight w = ln(T/Tb)/ln(Te/Tb);
// the standard deviations linearly with the same weight.
slots expected_between(const slots& b, const slots& e, const double w) {
    slots r{};
    // A product of powers equals linear interpolation of the logarithms: medians of 0.1 and 0.4
    // with w = 0.5 give 0.2, not 0.25. Working in double keeps single-precision rounding out of
    // the reference.
    r[0] = static_cast<float>(std::pow(double{b[0]}, 1.0 - w) * std::pow(double{e[0]}, w));
    for (std::size_t k = 1; k < 7; ++k) {
        // A slot that is -9.99 at both ends stays -9.99 up to rounding, so missing slots need no
        // special case here.
        r[k] = static_cast<float>((1.0 - w) * double{b[k]} + w * double{e[k]});
    }
    return r;
}

void expect_near_slots(const slots& actual, const slots& expected, const float rel,
                       const std::string& what) {
    for (std::size_t k = 0; k < 7; ++k) {
        // The absolute value is needed because a missing slot is negative and would otherwise give
        // a negative tolerance. With rel = 1e-5, a slot of -9.99 is allowed about 1e-4.
        EXPECT_NEAR(actual[k], expected[k], rel * std::abs(expected[k]) + 1e-7f)
            << what << " slot " << k;
    }
}

// gm_all passes the spectral row ranges 1 to 22 and 1 to 21 as literals, so a change in these
// expectations has to be carried over there.
TEST_F(Evaluation, ModelSetupFindsTheSpecialRowsOfEachTable) {
    const struct {
        const char* name;
        const model_table& table;
        int permin, permax, pgv, pga;
    } cases[] = {{"AS08", as, 1, 22, 24, 23},
                 {"BA08", ba, 1, 21, 23, 22},
                 {"CB08", cb, 1, 21, 23, 22},
                 {"CY08", cy, 1, 22, 24, 23}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.table.indx_permin, c.permin) << c.name;
        EXPECT_EQ(c.table.indx_permax, c.permax) << c.name;
        EXPECT_EQ(c.table.indx_pgv, c.pgv) << c.name;
        EXPECT_EQ(c.table.indx_pga, c.pga) << c.name;
    }
}

TEST_F(Evaluation, SlotsHoldEachModelsOutputs) {
    const scenario s;
    // AS08 takes the distance without its sign, 8 for an Rx of -8, while CY08 below takes the
    // signed value. With Fhw = 1, mixing up the two would show in the results.
    const float abs_Rx = 8.0f;
    // One spectral row and the two peak motions, since the model routines do not interpolate.
    for (const float T : {0.2f, 0.0f, -1.0f}) {
        // The letters only number the outputs in the order each routine returns them. That order
        // differs between models, and the slot lists below show where each output belongs.
        float Y, a, b, c, d, e;
        as08_model(tables, s.M, s.Rrup, s.Rjb, abs_Rx, s.Frv, s.Fnm, s.Fhw, s.AS, s.Ztor, s.Dip, s.W,
                   s.Vs30, s.Zsed1p0, T, Y, a, b, c, d, e);
        EXPECT_EQ(evaluate("AS08", s, T), (slots{Y, a, b, c, ynull, d, e})) << "AS08 T=" << T;

        ba08_model(tables, s.M, s.Rjb, s.U, s.SS, s.NS, s.RS, s.Vs30, T, Y, a, b, c, d, e);
        // BA08 returns sigma, then a tau and its total for the unspecified mechanism, then the
        // same pair for the specified one. The slots group the two taus before the two totals,
        // hence b, d, c, e.
        EXPECT_EQ(evaluate("BA08", s, T), (slots{Y, a, ynull, b, d, c, e})) << "BA08 T=" << T;

        cb08_model(tables, s.M, s.Rrup, s.Rjb, s.Frv, s.Fnm, s.Ztor, s.Dip, s.Vs30, s.Zsed2p5_km, T, Y,
                   a, b, c, d);
        // CB08 has a single sigma and a single tau, so both second places stay missing while both
        // total slots are filled.
        EXPECT_EQ(evaluate("CB08", s, T), (slots{Y, a, ynull, b, ynull, c, d})) << "CB08 T=" << T;

        float f;
        cy08_model(tables, s.M, s.Rrup, s.Rjb, s.Rx, s.Fhw, s.Dip, s.Ztor, s.Frv, s.Fnm, s.AS, s.Vs30,
                   s.Zsed1p0, T, Y, a, b, c, d, f);
        // CY08 returns tau first, then each sigma followed by its total, so a lands in slot 3 and
        // the two sigmas b and d come forward to slots 1 and 2.
        EXPECT_EQ(evaluate("CY08", s, T), (slots{Y, b, d, a, ynull, c, f})) << "CY08 T=" << T;
    }
}

TEST_F(Evaluation, DeveloperCodeIsUpperCasedAndAnUnknownOneEndsTheRun) {
    const scenario s;
    EXPECT_EQ(evaluate("as08", s, 0.2f), evaluate("AS08", s, 0.2f));
    EXPECT_EQ(gm("cy08", s, 0.3f), gm("CY08", s, 0.3f));
    EXPECT_EQ(fatal_message([&] { evaluate("XX08", s, 0.2f); }),
              " ERROR: developer = XX08; not valid; QUITTING!!!");
}

TEST_F(Evaluation, PeakMotionsAreEvaluatedAtTheirOwnPeriod) {
    const scenario s;
    for (const char* developer : developers) {
        for (const float T : {0.0f, -1.0f}) {
            // Exact equality, because a peak motion has no neighbouring period to interpolate with
            // and no logarithm could be taken of 0 or -1.
            EXPECT_EQ(gm(developer, s, T), evaluate(developer, s, T)) << developer << " T=" << T;
        }
    }
}

TEST_F(Evaluation, TabulatedPeriodIsReproducedAtBothEndsOfItsInterval) {
    const scenario s;
    for (const char* developer : developers) {
        // 0.2 s is the lower end of its interval: standard deviations exact,
        // the median through ln and exp.
        const slots at_lower = evaluate(developer, s, 0.2f);
        const slots lower = gm(developer, s, 0.2f);
        EXPECT_NEAR(lower[0], at_lower[0], 2e-6f * at_lower[0]) << developer;
        // At the lower end the weight is ln(1) = 0, so the linear formula reduces to the lower
        // value with no rounding.
        for (std::size_t k = 1; k < 7; ++k) EXPECT_EQ(lower[k], at_lower[k]) << developer << k;

        // 10 s is the upper end of the last interval (7.5 to 10 s).
        expect_near_slots(gm(developer, s, 10.0f), evaluate(developer, s, 10.0f), 5e-6f,
                          std::string(developer) + " T=10");
    }
}

TEST_F(Evaluation, SpectralPeriodBetweenTwoRowsIsInterpolated) {
    const scenario s;
    const struct {
        const char* developer;
        float T, Tb, Te;
        // Typed in as numbers so the routine's weight is tested against an independent value. For
        // 0.04 between 0.03 and 0.05 it is ln(4/3) / ln(5/3) = 0.28768 / 0.51083 = 0.56317; where
        // 0.04 is itself a row, it is 0.
        double w;
    } cases[] = {
        // Geometric midpoints: weight 1/2 in ln T.
        {"AS08", 0.2236068f, 0.2f, 0.25f, 0.5}, {"BA08", 0.2236068f, 0.2f, 0.25f, 0.5},
        {"CB08", 0.2236068f, 0.2f, 0.25f, 0.5}, {"CY08", 0.2236068f, 0.2f, 0.25f, 0.5},
        {"AS08", 8.660254f, 7.5f, 10.0f, 0.5},  {"CY08", 8.660254f, 7.5f, 10.0f, 0.5},
        // 0.04 s is a row of AS08 and CY08 only.
        {"BA08", 0.04f, 0.03f, 0.05f, 0.5631708}, {"CB08", 0.04f, 0.03f, 0.05f, 0.5631708},
        {"AS08", 0.04f, 0.04f, 0.05f, 0.0},       {"CY08", 0.04f, 0.04f, 0.05f, 0.0},
    };
    for (const auto& c : cases) {
        const slots expected =
            expected_between(evaluate(c.developer, s, c.Tb), evaluate(c.developer, s, c.Te), c.w);
        expect_near_slots(gm(c.developer, s, c.T), expected, 1e-5f,
                          std::string(c.developer) + " T=" + free_format(c.T));
    }
}

// A record's inputs with a different style-of-faulting flag set and a different
// sediment depth for each model, so that each model shows whose inputs it got.
struct record : scenario {
    // AS08 is told reverse, CB08 normal and CY08 neither, so flags handed to the wrong model
    // change its result.
    float Frv_AS08 = 1.0f, Fnm_AS08 = 0.0f, Frv_cb08 = 0.0f, Fnm_cb08 = 1.0f;
    float Frv_cy08 = 0.0f, Fnm_cy08 = 0.0f;
    float Zsed1p0_AS08 = 300.0f, Zsed1p0_CY08 = 900.0f;

    // Builds the single-model scenario that should match this record in the four-model call.
    scenario for_model(const std::string& developer) const {
        // Copies only the scenario part of the record; the per-model members are then folded into
        // its shared fields. BA08 gets the AS08 values, which has no effect because it takes none
        // of these three inputs.
        scenario s = *this;
        s.Frv = developer == "CB08" ? Frv_cb08 : developer == "CY08" ? Frv_cy08 : Frv_AS08;
        s.Fnm = developer == "CB08" ? Fnm_cb08 : developer == "CY08" ? Fnm_cy08 : Fnm_AS08;
        s.Zsed1p0 = developer == "CY08" ? Zsed1p0_CY08 : Zsed1p0_AS08;
        return s;
    }
};

// The four models through get_gm_for_as08_ba08_cb08_cy08, in slot order; the
// slots it does not return (always -9.99 from get_nga08_gm) are set to ynull.
std::array<slots, 4> gm_all(const record& r, const float& T, const bool& absrake_gt_180) {
    slots as{}, ba{}, cb{}, cy{};
    // The remaining slots start at 0, so one that the routine failed to write would differ from
    // the single-model result.
    as[4] = ba[2] = cb[2] = cb[4] = cy[4] = ynull;
    // The argument list skips the slots preset above, for example as[4] between as[3] and as[5].
    // The output order within each model must follow the slot order.
    get_gm_for_as08_ba08_cb08_cy08(
        Evaluation::loaded(), r.M, r.AS, r.Dip, r.W, r.Ztor, r.Vs30, r.Rrup, r.Rjb, r.Rx, r.Fhw, T, per_as.data(),
        nper_as, 1, 22, per_ba.data(), nper_ba, 1, 21, per_cb.data(), nper_cb, 1, 21,
        per_cy.data(), nper_cy, 1, 22, r.Zsed1p0_AS08, r.Zsed1p0_CY08, r.Zsed2p5_km, r.Frv_AS08,
        r.Fnm_AS08, r.U, r.SS, r.NS, r.RS, r.Frv_cb08, r.Fnm_cb08, r.Frv_cy08, r.Fnm_cy08, as[0],
        as[1], as[2], as[3], as[5], as[6], ba[0], ba[1], ba[3], ba[4], ba[5], ba[6], cb[0], cb[1],
        cb[3], cb[5], cb[6], cy[0], cy[1], cy[2], cy[3], cy[5], cy[6], ynull, absrake_gt_180);
    return {as, ba, cb, cy};
}

slots all_missing() {
    slots r{};
    r.fill(ynull);
    return r;
}

TEST_F(Evaluation, FourModelsEachGetTheirOwnInputsAndSlots) {
    const record r;
    for (const float T : {0.2236068f, 0.0f, -1.0f}) {
        const std::array<slots, 4> all = gm_all(r, T, false);
        for (std::size_t m = 0; m < 4; ++m) {
            // gm runs one model at a time with that model's own inputs, so exact equality also
            // shows that the models don't affect each other in the combined call.
            EXPECT_EQ(all[m], gm(developers[m], r.for_model(developers[m]), T))
                << developers[m] << " T=" << T;
        }
    }
}

TEST_F(Evaluation, UnspecifiedRakeLeavesOnlyBa08) {
    const record r;
    for (const float T : {0.0f, -1.0f, 0.2236068f}) {
        const std::array<slots, 4> all = gm_all(r, T, true);
        EXPECT_EQ(all[0], all_missing()) << "AS08 T=" << T;
        // gm is called with its rake flag off, so equality shows that the flag leaves BA08
        // untouched.
        EXPECT_EQ(all[1], gm("BA08", r.for_model("BA08"), T)) << "BA08 T=" << T;
        // Rules out agreement merely because both sides are -9.99.
        EXPECT_GT(all[1][0], 0.0f) << "BA08 T=" << T;
        EXPECT_EQ(all[2], all_missing()) << "CB08 T=" << T;
        EXPECT_EQ(all[3], all_missing()) << "CY08 T=" << T;
    }
}

TEST_F(Evaluation, AftershockHasNoBa08OrCb08Values) {
    scenario s;
    s.AS = 1.0f;
    // Covers peak motions, a row shared by all tables, a period between rows, and 0.04 s, which is
    // a row for AS08 and CY08 but is interpolated for the others.
    for (const float T : {0.0f, -1.0f, 0.2f, 0.2236068f, 0.04f}) {
        EXPECT_EQ(gm("BA08", s, T), all_missing()) << "T=" << T;
        EXPECT_EQ(gm("CB08", s, T), all_missing()) << "T=" << T;
        for (const char* developer : {"AS08", "CY08"}) {
            const slots r = gm(developer, s, T);
            EXPECT_GT(r[0], 0.0f) << developer << " T=" << T;
            EXPECT_GT(r[1], 0.0f) << developer << " T=" << T;
        }
    }
}

TEST_F(Evaluation, SlotWithoutAModelValueStaysMissingBetweenRows) {
    const scenario s;
    const float T = 0.2236068f;
    // Exact comparison: the mark must come through interpolation unchanged, not just close to
    // -9.99.
    EXPECT_EQ(gm("AS08", s, T)[4], ynull);
    EXPECT_EQ(gm("BA08", s, T)[2], ynull);
    EXPECT_EQ(gm("CB08", s, T)[2], ynull);
    EXPECT_EQ(gm("CB08", s, T)[4], ynull);
    EXPECT_EQ(gm("CY08", s, T)[4], ynull);
}

TEST_F(Evaluation, PeriodBeyondTheTablesEndsTheRunAtTheFirstModelThatTestsIt) {
    const record r;
    const std::string head = " ERROR: per = 10.5 is outside the tabulated range in per_gmpe table\n";
    // AS08 comes first and lists its 24 periods; with the rake unspecified
    // only BA08 evaluates, and its table has no 0.04 s.
    const std::string with_rake = fatal_message([&] { gm_all(r, 10.5f, false); });
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the
    // message starts with head.
    EXPECT_EQ(with_rake.rfind(head, 0), 0u) << with_rake;
    // The row for 0.04 in the listing rules out the BA08 and CB08 tables.
    EXPECT_NE(with_rake.find("\n 0.03\n 0.04\n 0.05\n"), std::string::npos) << with_rake;
    const std::string without_rake = fatal_message([&] { gm_all(r, 10.5f, true); });
    EXPECT_EQ(without_rake.rfind(head, 0), 0u) << without_rake;
    // 0.05 directly after 0.03 rules out the AS08 and CY08 tables, so the range test was not run
    // on AS08 first.
    EXPECT_NE(without_rake.find("\n 0.03\n 0.05\n"), std::string::npos) << without_rake;
}

// The published four-model routine computes the bytes of evaluate_models,
// which the program runs on: each model's outputs in their own place.
TEST_F(Evaluation, FourModelRoutineIsTheStructEvaluation) {
    const record r;
    for (const bool rake_unspecified : {false, true}) {
        for (const float AS : {0.0f, 1.0f}) {
            // An interpolated period, a row in two of the tables only, both peak motions, and the
            // last spectral row, which is the upper end of its interval.
            for (const float T : {0.2236068f, 0.04f, 0.0f, -1.0f, 10.0f}) {
                record q = r;
                q.AS = AS;
                const std::array<slots, 4> all = gm_all(q, T, rake_unspecified);
                model_inputs in;
                in.T = T;
                in.rake_unspecified = rake_unspecified;
                // BA08 and CB08 inputs have no aftershock member, so this flag has to agree with
                // the AS value given to the other two models.
                in.aftershock = AS == 1.0f;
                // These lists are positional. AS08 gets the absolute Rx, as the published routine
                // passes it, while CY08 further down keeps the sign.
                in.as08 = {q.M, q.Rrup, q.Rjb, std::abs(q.Rx), q.Frv_AS08, q.Fnm_AS08, q.Fhw, AS,
                           q.Ztor, q.Dip, q.W, q.Vs30, q.Zsed1p0_AS08};
                in.ba08 = {q.M, q.Rjb, q.U, q.SS, q.NS, q.RS, q.Vs30};
                in.cb08 = {q.M, q.Rrup, q.Rjb, q.Frv_cb08, q.Fnm_cb08, q.Ztor, q.Dip, q.Vs30,
                           q.Zsed2p5_km};
                in.cy08 = {q.M, q.Rrup, q.Rjb, q.Rx, q.Fhw, q.Dip, q.Ztor, q.Frv_cy08, q.Fnm_cy08,
                           AS, q.Vs30, q.Zsed1p0_CY08};
                const ground_motion g = evaluate_models(loaded(), in);
                const std::string what = "T=" + free_format(T) + " AS=" + free_format(AS) +
                                         (rake_unspecified ? " no rake" : "");
                const as08_outputs& a = g.as08;
                const ba08_outputs& b = g.ba08;
                const cb08_outputs& c = g.cb08;
                const cy08_outputs& y = g.cy08;
                // Here the slots are filled from named members, which ties each slot number to a
                // definite output of the model.
                EXPECT_EQ(all[0], (slots{a.Y, a.Sigest, a.Sigmea, a.Tau, ynull, a.SigTest, a.SigTmea}))
                    << what;
                EXPECT_EQ(all[1], (slots{b.Y, b.Sigma, ynull, b.Tau_U, b.Tau_M, b.Sig_TU, b.Sig_TM}))
                    << what;
                EXPECT_EQ(all[2], (slots{c.Y, c.Sigma, ynull, c.Tau, ynull, c.SigArb, c.SigT})) << what;
                EXPECT_EQ(all[3], (slots{y.Y, y.SigInfer, y.SigMeas, y.Tau, ynull, y.SigTinfer,
                                         y.SigTmeas})) << what;
            }
        }
    }
}

// The set-up routines join the trimmed setting straight onto the file names,
// as a control file's directory setting names them.
TEST(PublishedSetUp, SettingIsTrimmedInPlaceAndJoinedStraightOn) {
    // A table set of its own, not the fixture's, so that loading CB08 alone can be seen to leave
    // AS08 empty.
    model_tables tables;
    std::string setting = testing::directory_setting("  " KESTRELSHAKE_DATA_DIR "/coefficients/");
    cb08_model_setup(tables, setting);
    EXPECT_TRUE(tables.cb08.loaded());
    EXPECT_FALSE(tables.as08.loaded());
    // Only the beginning is checked: the two leading blanks must be gone from the caller's own
    // string.
    EXPECT_EQ(setting.rfind(KESTRELSHAKE_DATA_DIR "/coefficients/", 0), 0u) << setting;
    std::string without_separator = testing::directory_setting(KESTRELSHAKE_DATA_DIR "/coefficients");
    // Uses the same table set that has just loaded successfully, so the final check shows that a
    // failed load also discards the coefficients from before.
    const std::string message = fatal_message([&] { cb08_model_setup(tables, without_separator); });
    EXPECT_NE(message.find(KESTRELSHAKE_DATA_DIR "/coefficientsCB08_COEFS.TXT"), std::string::npos)
        << message;
    EXPECT_FALSE(tables.cb08.loaded()) << "a refused file leaves the table empty";
}

}  // namespace
}  // namespace kestrelshake
