// Rx and Rrup of a site from Rjb, the rupture plane and the azimuth. Expected
// values are evaluated independently in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kestrelshake/error.hpp"
#include "kestrelshake/scenario.hpp"

namespace ks = kestrelshake;

namespace {

// The fields are filled by position in the table below. rrup_given goes to rx_calc_sub alone, and
// -1 there stands for no given distance; rx and rrup are the expected results.
struct geometry_case {
    const char* what;
    float rjb, ztor, w, dip, azimuth, rrup_given;
    float rx, rrup;
};

// Relative above 1 and absolute below it, so that an expected 0 still leaves some room: -10 allows
// 2e-5, 0 allows 2e-6.
float tolerance(float expected) { return 2e-6f * std::max(1.0f, std::abs(expected)); }

TEST(FaultGeometry, RxAndRrupFollowTheSiteAndTheRupturePlane) {
    // For the closest point inside the plane, Rx is 10 + 16 cos 60 = 18 and Rrup is 18 sin 60 + 1
    // cos 60 = 16.088. With rjb 0, ztor 2.5 and a given rrup of 3, Rx is sqrt(9 - 6.25) = 1.6583.
    const geometry_case cases[] = {
        {"footwall perpendicular", 10, 3, 10, 45, -90, -1, -10, 10.44031f},
        {"footwall oblique", 10, 3, 10, 45, -30, -1, -5, 10.44031f},
        {"vertical fault, site on the trace", 0, 2, 10, 90, 90, -1, 0, 2},
        {"vertical fault, on the trace with rrup given", 0, 2, 10, 90, 90, 5, 0, 2},
        {"vertical fault, hanging-wall side", 10, 2, 10, 90, 90, -1, 10, 10.19804f},
        {"azimuth 90, closest point inside the plane", 10, 1, 16, 60, 90, -1, 18, 16.08846f},
        {"azimuth 90, closest point on the bottom edge", 10, 1, 10, 45, 90, -1, 17.07107f,
         12.85076f},
        {"rjb 0, rrup not given", 0, 2, 10, 45, 90, -1, 3.535534f, 3.914214f},
        {"rjb 0, given rrup reaches the top edge", 0, 2.5f, 10, 45, 90, 3, 1.658312f, 3},
        {"rjb 0, given rrup reaches the plane", 0, 2.5f, 10, 45, 90, 5, 4.571068f, 5},
        {"rjb 0 with an oblique azimuth", 0, 2, 10, 45, 30, -1, 3.535534f, 7.26781f},
        {"azimuth 0", 10, 3, 10, 45, 0, -1, 0, 10.44031f},
        {"azimuth 180", 10, 3, 10, 45, 180, -1, 0, 10.44031f},
        {"oblique, within the projection's strip", 5, 1, 10, 45, 30, -1, 2.886751f, 5.70556f},
        {"oblique, beyond the strip (arcsine)", 20, 1, 10, 45, 30, -1, 11.28748f, 21.39423f},
        {"obtuse, beyond the strip (arcsine)", 20, 1, 10, 45, 150, -1, 11.28748f, 21.39423f},
    };
    for (const auto& c : cases) {
        // A start value that no row expects, so a routine that leaves its output unset fails the
        // comparison.
        float rx = -12345.0f;
        ks::rx_calc_sub(rx, c.rjb, c.ztor, c.w, c.dip, c.azimuth, c.rrup_given);
        EXPECT_NEAR(rx, c.rx, tolerance(c.rx)) << c.what;
        float rrup = -12345.0f;
        // Takes the Rx just computed, not the table's, so the two routines are checked as a chain.
        ks::rrup_calc_sub(rrup, c.rjb, rx, c.ztor, c.w, c.dip, c.azimuth);
        EXPECT_NEAR(rrup, c.rrup, tolerance(c.rrup)) << c.what;
    }
}

TEST(FaultGeometry, AzimuthBeyond180EndsTheRunInBothRoutines) {
    const std::pair<float, std::string> cases[] = {
        {181.0f, " Invalid azimuth (= 181) for this call to rx_calc; QUITTING!"},
        {-181.0f, " Invalid azimuth (= -181) for this call to rx_calc; QUITTING!"},
        {180.5f, " Invalid azimuth (= 180.5) for this call to rx_calc; QUITTING!"},
    };
    for (const auto& [azimuth, message] : cases) {
        float out = 0.0f;
        try {
            ks::rx_calc_sub(out, 10.0f, 1.0f, 10.0f, 45.0f, azimuth, -1.0f);
            // Reached only if the call returns; without it a routine that throws nothing would
            // pass.
            ADD_FAILURE() << "rx_calc_sub accepted azimuth " << azimuth;
        } catch (const ks::fatal_error& e) {
            EXPECT_EQ(e.what(), message);
        }
        try {
            ks::rrup_calc_sub(out, 10.0f, 5.0f, 1.0f, 10.0f, 45.0f, azimuth);
            ADD_FAILURE() << "rrup_calc_sub accepted azimuth " << azimuth;
        } catch (const ks::fatal_error& e) {
            // The text names rx_calc here too, although rrup_calc_sub raised it.
            EXPECT_EQ(e.what(), message);
        }
    }
}

}  // namespace
