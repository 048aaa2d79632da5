// Angles in single precision.
#pragma once

#include <numbers>

namespace kestrelshake {

// Radians per degree: pi / 180 rounded to single precision (pi itself being the
// single-precision 4 atan(1)).
inline constexpr float radians_per_degree = std::numbers::pi_v<float> / 180.0f;

// An angle in degrees to radians: the angle times the rounded factor.
inline float deg_to_rad(const float& angle) { return angle * radians_per_degree; }

}  // namespace kestrelshake
