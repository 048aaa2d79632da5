// Free-format decimal numbers, as written in control files and coefficient tables.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "text/numbers.hpp"
#include "text/units.hpp"

namespace kestrelshake {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits starting at position i.
std::size_t digits_at(std::string_view s, std::size_t i) {
    std::size_t n = 0;
    while (i + n < s.size() && is_digit(s[i + n])) ++n;
    return n;
}

// True when token is [sign] mantissa [exponent letter [sign] digits].
bool is_decimal_syntax(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t whole = digits_at(s, i);
    i += whole;
    std::size_t fraction = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fraction = digits_at(s, i);
        i += fraction;
    }
    if (whole + fraction == 0) return false;
    if (i == s.size()) return true;
    const char e = s[i];
    if (e != 'e' && e != 'E' && e != 'd' && e != 'D') return false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponent = digits_at(s, i);
    return exponent > 0 && i + exponent == s.size();
}

// Visits the tokens of a text: calls take(token) for each until it returns false.
template <typename Take>
void for_each_token(std::string_view text, Take take) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_separator(text[i])) ++i;
        if (i == text.size()) return;
        std::size_t j = i;
        while (j < text.size() && !is_separator(text[j])) ++j;
        if (!take(text.substr(i, j - i))) return;
        i = j;
    }
}

// Reads numbers from text into values[filled ...] until count are filled.
// Returns false at the first token that is not a number.
bool fill_values(std::string_view text, float* values, int count, int& filled) {
    std::string_view not_a_number;
    filled += read_leading_values(text, values + filled, count - filled, not_a_number);
    return not_a_number.empty();
}

}  // namespace

bool parse_decimal(std::string_view token, float& value) {
    if (token.empty()) return false;
    float v = 0;
    const char* end = token.data() + token.size();
    auto result = std::from_chars(token.data(), end, v);
    const bool plain = result.ec == std::errc() && result.ptr == end;
    if (!plain && !is_decimal_syntax(token)) return false;
    // The conversion reads E or e exponents without a leading plus sign; other
    // tokens are rewritten in a buffer (on the heap only for very long ones).
    char local[64];
    std::string longer;
    if (!plain) {
        char* rewritten = local;
        if (token.size() >= sizeof local) {
            longer.resize(token.size() + 1);
            rewritten = longer.data();
        }
        std::size_t n = 0;
        for (const char c : token) {
            if (n == 0 && c == '+') continue;
            rewritten[n++] = (c == 'd' || c == 'D') ? 'e' : c;
        }
        end = rewritten + n;
        result = std::from_chars(rewritten, end, v);
        if (result.ec == std::errc::result_out_of_range) {
            // Beyond the largest float is no number; below the smallest reads as zero.
            const std::string copy(rewritten, n);
            v = std::strtof(copy.c_str(), nullptr);
        } else if (result.ec != std::errc() || result.ptr != end) {
            return false;
        }
    }
    // The conversion also reads the words inf and nan, which are not numbers.
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

bool read_values_from_text(std::string_view text, float* values, int count) {
    int filled = 0;
    return fill_values(text, values, count, filled) && filled == count;
}

std::size_t end_of_values(std::string_view text, int count) {
    std::size_t end = std::string_view::npos;
    int seen = 0;
    for_each_token(text, [&](std::string_view token) {
        if (++seen < count) return true;
        end = static_cast<std::size_t>(token.data() - text.data()) + token.size();
        return false;
    });
    return end;
}

bool read_values(const int& lun, float* values, int count) {
    int filled = 0;
    std::string_view line;
    while (filled < count) {
        if (!read_line_view(lun, line)) return false;
        if (!fill_values(line, values, count, filled)) return false;
    }
    return true;
}

int read_leading_values(std::string_view text, float* values, int count,
                        std::string_view& not_a_number) {
    int filled = 0;
    not_a_number = {};
    const char* p = text.data();
    const char* const end = p + text.size();
    while (filled < count) {
        while (p < end && is_separator(*p)) ++p;
        if (p == end) break;
        // A plain number read where it starts, as far as the conversion goes: a
        // token when a separator or the end follows. Anything else is taken
        // as the whole token by parse_decimal.
        float v = 0;
        const auto result = std::from_chars(p, end, v);
        if (result.ec == std::errc() && (result.ptr == end || is_separator(*result.ptr)) &&
            std::isfinite(v)) {
            values[filled++] = v;
            p = result.ptr;
            continue;
        }
        const char* token_end = p;
        while (token_end < end && !is_separator(*token_end)) ++token_end;
        const std::string_view token(p, static_cast<std::size_t>(token_end - p));
        if (!parse_decimal(token, values[filled])) {
            not_a_number = token;
            break;
        }
        ++filled;
        p = token_end;
    }
    return filled;
}

std::string free_format(float value) {
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

}  // namespace kestrelshake
