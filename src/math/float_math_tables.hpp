// The published tables and polynomial coefficients of the table-driven
// single-precision exp, log and pow (Szabolcs Nagy's optimized-routines design,
// as in the GNU C library): numbers only.
#pragma once

#include <array>
#include <cstdint>

namespace kestrelshake::math::detail {

// exp and the exp2 part of pow: 2^(i/32) for i = 0..31 as double bit patterns,
// less i << 47, so that adding k << 47 gives 2^(k/32) for any integer k.
inline constexpr int exp2_table_bits = 5;
inline constexpr std::array<std::uint64_t, 32> exp2_table{
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540};

// 32/ln 2, for x * 32/ln 2 = k + r.
inline constexpr double exp_inv_ln2_scaled = 0x1.71547652b82fep+0 * 32;
// 1.5 * 2^52: adding it rounds a double to an integer in its low bits.
inline constexpr double exp_shift = 0x1.8p+52;
// The same for x = k/32 + r (the exp2 part of pow).
inline constexpr double exp2_shift_scaled = 0x1.8p+52 / 32;
// 2^r ~ 1 + C2 r + C1 r^2 + C0 r^3 for |r| <= 1/64 (exp2 part of pow).
inline constexpr std::array<double, 3> exp2_poly{0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3,
                                                 0x1.62e42ff0c52d6p-1};
// The same polynomial for r scaled by 32 (exp).
inline constexpr std::array<double, 3> exp_poly_scaled{
    0x1.c6af84b912394p-5 / 32 / 32 / 32, 0x1.ebfce50fac4f3p-3 / 32 / 32,
    0x1.62e42ff0c52d6p-1 / 32};

// log and the log2 part of pow: the mantissa range [0x3f330000, 2 * 0x3f330000)
// split into 16 intervals; 1/c near each interval's centre, ln c and log2 c.
inline constexpr int log_table_bits = 4;
inline constexpr std::uint32_t log_interval_start = 0x3f330000;
inline constexpr std::array<double, 16> log_inv_c{
    0x1.661ec79f8f3bep+0, 0x1.571ed4aaf883dp+0, 0x1.49539f0f010bp+0,  0x1.3c995b0b80385p+0,
    0x1.30d190c8864a5p+0, 0x1.25e227b0b8eap+0,  0x1.1bb4a4a1a343fp+0, 0x1.12358f08ae5bap+0,
    0x1.0953f419900a7p+0, 0x1p+0,               0x1.e608cfd9a47acp-1, 0x1.ca4b31f026aap-1,
    0x1.b2036576afce6p-1, 0x1.9c2d163a1aa2dp-1, 0x1.886e6037841edp-1, 0x1.767dcf5534862p-1};
inline constexpr std::array<double, 16> log_ln_c{
    -0x1.57bf7808caadep-2, -0x1.2bef0a7c06ddbp-2, -0x1.01eae7f513a67p-2, -0x1.b31d8a68224e9p-3,
    -0x1.6574f0ac07758p-3, -0x1.1aa2bc79c81p-3,   -0x1.a4e76ce8c0e5ep-4, -0x1.1973c5a611cccp-4,
    -0x1.252f438e10c1ep-5, 0x0p+0,                0x1.aa5aa5df25984p-5,  0x1.c5e53aa362eb4p-4,
    0x1.526e57720db08p-3,  0x1.bc2860d22477p-3,   0x1.1058bc8a07ee1p-2,  0x1.4043057b6ee09p-2};
inline constexpr std::array<double, 16> log2_log2_c{
    -0x1.efec65b963019p-2, -0x1.b0b6832d4fca4p-2, -0x1.7418b0a1fb77bp-2, -0x1.39de91a6dcf7bp-2,
    -0x1.01d9bf3f2b631p-2, -0x1.97c1d1b3b7afp-3,  -0x1.2f9e393af3c9fp-3, -0x1.960cbbf788d5cp-4,
    -0x1.a6f9db6475fcep-5, 0x0p+0,                0x1.338ca9f24f53dp-4,  0x1.476a9543891bap-3,
    0x1.e840b4ac4e4d2p-3,  0x1.40645f0c6651cp-2,  0x1.88e9c2c1b9ff8p-2,  0x1.ce0a44eb17bccp-2};
inline constexpr double ln2 = 0x1.62e42fefa39efp-1;
// log1p(r) ~ r + A2 r^2 + A1 r^3 + A0 r^4.
inline constexpr std::array<double, 3> log_poly{-0x1.00ea348b88334p-2, 0x1.5575b0be00b6ap-2,
                                                -0x1.ffffef20a4123p-2};
// log1p(r)/ln 2 ~ A4 r + A3 r^2 + A2 r^3 + A1 r^4 + A0 r^5.
inline constexpr std::array<double, 5> log2_poly{0x1.27616c9496e0bp-2, -0x1.71969a075c67ap-2,
                                                 0x1.ec70a6ca7baddp-2, -0x1.7154748bef6c8p-1,
                                                 0x1.71547652ab82bp0};

}  // namespace kestrelshake::math::detail
