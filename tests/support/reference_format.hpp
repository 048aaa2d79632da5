// The field formatter the program used before its digits were computed with
// integer arithmetic: the library's decimal conversion of the value widened to
// double, an exact half moved one double unit away from zero. Kept only as the
// reference the program's formatter is compared with, value for value.
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace kestrelshake::testing {

namespace reference_detail {

inline void append_right_justified(std::string& line, const char* text, std::size_t n, int w) {
    const auto width = static_cast<std::size_t>(w);
    if (n > width) {
        line.append(width, '*');
        return;
    }
    line.append(width - n, ' ');
    line.append(text, n);
}

// NaN and infinities have no digits to show; they are written as words.
inline bool append_non_finite(std::string& line, const float& value, const int& w) {
    if (std::isnan(value)) {
        append_right_justified(line, "NaN", 3, w);
        return true;
    }
    if (std::isinf(value)) {
        const char* text = value < 0 ? "-Inf" : "Inf";
        append_right_justified(line, text, std::strlen(text), w);
        return true;
    }
    return false;
}

// The value handed to the decimal conversion. Negative zero reads as zero: only
// a value below zero carries a minus sign. A value exactly halfway between two
// decimal representations rounds away from zero: it is moved outward by one unit
// in the last place of double precision, far less than the spacing of single
// precision values, so that no value that is not a tie rounds differently.
// Outside 1e-9 to 1e15 no float lies that close to a tie of the printed digits.
inline double for_conversion(const float& value) {
    if (value == 0.0f) return 0.0;
    const double v = static_cast<double>(value);
    const double magnitude = std::fabs(v);
    if (magnitude < 1e-9 || magnitude >= 1e15) return v;
    // The next double away from zero: sign and magnitude are stored apart.
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) + 1);
}

}  // namespace reference_detail

inline void reference_fixed(std::string& line, const float& value, const int& w, const int& d) {
    if (reference_detail::append_non_finite(line, value, w)) return;
    char buf[64];
    const auto result =
        std::to_chars(buf, buf + sizeof buf, reference_detail::for_conversion(value), std::chars_format::fixed, d);
    if (result.ec != std::errc()) {
        line.append(static_cast<std::size_t>(w), '*');
        return;
    }
    auto n = static_cast<std::size_t>(result.ptr - buf);
    char* text = buf;
    // The 0 before the decimal point is dropped when the field has no room for it.
    if (n > static_cast<std::size_t>(w)) {
        if (text[0] == '0' && text[1] == '.') {
            ++text;
            --n;
        } else if (text[0] == '-' && text[1] == '0' && text[2] == '.') {
            text[1] = '-';
            ++text;
            --n;
        }
    }
    reference_detail::append_right_justified(line, text, n, w);
}

inline void reference_scientific(std::string& line, const float& value) {
    constexpr int w = 10;
    if (reference_detail::append_non_finite(line, value, w)) return;
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, reference_detail::for_conversion(value),
                                      std::chars_format::scientific, 3);
    char* exponent = std::find(buf, result.ptr, 'e');
    if (exponent != result.ptr) *exponent = 'E';
    reference_detail::append_right_justified(line, buf, static_cast<std::size_t>(result.ptr - buf), w);
}

inline void reference_integer(std::string& line, const float& value, const int& w) {
    // Truncation toward zero; values beyond the integer range cannot fit any field.
    if (!(std::fabs(value) < 2147483648.0f)) {
        line.append(static_cast<std::size_t>(w), '*');
        return;
    }
    char buf[16];
    const auto result = std::to_chars(buf, buf + sizeof buf, static_cast<int>(value));
    reference_detail::append_right_justified(line, buf, static_cast<std::size_t>(result.ptr - buf), w);
}

}  // namespace kestrelshake::testing
