// The scalar exp, log and pow with their special cases, the portable array
// forms and the choice of vector code by the processor.
#include "math/float_math.hpp"

#include <bit>
#include <cstdint>
#include <limits>

#include "math/float_math_algorithm.hpp"
#include "math/scalar_lanes.hpp"
#include "math/vector_kernels.hpp"

// On x86-64 the scalar routines are built twice, with and without the fused
// multiply-add instruction, and the loader picks one; both give the same bits
// (std::fma is a single rounding either way), the first is faster. The loader
// runs the choice before ThreadSanitizer's runtime is set up, where the
// instrumented choice crashes: a ThreadSanitizer build has the one routine.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define KESTRELSHAKE_SCALAR_CLONES __attribute__((target_clones("fma", "default")))
#else
#define KESTRELSHAKE_SCALAR_CLONES
#endif

namespace kestrelshake::math {

namespace {

using scalar_lanes = detail::scalar::lanes;
using detail::scalar::f32;
using detail::scalar::u32;

// The results of overflow and underflow as the arithmetic of a rounding gives them.
float overflow(std::uint32_t sign) {
    const float huge = sign != 0 ? -0x1p97f : 0x1p97f;
    return huge * 0x1p97f;
}

float underflow(std::uint32_t sign) {
    const float tiny = sign != 0 ? -0x1p-95f : 0x1p-95f;
    return tiny * 0x1p-95f;
}

// Below ln(2^-149) the result rounds to the smallest subnormal, not to 0.
float may_underflow(std::uint32_t sign) {
    const float tiny = sign != 0 ? -0x1.4p-75f : 0x1.4p-75f;
    return tiny * 0x1.4p-75f;
}

// A NaN argument gives itself quieted; any other the default NaN of x86-64
// (sign bit set), the same pattern on every machine.
float invalid(float x) {
    if (x != x) return x + x;
    return std::bit_cast<float>(0xffc00000u);
}

float divide_by_zero(std::uint32_t sign) {
    const float zero = 0.0f;
    return (sign != 0 ? -1.0f : 1.0f) / zero;
}

std::uint32_t top12(float x) { return std::bit_cast<std::uint32_t>(x) >> 20; }

// 0 when the float with bits iy (finite, not zero) is not an integer, 1 when
// it is an odd one, 2 when an even one.
int integer_kind(std::uint32_t iy) {
    const int e = static_cast<int>(iy >> 23 & 0xff);
    if (e < 0x7f) return 0;
    if (e > 0x7f + 23) return 2;
    if (iy & ((1u << (0x7f + 23 - e)) - 1)) return 0;
    if (iy & (1u << (0x7f + 23 - e))) return 1;
    return 2;
}

// Zero, infinite or NaN.
bool zero_inf_nan(std::uint32_t i) { return 2 * i - 1 >= 2u * 0x7f800000 - 1; }

bool is_signaling(float x) {
    return 2 * (std::bit_cast<std::uint32_t>(x) ^ 0x00400000) > 2u * 0x7fc00000;
}

// pow for an exponent that is zero, infinite or NaN.
float pow_of_special_exponent(float x, float y, std::uint32_t ix, std::uint32_t iy) {
    if (2 * iy == 0) return is_signaling(x) ? x + y : 1.0f;
    if (ix == 0x3f800000) return is_signaling(y) ? x + y : 1.0f;
    // A NaN argument: the first NaN of the two, quieted (whichever operand
    // order the compiler gives x + y).
    if (2 * ix > 2u * 0x7f800000) return x + x;
    if (2 * iy > 2u * 0x7f800000) return y + y;
    if (2 * ix == 2u * 0x3f800000) return 1.0f;
    // |x| < 1 with y = +inf, or |x| > 1 with y = -inf.
    if ((2 * ix < 2u * 0x3f800000) == !(iy & 0x80000000)) return 0.0f;
    return y * y;
}

// pow for a base that is zero, infinite or NaN (the exponent finite and not zero).
float pow_of_special_base(float x, std::uint32_t ix, std::uint32_t iy) {
    float x2 = x * x;
    if ((ix & 0x80000000) && integer_kind(iy) == 1) x2 = -x2;
    return (iy & 0x80000000) ? 1.0f / x2 : x2;
}

}  // namespace

KESTRELSHAKE_SCALAR_CLONES
float exp(float x) {
    const std::uint32_t abstop = top12(x) & 0x7ff;
    if (abstop >= top12(88.0f)) [[unlikely]] {
        if (std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(
                                                    -std::numeric_limits<float>::infinity())) {
            return 0.0f;
        }
        if (abstop >= top12(std::numeric_limits<float>::infinity())) return x + x;
        if (x > 0x1.62e42ep6f) return overflow(0);      // x > ln 2^128
        if (x < -0x1.9fe368p6f) return underflow(0);    // x < ln 2^-150
        if (x < -0x1.9d1d9ep6f) return may_underflow(0);  // x < ln 2^-149
    }
    return detail::exp_core<scalar_lanes>(f32{x}).v;
}

KESTRELSHAKE_SCALAR_CLONES
float log(float x) {
    std::uint32_t ix = std::bit_cast<std::uint32_t>(x);
    if (ix == 0x3f800000) return 0.0f;
    if (ix - 0x00800000 >= 0x7f800000 - 0x00800000) [[unlikely]] {
        if (ix * 2 == 0) return divide_by_zero(1);
        if (ix == 0x7f800000) return x;
        if ((ix & 0x80000000) || ix * 2 >= 0xff000000) return invalid(x);
        // A subnormal x, normalised with its exponent below the normal range.
        ix = std::bit_cast<std::uint32_t>(x * 0x1p23f);
        ix -= 23u << 23;
    }
    return detail::log_core<scalar_lanes>(u32(ix)).v;
}

KESTRELSHAKE_SCALAR_CLONES
float pow(float x, float y) {
    std::uint32_t sign_bias = 0;
    std::uint32_t ix = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t iy = std::bit_cast<std::uint32_t>(y);
    if (ix - 0x00800000 >= 0x7f800000 - 0x00800000 || zero_inf_nan(iy)) [[unlikely]] {
        if (zero_inf_nan(iy)) return pow_of_special_exponent(x, y, ix, iy);
        if (zero_inf_nan(ix)) return pow_of_special_base(x, ix, iy);
        // x and y are finite and not zero.
        if (ix & 0x80000000) {
            const int kind = integer_kind(iy);
            if (kind == 0) return invalid(x);
            if (kind == 1) sign_bias = 1u << (detail::exp2_table_bits + 11);
            ix &= 0x7fffffff;
        }
        if (ix < 0x00800000) {
            // A subnormal x, normalised with its exponent below the normal range.
            ix = std::bit_cast<std::uint32_t>(x * 0x1p23f);
            ix &= 0x7fffffff;
            ix -= 23u << 23;
        }
    }
    const double logx = detail::log2_core<scalar_lanes>(u32(ix)).v;
    const double ylogx = static_cast<double>(y) * logx;
    if ((std::bit_cast<std::uint64_t>(ylogx) >> 47 & 0xffff) >=
        std::bit_cast<std::uint64_t>(126.0) >> 47) [[unlikely]] {
        // |y log2 x| >= 126. Just below the overflow threshold the result rounds
        // to the largest float (round to nearest).
        if (ylogx > 0x1.fffffffd1d571p+6) return overflow(sign_bias);  // |x^y| > 0x1.ffffffp127
        if (ylogx <= -150.0) return underflow(sign_bias);
        if (ylogx < -149.0) return may_underflow(sign_bias);
    }
    return static_cast<float>(
        detail::exp2_core<scalar_lanes>(detail::scalar::f64(ylogx), detail::scalar::u64(sign_bias)).v);
}

namespace {

void portable_exp(const float* x, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = exp(x[i]);
}
void portable_log(const float* x, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = log(x[i]);
}
void portable_pow(const float* x, const float* y, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = pow(x[i], y[i]);
}

constexpr detail::vector_kernels portable_kernels{portable_exp, portable_log, portable_pow};

const detail::vector_kernels* kernels_of(vector_isa isa) {
    switch (isa) {
        case vector_isa::avx512: return detail::avx512_kernels();
        case vector_isa::avx2: return detail::avx2_kernels();
        case vector_isa::portable: return &portable_kernels;
    }
    return nullptr;
}

// The widest instruction set the processor has, found once.
const detail::vector_kernels& selected_kernels() {
    static const detail::vector_kernels& chosen = *kernels_of(selected_vector_isa());
    return chosen;
}

}  // namespace

vector_isa selected_vector_isa() {
    static const vector_isa chosen = [] {
        if (detail::avx512_kernels() != nullptr) return vector_isa::avx512;
        if (detail::avx2_kernels() != nullptr) return vector_isa::avx2;
        return vector_isa::portable;
    }();
    return chosen;
}

const char* vector_isa_name(vector_isa isa) {
    switch (isa) {
        case vector_isa::avx512: return "avx512";
        case vector_isa::avx2: return "avx2";
        case vector_isa::portable: return "portable";
    }
    return "portable";
}

void exp(const float* x, float* out, std::size_t n) { selected_kernels().exp(x, out, n); }
void log(const float* x, float* out, std::size_t n) { selected_kernels().log(x, out, n); }
void pow(const float* x, const float* y, float* out, std::size_t n) {
    selected_kernels().pow(x, y, out, n);
}

bool exp_with(vector_isa isa, const float* x, float* out, std::size_t n) {
    const detail::vector_kernels* k = kernels_of(isa);
    if (k != nullptr) k->exp(x, out, n);
    return k != nullptr;
}
bool log_with(vector_isa isa, const float* x, float* out, std::size_t n) {
    const detail::vector_kernels* k = kernels_of(isa);
    if (k != nullptr) k->log(x, out, n);
    return k != nullptr;
}
bool pow_with(vector_isa isa, const float* x, const float* y, float* out, std::size_t n) {
    const detail::vector_kernels* k = kernels_of(isa);
    if (k != nullptr) k->pow(x, y, out, n);
    return k != nullptr;
}

}  // namespace kestrelshake::math
