/*
 * Fills a four-word state through splitmix64 and draws from it; each uniform deviate uses up
 * exactly one next(), so results depend on the order of calls.
 */
#include "prng.hpp"

namespace kestrelshake::conversion_fit {

namespace {

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

std::uint64_t splitmix64(std::uint64_t& state) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

xoshiro256ss::xoshiro256ss(std::uint64_t seed) {
    // Successive splitmix64 outputs differ from one another, so the state cannot be all zero, from
    // which next() would return only zeros.
    for (std::uint64_t& word : s_) word = splitmix64(seed);
}

std::uint64_t xoshiro256ss::next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

double xoshiro256ss::uniform() {
    // The shift leaves 53 bits, which a double holds exactly, so the largest result is 1 - 2^-53.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double xoshiro256ss::uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

}  // namespace kestrelshake::conversion_fit
