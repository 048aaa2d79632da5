// The mark written for a result or flag that cannot be formed.
#pragma once

namespace kestrelshake {

// A model that does not apply to a scenario (BA08 and CB08 for an aftershock,
// every model but BA08 when the rake is unspecified) gets this value in place
// of its median and standard deviations; so does a flag that cannot be formed.
// The routines that take a `ynull` argument are given this value.
inline constexpr float missing_mark = -9.99f;

}  // namespace kestrelshake
