// Angles in single precision: the one pi of the models and of the derivation
// of their inputs, and the two ways their formulas turn degrees into radians.
#pragma once

#include <numbers>

namespace kestrelshake {

// pi rounded to single precision; the same float as 4 atan(1) computed in
// single precision.
inline constexpr float pi = std::numbers::pi_v<float>;

// Radians per degree: pi / 180 rounded to single precision.
inline constexpr float radians_per_degree = pi / 180.0f;

// An angle in degrees to radians as the derivation of the scenario computes it:
// the angle times the rounded factor radians_per_degree.
inline float deg_to_rad(const float& angle) { return angle * radians_per_degree; }

// An angle in degrees to radians as the AS08 and CY08 formulas compute it: the
// angle times pi, rounded, then divided by 180. It differs from deg_to_rad in
// the last bit for about four angles in ten, so each formula keeps its own.
inline float deg_to_rad_pi_first(const float& angle) { return angle * pi / 180.0f; }

}  // namespace kestrelshake
