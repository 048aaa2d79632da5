// The array forms with AVX2 and FMA: 4 floats at a time, each lane in double
// precision as the scalar routine computes it. Built with -mavx2 -mfma (and
// no contraction: the only fused multiply-adds are the algorithm's own).
#include <cstdint>

#include "math/float_math_algorithm.hpp"
#include "math/vector_kernels.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// GCC 12 warns of the deliberately undefined upper parts inside its own
// intrinsic headers (the gathers and conversions); nothing here is uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace kestrelshake::math::detail {

#if defined(__x86_64__)

namespace {

// Four floats fill 128 bits because their widened doubles fill a 256-bit register.
struct f32 {
    __m128 v;
};
struct u32 {
    __m128i v;
    explicit u32(__m128i value) : v(value) {}
    // Copies one constant to every lane; the cast to int keeps the bit pattern.
    explicit u32(std::uint32_t value) : v(_mm_set1_epi32(static_cast<int>(value))) {}
};
struct f64 {
    __m256d v;
    explicit f64(__m256d value) : v(value) {}
    explicit f64(double value) : v(_mm256_set1_pd(value)) {}
};
struct u64 {
    __m256i v;
    explicit u64(__m256i value) : v(value) {}
    explicit u64(std::uint64_t value) : v(_mm256_set1_epi64x(static_cast<long long>(value))) {}
};

// The type argument L of the cores and array drivers. They find the free functions below through
// their argument types, so those must stay in the namespace of these structs.
struct lanes {
    using f32 = detail::f32;
    using u32 = detail::u32;
    using f64 = detail::f64;
    using u64 = detail::u64;
    static constexpr int width = 4;
    // Unaligned load and store, so the arrays need no particular alignment.
    static f32 load(const float* p) { return f32{_mm_loadu_ps(p)}; }
    static void store(float* p, f32 a) { _mm_storeu_ps(p, a.v); }
};

f64 operator+(f64 a, f64 b) { return f64(_mm256_add_pd(a.v, b.v)); }
f64 operator-(f64 a, f64 b) { return f64(_mm256_sub_pd(a.v, b.v)); }
f64 operator*(f64 a, f64 b) { return f64(_mm256_mul_pd(a.v, b.v)); }
// Flips the sign bit, so 0.0 becomes -0.0, which subtracting from zero would not give.
f64 operator-(f64 a) { return f64(_mm256_xor_pd(a.v, _mm256_set1_pd(-0.0))); }
f64 fused_multiply_add(f64 a, f64 b, f64 c) { return f64(_mm256_fmadd_pd(a.v, b.v, c.v)); }
f64 widen(f32 a) { return f64(_mm256_cvtps_pd(a.v)); }
f32 narrow(f64 a) { return f32{_mm256_cvtpd_ps(a.v)}; }
u64 bits_of(f64 a) { return u64(_mm256_castpd_si256(a.v)); }
f64 double_of(u64 a) { return f64(_mm256_castsi256_pd(a.v)); }
u64 operator&(u64 a, u64 b) { return u64(_mm256_and_si256(a.v, b.v)); }
u64 operator+(u64 a, u64 b) { return u64(_mm256_add_epi64(a.v, b.v)); }
// The count sits in a register, so s need not be a compile-time constant; it applies to all lanes.
u64 operator<<(u64 a, int s) { return u64(_mm256_sll_epi64(a.v, _mm_cvtsi32_si128(s))); }
u64 operator>>(u64 a, int s) { return u64(_mm256_srl_epi64(a.v, _mm_cvtsi32_si128(s))); }
// Reads memory for every lane, special ones included, so the index must already be in range: the
// cores mask it with 31. The scale 8 is the entry size in bytes.
u64 look_up(const std::uint64_t* table, u64 i) {
    return u64(_mm256_i64gather_epi64(reinterpret_cast<const long long*>(table), i.v, 8));
}

u32 bits_of(f32 a) { return u32(_mm_castps_si128(a.v)); }
f32 float_of(u32 a) { return f32{_mm_castsi128_ps(a.v)}; }
u32 operator-(u32 a, u32 b) { return u32(_mm_sub_epi32(a.v, b.v)); }
u32 operator&(u32 a, u32 b) { return u32(_mm_and_si128(a.v, b.v)); }
u32 operator>>(u32 a, int s) { return u32(_mm_srl_epi32(a.v, _mm_cvtsi32_si128(s))); }
u32 operator<<(u32 a, int s) { return u32(_mm_sll_epi32(a.v, _mm_cvtsi32_si128(s))); }
// Copies the sign bit down, which keeps k negative for small x. In log_core, x = 0.5 gives tmp =
// 0xffcd0000 and k = -1; a logical shift would give 511.
u32 shift_right_arithmetic(u32 a, int s) { return u32(_mm_sra_epi32(a.v, _mm_cvtsi32_si128(s))); }
f64 signed_to_double(u32 a) { return f64(_mm256_cvtepi32_pd(a.v)); }
f64 look_up(const double* table, u32 i) { return f64(_mm256_i32gather_pd(table, i.v, 8)); }

// a >= b unsigned, lane by lane, as a >= b after flipping the sign bits.
unsigned at_least_unsigned(u32 a, std::uint32_t b) {
    // AVX2 compares integers only as signed. Flipping the top bit of both sides keeps unsigned
    // order: 0x80000000 against 1 becomes 0 against 0x80000001, a negative number, so the first
    // still counts as larger.
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i below = _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(b ^ 0x80000000u)),
                                          _mm_xor_si128(a.v, flip));
    // The inversion turns "below" into "at least" but also sets the bits above the four lanes.
    // Without the mask the drivers' test special != 0 would hold for every group.
    return static_cast<unsigned>(~_mm_movemask_ps(_mm_castsi128_ps(below))) & 0xfu;
}
// Bit j stands for the same lane as in the 32-bit form, so pow_array can OR the two kinds of mask.
unsigned at_least_unsigned(u64 a, std::uint64_t b) {
    const __m256i flip = _mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ull));
    const __m256i below = _mm256_cmpgt_epi64(
        _mm256_set1_epi64x(static_cast<long long>(b ^ 0x8000000000000000ull)),
        _mm256_xor_si256(a.v, flip));
    return static_cast<unsigned>(~_mm256_movemask_pd(_mm256_castsi256_pd(below))) & 0xfu;
}

void exp_kernel(const float* x, float* out, std::size_t n) { exp_array<lanes>(x, out, n); }
void log_kernel(const float* x, float* out, std::size_t n) { log_array<lanes>(x, out, n); }
void pow_kernel(const float* x, const float* y, float* out, std::size_t n) {
    pow_array<lanes>(x, y, out, n);
}

// exp and log kernels have the same signature, so swapping them here would compile; the order must
// follow the members of vector_kernels.
constexpr vector_kernels kernels{exp_kernel, log_kernel, pow_kernel};

}  // namespace

const vector_kernels* avx2_kernels() {
    // Both features are needed, since the kernels use FMA instructions as well as AVX2. The answer
    // is found on the first call and kept.
    static const bool usable = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return usable ? &kernels : nullptr;
}

#else

// A null result makes selected_vector_isa pass over AVX2 and exp_with, log_with and pow_with
// return false for it.
const vector_kernels* avx2_kernels() { return nullptr; }

#endif

}  // namespace kestrelshake::math::detail
