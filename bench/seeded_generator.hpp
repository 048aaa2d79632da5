// A fixed pseudo-random generator (splitmix64), so that a seed gives the same
// records on every machine: for the timing runs' generated control files, and
// the parallel-run tests' control files alike.
#pragma once

#include <cstdint>

namespace kestrelshake::bench {

struct seeded_generator {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Evenly in [lo, hi).
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1.0p-53;
    }
    bool chance(double p) { return uniform(0, 1) < p; }
    // One of 0 to n - 1.
    int pick(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

}  // namespace kestrelshake::bench
