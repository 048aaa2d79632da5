// A pseudo-random generator of our own, so that a seed gives the same ruptures
// and sites with every compiler and standard library: splitmix64 expands the
// seed into the state of xoshiro256**, and uniform deviates take its top 53 bits.
#pragma once

#include <cstdint>

namespace kestrelshake::conversion_fit {

// One step of splitmix64: advances state and returns the next 64-bit output.
std::uint64_t splitmix64(std::uint64_t& state);

class xoshiro256ss {
public:
    explicit xoshiro256ss(std::uint64_t seed);
    std::uint64_t next();
    // Uniform on [0, 1), a multiple of 2^-53.
    double uniform();
    // Uniform on [lo, hi).
    double uniform(double lo, double hi);

private:
    std::uint64_t s_[4];
};

}  // namespace kestrelshake::conversion_fit
