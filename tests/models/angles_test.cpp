// The one pi and the two degree-to-radian conversions, each against its steps
// rounded one at a time in double precision (exact products of floats, then one
// rounding to single precision per step).
#include <gtest/gtest.h>

#include <cmath>

#include "models/angles.hpp"

namespace kestrelshake {
namespace {

float rounded(double value) { return static_cast<float>(value); }

TEST(Angles, PiIsFourTimesTheSinglePrecisionArctangentOfOne) {
    volatile float one = 1.0f;
    EXPECT_EQ(pi, 4.0f * std::atan(one));
}

// Dips at which the two orders of rounding give different floats: merging one
// conversion into the other changes a hanging-wall term or a top of rupture.
TEST(Angles, EachConversionKeepsItsOwnOrderOfRounding) {
    const double pi_d = static_cast<double>(pi);
    const double rounded_factor = static_cast<double>(rounded(pi_d / 180.0));
    for (const float dip : {10.0f, 20.0f, 35.0f, 40.0f, 70.0f, 75.0f, 80.0f}) {
        SCOPED_TRACE(dip);
        const double dip_d = static_cast<double>(dip);
        const float factor_first = rounded(dip_d * rounded_factor);
        const float pi_first = rounded(static_cast<double>(rounded(dip_d * pi_d)) / 180.0);
        EXPECT_EQ(deg_to_rad(dip), factor_first);
        EXPECT_EQ(deg_to_rad_pi_first(dip), pi_first);
        EXPECT_NE(factor_first, pi_first);
    }
}

}  // namespace
}  // namespace kestrelshake
