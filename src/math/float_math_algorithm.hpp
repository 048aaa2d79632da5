// The one definition of the exp, log and pow arithmetic, written once over a
// set of lanes L (one value for the scalar routines, 4 or 8 for the vector
// code) so that every lane takes exactly the operations of the scalar routine.
//
// L names four lane types, each a class of its instruction set's file:
//   L::f32  float lanes       L::u32  their bit patterns
//   L::f64  double lanes      L::u64  their bit patterns
// with the operations used below (arithmetic; fused_multiply_add, one
// rounding; widen and narrow between float and double, rounding to nearest;
// bit casts; logical and arithmetic shifts; table look-ups by lane; unsigned
// comparisons giving a bit per lane).
//
// The cores take arguments away from the special cases (the scalar routines
// of float_math.cpp screen those); the array driver sends every lane of a
// special case to the scalar routine instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "math/float_math.hpp"
#include "math/float_math_tables.hpp"

// The cores are inlined into each caller, so that they are built with the
// caller's instruction set (the fused multiply-add instruction in the scalar
// routines' clone for it).
#define KESTRELSHAKE_MATH_INLINE inline __attribute__((always_inline))

namespace kestrelshake::math::detail {

// e^x for |x| < 88 (and for the rest below the overflow and underflow
// thresholds): x 32/ln2 = k + r, e^x = 2^(k/32) 2^(r/32), the first from the
// table and the exponent bits, the second a cubic in r.
template <class L>
KESTRELSHAKE_MATH_INLINE typename L::f32 exp_core(const typename L::f32& x) {
    using f64 = typename L::f64;
    using u64 = typename L::u64;
    const f64 xd = widen(x);
    const f64 shifted = fused_multiply_add(f64(exp_inv_ln2_scaled), xd, f64(exp_shift));
    const u64 ki = bits_of(shifted);
    const f64 kd = shifted - f64(exp_shift);
    const f64 r = fused_multiply_add(f64(exp_inv_ln2_scaled), xd, -kd);
    const u64 t = look_up(exp2_table.data(), ki & u64(31)) + (ki << (52 - exp2_table_bits));
    const f64 s = double_of(t);
    const f64 z = fused_multiply_add(f64(exp_poly_scaled[0]), r, f64(exp_poly_scaled[1]));
    const f64 r2 = r * r;
    f64 y = fused_multiply_add(f64(exp_poly_scaled[2]), r, f64(1.0));
    y = fused_multiply_add(z, r2, y);
    return narrow(y * s);
}

// ln x for a positive normal x (bits ix): x = 2^k z with z in [0x3f330000,
// 2 * 0x3f330000), ln x = ln(z/c) + ln c + k ln 2 with c from the table and
// ln(z/c) = log1p(r) a quartic in r = z/c - 1.
template <class L>
KESTRELSHAKE_MATH_INLINE typename L::f32 log_core(const typename L::u32& ix) {
    using f64 = typename L::f64;
    using u32 = typename L::u32;
    const u32 tmp = ix - u32(log_interval_start);
    const u32 i = (tmp >> (23 - log_table_bits)) & u32(15);
    const u32 k = shift_right_arithmetic(tmp, 23);
    const u32 iz = ix - (tmp & u32(0x1ffu << 23));
    const f64 inv_c = look_up(log_inv_c.data(), i);
    const f64 ln_c = look_up(log_ln_c.data(), i);
    const f64 z = widen(float_of(iz));
    const f64 r = fused_multiply_add(z, inv_c, f64(-1.0));
    const f64 y0 = fused_multiply_add(signed_to_double(k), f64(ln2), ln_c);
    const f64 r2 = r * r;
    f64 y = fused_multiply_add(f64(log_poly[1]), r, f64(log_poly[2]));
    y = fused_multiply_add(f64(log_poly[0]), r2, y);
    y = fused_multiply_add(y, r2, y0 + r);
    return narrow(y);
}

// log2 x in double precision for a positive x (bits ix, a subnormal x
// normalised with a negative exponent field): the log reduction with a
// quintic for log1p(r)/ln 2.
template <class L>
KESTRELSHAKE_MATH_INLINE typename L::f64 log2_core(const typename L::u32& ix) {
    using f64 = typename L::f64;
    using u32 = typename L::u32;
    const u32 tmp = ix - u32(log_interval_start);
    const u32 i = (tmp >> (23 - log_table_bits)) & u32(15);
    const u32 top = tmp & u32(0xff800000u);
    const u32 iz = ix - top;
    const u32 k = shift_right_arithmetic(top, 23);
    const f64 inv_c = look_up(log_inv_c.data(), i);
    const f64 log2_c = look_up(log2_log2_c.data(), i);
    const f64 z = widen(float_of(iz));
    const f64 r = fused_multiply_add(z, inv_c, f64(-1.0));
    const f64 y0 = log2_c + signed_to_double(k);
    const f64 r2 = r * r;
    const f64 y = fused_multiply_add(f64(log2_poly[0]), r, f64(log2_poly[1]));
    const f64 p = fused_multiply_add(f64(log2_poly[2]), r, f64(log2_poly[3]));
    const f64 r4 = r2 * r2;
    f64 q = fused_multiply_add(f64(log2_poly[4]), r, y0);
    q = fused_multiply_add(p, r2, q);
    return fused_multiply_add(y, r4, q);
}

// 2^xd for |xd| < 150, its sign bit set by sign_bias (1 << 16 for a negative
// result): xd = k/32 + r, 2^(k/32) from the table, 2^r a cubic.
template <class L>
KESTRELSHAKE_MATH_INLINE typename L::f64 exp2_core(const typename L::f64& xd, const typename L::u64& sign_bias) {
    using f64 = typename L::f64;
    using u64 = typename L::u64;
    const f64 shifted = xd + f64(exp2_shift_scaled);
    const u64 ki = bits_of(shifted);
    const f64 kd = shifted - f64(exp2_shift_scaled);
    const f64 r = xd - kd;
    const u64 t = look_up(exp2_table.data(), ki & u64(31)) +
                  ((ki + sign_bias) << (52 - exp2_table_bits));
    const f64 s = double_of(t);
    const f64 z = fused_multiply_add(f64(exp2_poly[0]), r, f64(exp2_poly[1]));
    const f64 r2 = r * r;
    f64 y = fused_multiply_add(f64(exp2_poly[2]), r, f64(1.0));
    y = fused_multiply_add(z, r2, y);
    return y * s;
}

// Lanes that need the scalar routine, a bit per lane.

// exp: |x| >= 88, infinities and NaN (the thresholds of overflow and underflow lie there).
template <class L>
KESTRELSHAKE_MATH_INLINE unsigned exp_special_lanes(const typename L::u32& ix) {
    using u32 = typename L::u32;
    return at_least_unsigned((ix >> 20) & u32(0x7ff), 0x42b);
}

// log and the base of pow: zero, negative, subnormal, infinite and NaN x.
template <class L>
KESTRELSHAKE_MATH_INLINE unsigned log_special_lanes(const typename L::u32& ix) {
    using u32 = typename L::u32;
    return at_least_unsigned(ix - u32(0x00800000), 0x7f800000 - 0x00800000);
}

// The exponent of pow: zero, infinite or NaN y.
template <class L>
KESTRELSHAKE_MATH_INLINE unsigned pow_exponent_special_lanes(const typename L::u32& iy) {
    using u32 = typename L::u32;
    return at_least_unsigned((iy << 1) - u32(1), 2u * 0x7f800000 - 1);
}

// pow near overflow or underflow: |y log2 x| >= 126.
template <class L>
KESTRELSHAKE_MATH_INLINE unsigned pow_range_special_lanes(const typename L::f64& ylogx) {
    using u64 = typename L::u64;
    constexpr std::uint64_t bits_126 = 0x405f800000000000;  // 126.0
    return at_least_unsigned((bits_of(ylogx) >> 47) & u64(0xffff), bits_126 >> 47);
}

// The array drivers of one instruction set: whole groups of lanes through the
// cores, special lanes and the tail through the scalar routine. A special
// lane's argument is kept before the group's results are stored, since out
// may be x.

template <class L>
void exp_array(const float* x, float* out, std::size_t n) {
    constexpr std::size_t w = L::width;
    std::size_t i = 0;
    for (; i + w <= n; i += w) {
        const typename L::f32 v = L::load(x + i);
        const unsigned special = exp_special_lanes<L>(bits_of(v));
        float kept[w];
        if (special != 0) L::store(kept, v);
        L::store(out + i, exp_core<L>(v));
        for (std::size_t j = 0; j < w; ++j) {
            if ((special >> j) & 1u) out[i + j] = math::exp(kept[j]);
        }
    }
    for (; i < n; ++i) out[i] = math::exp(x[i]);
}

template <class L>
void log_array(const float* x, float* out, std::size_t n) {
    constexpr std::size_t w = L::width;
    std::size_t i = 0;
    for (; i + w <= n; i += w) {
        const typename L::f32 v = L::load(x + i);
        const typename L::u32 ix = bits_of(v);
        const unsigned special = log_special_lanes<L>(ix);
        float kept[w];
        if (special != 0) L::store(kept, v);
        L::store(out + i, log_core<L>(ix));
        for (std::size_t j = 0; j < w; ++j) {
            if ((special >> j) & 1u) out[i + j] = math::log(kept[j]);
        }
    }
    for (; i < n; ++i) out[i] = math::log(x[i]);
}

template <class L>
void pow_array(const float* x, const float* y, float* out, std::size_t n) {
    using f64 = typename L::f64;
    using u64 = typename L::u64;
    constexpr std::size_t w = L::width;
    std::size_t i = 0;
    for (; i + w <= n; i += w) {
        const typename L::f32 vx = L::load(x + i);
        const typename L::f32 vy = L::load(y + i);
        const typename L::u32 ix = bits_of(vx);
        const f64 ylogx = widen(vy) * log2_core<L>(ix);
        const unsigned special = log_special_lanes<L>(ix) |
                                 pow_exponent_special_lanes<L>(bits_of(vy)) |
                                 pow_range_special_lanes<L>(ylogx);
        float kept_x[w];
        float kept_y[w];
        if (special != 0) {
            L::store(kept_x, vx);
            L::store(kept_y, vy);
        }
        L::store(out + i, narrow(exp2_core<L>(ylogx, u64(0))));
        for (std::size_t j = 0; j < w; ++j) {
            if ((special >> j) & 1u) out[i + j] = math::pow(kept_x[j], kept_y[j]);
        }
    }
    for (; i < n; ++i) out[i] = math::pow(x[i], y[i]);
}

}  // namespace kestrelshake::math::detail
