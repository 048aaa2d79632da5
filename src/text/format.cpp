// Field forms of the output table: fixed, scientific and integer, each filling
// its field exactly, with asterisks when the value does not fit.
//
// The decimal digits come from exact integer arithmetic on the float's binary
// value m * 2^e: scaling by 10^q is a product with 5^q and a shift by q + e
// (or, for large values, a division by 5^-q), so the part cut off is known
// exactly and an exact half is recognised as such. Every float of the single
// precision range fits these 128-bit products.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "text/format.hpp"

namespace kestrelshake {

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// 5^k for k = 0 to 48: the scientific form of the smallest float needs 10^48.
constexpr std::array<u128, 49> powers_of_5 = [] {
    std::array<u128, 49> p{};
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 5;
    return p;
}();

// 10^k, exact in double precision for k = 0 to 22.
constexpr std::array<double, 23> powers_of_10 = [] {
    std::array<double, 23> p{};
    p[0] = 1.0;
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10.0;
    return p;
}();

// The magnitude of a finite float as m * 2^e, exactly (m below 2^24).
struct binary_value {
    std::uint32_t m;
    int e;
};

binary_value magnitude_of(const float& value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value) & 0x7fffffffu;
    const std::uint32_t biased = bits >> 23;
    const std::uint32_t fraction = bits & 0x7fffffu;
    if (biased == 0) return {fraction, -149};  // subnormal
    return {fraction | 0x800000u, static_cast<int>(biased) - 150};
}

// floor(m * 2^e * 10^q) and whether the part cut off is one half or more.
// The caller keeps the whole part below 2^64 for fixed fields and below 2^20
// for scientific ones; the products stay below 2^127 for every float.
struct scaled_value {
    u128 whole;
    bool half_or_more;
};

// 5^q below 2^40 for q up to 17: m * 5^q fits 64 bits.
constexpr int most_q_in_64_bits = 17;

scaled_value scaled(const binary_value& x, const int& q) {
    // The common case (fixed fields, scientific ones of values 1e-14 to 1e3):
    // the product and the bits cut off fit 64 bits.
    if (q >= 0 && q <= most_q_in_64_bits && x.e + q < 0 && x.e + q > -64) {
        const u64 t = static_cast<u64>(x.m) * static_cast<u64>(powers_of_5[static_cast<std::size_t>(q)]);
        const int s = -(x.e + q);
        return {t >> s, ((t >> (s - 1)) & 1u) != 0};
    }
    if (q >= 0) {
        const u128 t = static_cast<u128>(x.m) * powers_of_5[static_cast<std::size_t>(q)];
        const int shift = x.e + q;
        if (shift >= 0) return {t << shift, false};
        const int s = -shift;
        if (s >= 128) return {0, false};  // t is below 2^127: less than a half
        return {t >> s, ((t >> (s - 1)) & 1u) != 0};
    }
    // Large values: m * 2^e / (5^r * 2^r) with r = -q.
    const int r = -q;
    const int shift = x.e - r;
    u128 numerator = x.m;
    u128 denominator = powers_of_5[static_cast<std::size_t>(r)];
    if (shift >= 0) {
        numerator <<= shift;
    } else {
        denominator <<= -shift;
    }
    const u128 remainder = numerator % denominator;
    return {numerator / denominator, remainder >= denominator - remainder};
}

// Rounded to the nearest integer, an exact half away from zero (the value is a magnitude).
u64 rounded(const scaled_value& s) { return static_cast<u64>(s.whole) + (s.half_or_more ? 1u : 0u); }

char* put_stars(char* out, int w) {
    std::memset(out, '*', static_cast<std::size_t>(w));
    return out + w;
}

// Right-justifies text[0 .. n) in w columns, asterisks when it is longer.
char* put_right_justified(char* out, const char* text, std::size_t n, int w) {
    const auto width = static_cast<std::size_t>(w);
    if (n > width) return put_stars(out, w);
    std::memset(out, ' ', width - n);
    std::memcpy(out + (width - n), text, n);
    return out + w;
}

// NaN and infinities have no digits to show; they are written as words.
char* put_non_finite(char* out, const float& value, int w) {
    if (std::isnan(value)) return put_right_justified(out, "NaN", 3, w);
    if (value < 0.0f) return put_right_justified(out, "-Inf", 4, w);
    return put_right_justified(out, "Inf", 3, w);
}

// Writes the decimal digits of n backwards, ending just before end; returns the first.
char* digits_backwards(char* end, u64 n, int at_least) {
    char* p = end;
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
        --at_least;
    } while (n != 0 || at_least > 0);
    return p;
}

}  // namespace

char* put_fixed(char* out, float value, int w, int d) {
    if (!std::isfinite(value)) return put_non_finite(out, value, w);
    // Negative zero reads as zero: only a value below zero carries a minus sign,
    // also when it rounds to zero (-0.04 in 5.1 is -0.0).
    const bool negative = value < 0.0f;
    // Integer digits that fit beside the decimals and the point: a value of 10^k
    // or more is too wide whatever its rounding.
    const int k = w - d - (d > 0 ? 1 : 0);
    const double limit = powers_of_10[static_cast<std::size_t>(k > 0 ? k : 0)];
    if (std::fabs(static_cast<double>(value)) >= limit) return put_stars(out, w);
    u64 n = rounded(scaled(magnitude_of(value), d));

    char text[48];
    char* end = text + sizeof text;
    char* p = end;
    if (d > 0) {
        for (int i = 0; i < d; ++i) {
            *--p = static_cast<char>('0' + n % 10);
            n /= 10;
        }
        *--p = '.';
    }
    p = digits_backwards(p, n, 1);
    auto length = static_cast<std::size_t>(end - p) + (negative ? 1u : 0u);
    // The 0 before the decimal point is dropped when the field has no room for it.
    if (length > static_cast<std::size_t>(w) && p[0] == '0' && p[1] == '.') {
        ++p;
        --length;
    }
    if (negative) *--p = '-';
    return put_right_justified(out, p, length, w);
}

char* put_scientific(char* out, float value) {
    constexpr int w = scientific_width;
    if (!std::isfinite(value)) return put_non_finite(out, value, w);
    if (value == 0.0f) {
        std::memcpy(out, " 0.000E+00", w);
        return out + w;
    }
    const binary_value x = magnitude_of(value);
    // 2^L <= |value| < 2^(L+1), so 10^p <= |value| < 2 * 10^(p+1) for p = floor(L log10 2).
    const int L = x.e + std::bit_width(x.m) - 1;
    int p = (L * 78913) >> 18;
    scaled_value s = scaled(x, 3 - p);
    if (s.whole >= 10000) {
        // One digit fewer: the digit dropped, with the fraction below it, is
        // one half or more exactly when it is 5 or more.
        ++p;
        const auto whole = static_cast<u64>(s.whole);
        s = {whole / 10, whole % 10 >= 5};
    }
    auto mantissa = static_cast<unsigned>(rounded(s));
    if (mantissa == 10000) {  // 9.9995 and up round to the next power of ten
        mantissa = 1000;
        ++p;
    }
    char* t = out;
    *t++ = value < 0.0f ? '-' : ' ';
    *t++ = static_cast<char>('0' + mantissa / 1000);
    *t++ = '.';
    *t++ = static_cast<char>('0' + mantissa / 100 % 10);
    *t++ = static_cast<char>('0' + mantissa / 10 % 10);
    *t++ = static_cast<char>('0' + mantissa % 10);
    *t++ = 'E';
    *t++ = p < 0 ? '-' : '+';
    const int exponent = p < 0 ? -p : p;
    *t++ = static_cast<char>('0' + exponent / 10);
    *t++ = static_cast<char>('0' + exponent % 10);
    return t;
}

char* put_integer(char* out, float value, int w) {
    // Truncation toward zero; values beyond the integer range cannot fit any field.
    if (!(std::fabs(value) < 2147483648.0f)) return put_stars(out, w);
    const auto i = static_cast<std::int64_t>(value);
    char text[16];
    char* end = text + sizeof text;
    char* p = digits_backwards(end, static_cast<u64>(i < 0 ? -i : i), 1);
    if (i < 0) *--p = '-';
    return put_right_justified(out, p, static_cast<std::size_t>(end - p), w);
}

void append_fixed(std::string& line, const float& value, const int& w, const int& d) {
    const std::size_t at = line.size();
    line.resize(at + static_cast<std::size_t>(w));
    put_fixed(line.data() + at, value, w, d);
}

void append_scientific(std::string& line, const float& value) {
    const std::size_t at = line.size();
    line.resize(at + scientific_width);
    put_scientific(line.data() + at, value);
}

void append_integer(std::string& line, const float& value, const int& w) {
    const std::size_t at = line.size();
    line.resize(at + static_cast<std::size_t>(w));
    put_integer(line.data() + at, value, w);
}

}  // namespace kestrelshake
