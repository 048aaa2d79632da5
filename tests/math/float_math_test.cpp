// The project's exp, log and pow: the special cases and thresholds, the
// inputs where the C library's builds with and without fused multiply-adds
// differ (the project follows the first), and a random sample on which the
// scalar routine, every vector instruction set of this processor and, where it
// is the same algorithm, the C library give the same bits. The check of all
// 2^32 floats is bench/math_exhaustive.cpp.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "math/float_math.hpp"

namespace {

namespace km = kestrelshake::math;

constexpr float inf = std::numeric_limits<float>::infinity();

float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

struct one_argument_case {
    std::uint32_t x;
    std::uint32_t expected;
};

// Expected bits: those of the C library (glibc 2.36) on an x86-64 processor
// with fused multiply-adds.

// exp: zero and one, the underflow and overflow thresholds, infinities, NaN,
// and the two inputs where a build without fused multiply-adds rounds the
// other way (0x1.f93e36p+46 and 0x1.f45324p-92 there).
const one_argument_case exp_cases[] = {
    {0x00000000, 0x3f800000},  // e^0 = 1
    {0x80000000, 0x3f800000},
    {0x3f800000, 0x402df854},  // e
    {0x42b17217, 0x7f7fff84},  // just below ln FLT_MAX
    {0x42b17218, 0x7f800000},  // above: overflow to +inf
    {0xc2aeac50, 0x007fffe6},  // just below the smallest normal
    {0xc2ce8ed0, 0x00000001},  // ln 2^-149 region: the smallest subnormal
    {0xc2cff1b5, 0x00000000},  // below ln 2^-150: 0
    {0x7f800000, 0x7f800000},  // +inf
    {0xff800000, 0x00000000},  // -inf
    {0x7fc00001, 0x7fc00001},  // NaN keeps its payload
    {0x7f800001, 0x7fc00001},  // a signaling NaN comes back quiet
    {0x4202422f, 0x56fc9f1c},  // fused multiply-add variant: 0x1.f93e38p+46
    {0xc27c65d9, 0x11fa2993},  // fused multiply-add variant: 0x1.f45326p-92
};

// log: one, zero, negative, subnormal, the largest float, infinities, NaN.
const one_argument_case log_cases[] = {
    {0x3f800000, 0x00000000},  // ln 1 = +0
    {0x402df854, 0x3f7fffff},  // ln of e rounded to float
    {0x00000000, 0xff800000},  // ln 0 = -inf
    {0x80000000, 0xff800000},
    {0xbf800000, 0xffc00000},  // ln -1: NaN
    {0x00000001, 0xc2ce8ed0},  // the smallest subnormal
    {0x00400000, 0xc2b00f34},  // a subnormal
    {0x7f7fffff, 0x42b17218},  // the largest float
    {0x7f800000, 0x7f800000},  // +inf
    {0xff800000, 0xffc00000},  // -inf: NaN
    {0x7fc00001, 0x7fc00001},  // NaN keeps its payload
};

TEST(FloatMath, ExpSpecialCasesAndThresholds) {
    for (const auto& c : exp_cases) {
        EXPECT_EQ(bits(km::exp(from_bits(c.x))), c.expected) << std::hex << "exp of 0x" << c.x;
    }
}

TEST(FloatMath, LogSpecialCasesAndThresholds) {
    for (const auto& c : log_cases) {
        EXPECT_EQ(bits(km::log(from_bits(c.x))), c.expected) << std::hex << "log of 0x" << c.x;
    }
}

struct pow_case {
    float x, y;
    std::uint32_t expected;
};

// pow: zero, one and infinite exponents, negative bases with odd, even and
// non-integer exponents, signed zeros, overflow and underflow thresholds.
const pow_case pow_cases[] = {
    {2.0f, 0.0f, 0x3f800000},             // x^0 = 1, also for NaN x
    {std::nanf(""), -0.0f, 0x3f800000},
    {1.0f, std::nanf(""), 0x3f800000},   // 1^y = 1
    {-1.0f, inf, 0x3f800000},            // (-1)^inf = 1
    {0.5f, inf, 0x00000000},             // |x| < 1, y = +inf
    {2.0f, inf, 0x7f800000},
    {2.0f, -inf, 0x00000000},
    {0.5f, -inf, 0x7f800000},
    {-2.0f, 3.0f, 0xc1000000},           // -8
    {-2.0f, 2.0f, 0x40800000},           // 4
    {-2.0f, 0.5f, 0xffc00000},           // NaN
    {-2.0f, -3.0f, 0xbe000000},          // -1/8
    {0.0f, -1.0f, 0x7f800000},           // +inf
    {-0.0f, -1.0f, 0xff800000},          // -inf
    {-0.0f, 3.0f, 0x80000000},           // -0
    {-0.0f, 2.0f, 0x00000000},
    {-inf, 3.0f, 0xff800000},
    {-inf, -3.0f, 0x80000000},
    {2.0f, 128.0f, 0x7f800000},          // overflow
    {2.0f, 127.0f, 0x7f000000},
    {2.0f, -149.0f, 0x00000001},         // the smallest subnormal
    {2.0f, -150.0f, 0x00000000},         // underflow
    {-2.0f, -149.0f, 0x80000001},
    {0x1p-149f, 0.5f, 0x1a3504f3},       // a subnormal base
    {10.0f, 0.5f, 0x404a62c2},           // sqrt 10
    {std::nanf(""), std::nanf(""), 0x7fc00000},
};

TEST(FloatMath, PowSpecialCasesAndThresholds) {
    for (const auto& c : pow_cases) {
        EXPECT_EQ(bits(km::pow(c.x, c.y)), c.expected) << "pow(" << c.x << ", " << c.y << ")";
    }
}

// A NaN base and a NaN exponent: the base's NaN, quieted.
TEST(FloatMath, PowOfTwoNaNsIsTheFirst) {
    EXPECT_EQ(bits(km::pow(from_bits(0x7fc00001), from_bits(0xffc00002))), 0x7fc00001u);
    EXPECT_EQ(bits(km::pow(from_bits(0xffc00002), from_bits(0x7fc00001))), 0xffc00002u);
}

constexpr km::vector_isa all_isas[] = {km::vector_isa::portable, km::vector_isa::avx2,
                                       km::vector_isa::avx512};

// Random bit patterns (every kind of float) and the edge-case inputs, in an
// array whose length is not a multiple of any vector width.
std::vector<float> sample_inputs() {
    std::mt19937 random(2008);
    std::vector<float> x;
    for (int i = 0; i < (1 << 20) + 7; ++i) x.push_back(from_bits(random()));
    for (const auto& c : exp_cases) x.push_back(from_bits(c.x));
    for (const auto& c : log_cases) x.push_back(from_bits(c.x));
    return x;
}

// Every vector instruction set of this processor gives the scalar routine's bits,
// also where the output array is the input array.
TEST(FloatMath, EveryVectorWidthGivesTheScalarBits) {
    const std::vector<float> x = sample_inputs();
    std::vector<float> y(x.size());
    for (auto isa : all_isas) {
        SCOPED_TRACE(km::vector_isa_name(isa));
        if (!km::exp_with(isa, x.data(), y.data(), x.size())) continue;
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(bits(y[i]), bits(km::exp(x[i]))) << std::hex << "exp of 0x" << bits(x[i]);
        }
        std::vector<float> in_place = x;
        ASSERT_TRUE(km::log_with(isa, in_place.data(), in_place.data(), x.size()));
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(bits(in_place[i]), bits(km::log(x[i]))) << std::hex << "log of 0x" << bits(x[i]);
        }
    }
}

TEST(FloatMath, PowOfEveryVectorWidthGivesTheScalarBits) {
    std::mt19937 random(1971);
    std::uniform_real_distribution<float> exponent(-10.0f, 10.0f);
    std::vector<float> x;
    std::vector<float> y;
    for (int i = 0; i < (1 << 18) + 5; ++i) {
        // Half any bit patterns, half positive bases with exponents of a model's range.
        x.push_back(from_bits(i % 2 ? random() : random() & 0x7fffffffu));
        y.push_back(i % 2 ? from_bits(random()) : exponent(random));
    }
    for (const auto& c : pow_cases) {
        x.push_back(c.x);
        y.push_back(c.y);
    }
    std::vector<float> z(x.size());
    for (auto isa : all_isas) {
        SCOPED_TRACE(km::vector_isa_name(isa));
        if (!km::pow_with(isa, x.data(), y.data(), z.data(), x.size())) continue;
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(bits(z[i]), bits(km::pow(x[i], y[i]))) << "pow(" << x[i] << ", " << y[i] << ")";
        }
    }
}

// The C library of a glibc system on a processor with fused multiply-adds
// runs the same algorithm: its bits are the project's on the sample.
TEST(FloatMath, SameBitsAsTheCLibraryWhereItIsTheSameAlgorithm) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 28) && defined(__x86_64__)
    if (!__builtin_cpu_supports("fma")) GTEST_SKIP() << "the C library runs its other variant";
    float (*volatile c_expf)(float) = ::expf;
    float (*volatile c_logf)(float) = ::logf;
    float (*volatile c_powf)(float, float) = ::powf;
    const std::vector<float> x = sample_inputs();
    for (float v : x) {
        ASSERT_EQ(bits(km::exp(v)), bits(c_expf(v))) << std::hex << "exp of 0x" << bits(v);
        ASSERT_EQ(bits(km::log(v)), bits(c_logf(v))) << std::hex << "log of 0x" << bits(v);
        ASSERT_EQ(bits(km::pow(v, 0.3f)), bits(c_powf(v, 0.3f))) << std::hex << "pow of 0x" << bits(v);
    }
#else
    GTEST_SKIP() << "not a glibc x86-64 system";
#endif
}

}  // namespace
