// The record checks: flags that are not flags, and given rupture distances that
// no rupture can have, refused before any model is evaluated; records on the
// bound accepted and evaluated to finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "record/record.hpp"
#include "support/test_support.hpp"
#include "text/console.hpp"
#include "text/numbers.hpp"

namespace ks = kestrelshake;

namespace {

ks::scenario_record record_of(const std::string& line) {
    float v[ks::nvalues_record];
    EXPECT_TRUE(ks::read_values_from_text(line, v, ks::nvalues_record)) << line;
    ks::scenario_record r;
    ks::set_record_inputs(v, r.in);
    return r;
}

// The checks as the run makes them: the message of the first that fails, or "".
std::string fault_of(ks::scenario_record& r) {
    ks::rjb2rrup_cache conversion;
    const char* fault =
        ks::check_and_derive_record(std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/", r, conversion);
    return fault != nullptr ? fault : "";
}

std::string fault_of(const std::string& line) {
    ks::scenario_record r = record_of(line);
    return fault_of(r);
}

const std::string as_flag = " ERROR: AS is neither 0 nor 1, not a valid aftershock flag, SKIP TO NEXT RECORD!!!";
const std::string fhw_flag =
    " ERROR: Fhw_in is neither negative, 0 nor 1, not a valid hanging-wall flag, SKIP TO NEXT RECORD!!!";
const std::string above_top =
    " ERROR: Rjb = 0 and Rrup_in < Ztor, no closest point on the rupture, SKIP TO NEXT RECORD!!!";
const std::string too_near =
    " ERROR: Rrup_in < sqrt(Rjb^2+Ztor^2), nearer than any point of the rupture, SKIP TO NEXT RECORD!!!";

TEST(RecordChecks, FlagsMustBeFlags) {
    const struct {
        const char* line;
        const std::string& fault;
    } cases[] = {
        {"0.2 6.5 1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 2", as_flag},
        {"0.2 6.5 1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0.5", as_flag},
        {"0.2 6.5 1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 -1", as_flag},
        {"0.2 6.5 2 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0", fhw_flag},
        {"0.2 6.5 0.5 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0", fhw_flag},
        {"0.2 6.5 0.5 -50 10 -1 -1 0 -1 -1 -1 760 -1 -1 1", fhw_flag},
    };
    for (const auto& c : cases) EXPECT_EQ(fault_of(c.line), c.fault) << c.line;
    for (const char* line : {
             "0.2 6.5 1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0",
             "0.2 6.5 1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 1",
             "0.2 6.5 0 -50 10 -1 -1 0 -1 -1 -1 760 -1 -1 1",
             "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0",
             "0.2 6.5 -9.99 -50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0",
         }) {
        EXPECT_EQ(fault_of(line), "") << line;
    }
}

TEST(RecordChecks, FlagChecksComeAfterTheEarlierChecks) {
    // A record failing an earlier check keeps that check's message.
    EXPECT_EQ(fault_of("0.2 -1 2 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 2"),
              " ERROR: M is unspecified, SKIP TO NEXT RECORD!!!");
}

TEST(RecordChecks, RuptureDistanceNearerThanTheRuptureIsRefused) {
    const struct {
        const char* line;
        const std::string& fault;
    } cases[] = {
        {"0.2 6.5 1 90 5.0 0.05 -1 90 -1 -1 -1 400 -1 -1 0", too_near},   // Rrup_in < Rjb
        {"0.2 6.5 1 90 5.0 0.1 -1 90 -1 -1 -1 400 -1 -1 0", too_near},
        {"0.2 6.5 -1 50 3 4.999 -1 0 45 -1 4 760 -1 -1 0", too_near},    // hanging wall from the azimuth
        {"0.2 6.5 1 50 3 4.999 -1 0 45 -1 4 760 -1 -1 0", too_near},
        {"0.2 6.5 1 50 0 2.999 -1 0 45 -1 3 760 -1 -1 0", above_top},     // above the rupture
        {"0.2 6.5 0 -50 0 2.999 -1 0 45 -1 3 760 -1 -1 0", above_top},    // Rjb = 0 is the hanging wall
        {"0.2 6.5 1 50 0 0 -1 0 -1 -1 -1 760 -1 -1 0", above_top},        // Ztor derived below the surface
        {"0.2 6.5 1 50 3 5 -1 0 45 -1 4 760 -1 -1 0", ""},                // on the bound: 3-4-5
        {"0.2 6.5 1 50 7.5 7.5 -1 0 45 -1 0 760 -1 -1 0", ""},           // on the bound: Ztor 0
        {"0.2 6.5 1 50 0 3 -1 0 45 -1 3 760 -1 -1 0", ""},                // on the bound: Rjb 0
        {"0.2 6.5 0 -50 5 0.05 -1 0 -1 -1 -1 760 -1 -1 0", ""},          // footwall: Rrup_in not used
        {"0.2 6.5 -1 -50 5 0.05 -1 0 -1 -1 -1 760 -1 -1 0", ""},         // footwall from the azimuth
        {"0.2 6.5 1 50 5 -1 -1 0 -1 -1 -1 760 -1 -1 0", ""},             // Rrup_in unspecified
    };
    for (const auto& c : cases) EXPECT_EQ(fault_of(c.line), c.fault) << c.line;
}

// Records exactly on the bound, whatever the rounding of Ztor: accepted, and the
// models give finite values for them; one unit in the last place nearer is refused.
TEST(RecordChecks, RecordsOnTheBoundAreAcceptedAndEvaluated) {
    const ks::model_tables tables = ks::load_model_tables(std::string(KESTRELSHAKE_DATA_DIR) + "/coefficients");
    const char* lines[] = {
        "0.2 6.5 1 50 0 -1 -1 0 -1 -1 -1 760 -1 -1 0",     // Ztor derived
        "0.2 4.3 -1 50 0 -1 -1 90 -1 -1 -1 400 -1 -1 1",   // reverse, derived
        "1.0 7.1 1 50 0 -1 -1 -90 33.3 -1 0.7 300 -1 -1 0",
        "0.01 5.5 1 50 0 -1 -1 0 -1 -1 0.123 760 -1 -1 0",
        "-1 6.0 1 90 2.7 -1 -1 0 60 -1 1.1 500 -1 -1 0",   // Rjb > 0: bound sqrt(Rjb^2+Ztor^2)
        "0.5 6.8 -1 30 13.1 -1 -1 90 35 -1 6.9 500 -1 -1 0",
    };
    for (const char* line : lines) {
        ks::scenario_record probe = record_of(line);
        ASSERT_EQ(fault_of(probe), "") << line;
        const float squares = probe.in.Rjb * probe.in.Rjb + probe.derived.Ztor * probe.derived.Ztor;
        const float on_bound = std::sqrt(squares);
        if (probe.in.Rjb == 0.0f) {
            EXPECT_EQ(on_bound, probe.derived.Ztor) << line;
        }

        ks::scenario_record r = record_of(line);
        r.in.Rrup_in = on_bound;
        ASSERT_EQ(fault_of(r), "") << line << " Rrup_in " << on_bound;
        ks::evaluate_record(tables, r);
        for (const float value : {r.motion.as08.Y, r.motion.ba08.Y, r.motion.cb08.Y, r.motion.cy08.Y, r.motion.as08.SigTest,
                                  r.motion.cb08.SigT, r.motion.cy08.SigTinfer, r.derived.Rx, r.derived.Rrup}) {
            EXPECT_TRUE(std::isfinite(value)) << line;
        }
        EXPECT_GT(r.motion.cy08.Y, 1e-6f) << line;

        ks::scenario_record nearer = record_of(line);
        nearer.in.Rrup_in = std::nextafter(on_bound, 0.0f);
        EXPECT_EQ(fault_of(nearer), probe.in.Rjb == 0.0f ? above_top : too_near) << line;
    }
}

}  // namespace
