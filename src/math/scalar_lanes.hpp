// One lane: the lane types of float_math_algorithm.hpp for the scalar
// routines and the portable code. Every operation is one IEEE operation on one
// value; fused_multiply_add is std::fma, a single rounding on every machine.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "math/float_math_algorithm.hpp"

namespace kestrelshake::math::detail::scalar {

// An aggregate without a constructor, so it is built with braces, as in f32{x}; the other three
// lane types take parentheses.
struct f32 {
    float v;
};
// The explicit constructor keeps a bare integer from turning into a lane unnoticed, so shift
// counts and comparison bounds stay plain numbers.
struct u32 {
    std::uint32_t v;
    explicit u32(std::uint32_t value) : v(value) {}
};
struct f64 {
    double v;
    explicit f64(double value) : v(value) {}
};
struct u64 {
    std::uint64_t v;
    explicit u64(std::uint64_t value) : v(value) {}
};

struct lanes {
    using f32 = scalar::f32;
    using u32 = scalar::u32;
    using f64 = scalar::f64;
    using u64 = scalar::u64;
    static constexpr int width = 1;
};

KESTRELSHAKE_MATH_INLINE f64 operator+(f64 a, f64 b) { return f64(a.v + b.v); }
KESTRELSHAKE_MATH_INLINE f64 operator-(f64 a, f64 b) { return f64(a.v - b.v); }
KESTRELSHAKE_MATH_INLINE f64 operator*(f64 a, f64 b) { return f64(a.v * b.v); }
KESTRELSHAKE_MATH_INLINE f64 operator-(f64 a) { return f64(-a.v); }
KESTRELSHAKE_MATH_INLINE f64 fused_multiply_add(f64 a, f64 b, f64 c) { return f64(std::fma(a.v, b.v, c.v)); }
KESTRELSHAKE_MATH_INLINE f64 widen(f32 a) { return f64(static_cast<double>(a.v)); }
// Rounds to single precision, the step where the extra bits of the double arithmetic are dropped;
// widen is exact.
KESTRELSHAKE_MATH_INLINE f32 narrow(f64 a) { return f32{static_cast<float>(a.v)}; }
KESTRELSHAKE_MATH_INLINE u64 bits_of(f64 a) { return u64(std::bit_cast<std::uint64_t>(a.v)); }
KESTRELSHAKE_MATH_INLINE f64 double_of(u64 a) { return f64(std::bit_cast<double>(a.v)); }
KESTRELSHAKE_MATH_INLINE u64 operator&(u64 a, u64 b) { return u64(a.v & b.v); }
// Wraps modulo 2^64, so a negative k works in two's complement: exp2_table[0] plus -32 << 47 is
// 0x3fe0000000000000, the bits of 0.5.
KESTRELSHAKE_MATH_INLINE u64 operator+(u64 a, u64 b) { return u64(a.v + b.v); }
KESTRELSHAKE_MATH_INLINE u64 operator<<(u64 a, int s) { return u64(a.v << s); }
KESTRELSHAKE_MATH_INLINE u64 operator>>(u64 a, int s) { return u64(a.v >> s); }
// The index is not checked: the caller must first reduce it below the table size, for example with
// & 31 for exp2_table.
KESTRELSHAKE_MATH_INLINE u64 look_up(const std::uint64_t* table, u64 i) { return u64(table[i.v]); }

KESTRELSHAKE_MATH_INLINE u32 bits_of(f32 a) { return u32(std::bit_cast<std::uint32_t>(a.v)); }
KESTRELSHAKE_MATH_INLINE f32 float_of(u32 a) { return f32{std::bit_cast<float>(a.v)}; }
KESTRELSHAKE_MATH_INLINE u32 operator-(u32 a, u32 b) { return u32(a.v - b.v); }
KESTRELSHAKE_MATH_INLINE u32 operator&(u32 a, u32 b) { return u32(a.v & b.v); }
KESTRELSHAKE_MATH_INLINE u32 operator>>(u32 a, int s) { return u32(a.v >> s); }
KESTRELSHAKE_MATH_INLINE u32 operator<<(u32 a, int s) { return u32(a.v << s); }
// Copies the sign bit down, so a wrapped difference stays negative: 0x3f000000 - 0x3f330000 is
// 0xffcd0000, which shifted by 23 gives -1, where operator>> would give 511.
KESTRELSHAKE_MATH_INLINE u32 shift_right_arithmetic(u32 a, int s) {
    return u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(a.v) >> s));
}
// Reads the bits as signed, so 0xffffffff becomes -1.0; every 32-bit integer is exact in a double.
KESTRELSHAKE_MATH_INLINE f64 signed_to_double(u32 a) { return f64(static_cast<std::int32_t>(a.v)); }
KESTRELSHAKE_MATH_INLINE f64 look_up(const double* table, u32 i) { return f64(table[i.v]); }

// Compared as unsigned bits, a float with its sign bit set ranks above every positive one, so one
// bound can catch negative and large inputs together.
KESTRELSHAKE_MATH_INLINE unsigned at_least_unsigned(u32 a, std::uint32_t b) { return a.v >= b ? 1u : 0u; }
KESTRELSHAKE_MATH_INLINE unsigned at_least_unsigned(u64 a, std::uint64_t b) { return a.v >= b ? 1u : 0u; }

}  // namespace kestrelshake::math::detail::scalar
