// The field formatter against the one it replaced (tests/support/reference_format.hpp),
// text for text, for every field form the table and the progress line use:
// random bit patterns (NaN, infinities and subnormals included), realistic
// values, every float that lies exactly halfway between two decimal texts of a
// field, and the floats next to each of those halves.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/reference_format.hpp"
#include "text/format.hpp"

namespace ks = kestrelshake;
namespace ref = kestrelshake::testing;

namespace {

struct fixed_form {
    int w, d;
};

// Every fixed form of the output table and the console's progress line.
constexpr fixed_form fixed_forms[] = {{4, 2}, {7, 1}, {6, 1}, {5, 1}, {6, 2},
                                      {4, 1}, {7, 3}, {15, 8}};

std::string fixed_text(float v, fixed_form f) {
    std::string s;
    ks::append_fixed(s, v, f.w, f.d);
    return s;
}
std::string fixed_reference(float v, fixed_form f) {
    std::string s;
    ref::reference_fixed(s, v, f.w, f.d);
    return s;
}
std::string scientific_text(float v) {
    std::string s;
    ks::append_scientific(s, v);
    return s;
}
std::string scientific_reference(float v) {
    std::string s;
    ref::reference_scientific(s, v);
    return s;
}

// Compares both formatters on every value for every form; reports the first few differences.
void expect_same_texts(const std::vector<float>& values, const char* sample) {
    int reported = 0;
    std::size_t differing = 0;
    auto report = [&](float v, const std::string& form, const std::string& got,
                      const std::string& want) {
        ++differing;
        if (reported++ < 10) {
            ADD_FAILURE() << sample << ": " << std::hexfloat << v << std::defaultfloat << " (" << v
                          << ") in " << form << ": \"" << got << "\", reference \"" << want << "\"";
        }
    };
    for (const float v : values) {
        for (const fixed_form f : fixed_forms) {
            const std::string got = fixed_text(v, f), want = fixed_reference(v, f);
            if (got != want) report(v, std::to_string(f.w) + "." + std::to_string(f.d), got, want);
        }
        const std::string got = scientific_text(v), want = scientific_reference(v);
        if (got != want) report(v, "scientific", got, want);
        for (const int w : {1, 2}) {
            std::string a, b;
            ks::append_integer(a, v, w);
            ref::reference_integer(b, v, w);
            if (a != b) report(v, "integer " + std::to_string(w), a, b);
        }
    }
    EXPECT_EQ(differing, 0u) << sample << ": " << values.size() << " values";
}

// The value and its float neighbours on both sides, with both signs.
void add_with_neighbours(std::vector<float>& values, float v) {
    for (const float s : {v, -v}) {
        values.push_back(s);
        values.push_back(std::nextafter(s, 0.0f));
        values.push_back(std::nextafter(s, 2.0f * s));
    }
}

TEST(FormatterAgainstReference, RandomBitPatterns) {
    std::mt19937 generator(20080909);
    std::vector<float> values(1 << 21);
    for (float& v : values) v = std::bit_cast<float>(static_cast<std::uint32_t>(generator()));
    expect_same_texts(values, "random bit patterns");
}

TEST(FormatterAgainstReference, RealisticValues) {
    std::mt19937 generator(2008);
    std::uniform_real_distribution<float> uniform(-1100.0f, 1100.0f);
    std::uniform_real_distribution<float> exponent(-12.0f, 7.0f);
    std::vector<float> values;
    for (int i = 0; i < (1 << 19); ++i) {
        values.push_back(uniform(generator));
        const float magnitude = std::pow(10.0f, exponent(generator));
        values.push_back((i & 1) != 0 ? magnitude : -magnitude);
    }
    // The missing mark, flags, common angles and values written with few digits.
    for (const float v : {-9.99f, -1.0f, 0.0f, -0.0f, 1.0f, 90.0f, 180.0f, -180.0f, 999.0f,
                          981.0f, 0.01f, 0.075f, 7.5f, 10.0f, 6.75f, 5.77f, 760.0f}) {
        add_with_neighbours(values, v);
    }
    // Values written as text with up to three decimals, as control files hold them.
    for (int k = 0; k <= 2000000; k += 7) add_with_neighbours(values, static_cast<float>(k) / 1000.0f);
    expect_same_texts(values, "realistic values");
}

// Every float exactly halfway between two texts of a fixed field with d
// decimals: t / 2^(d+1) for odd t below 2^24 (a half of 10^-d is 5^d / 2^(d+1)
// times an odd number, and only the multiples of 5^d of those are floats). Below
// the field's limit only; larger values are asterisks in both formatters.
TEST(FormatterAgainstReference, EveryDecimalTieOfTheFixedFields) {
    for (const fixed_form f : fixed_forms) {
        std::vector<float> values;
        const int k = f.w - f.d - 1;
        const double limit = std::pow(10.0, k > 0 ? k : 0);
        for (std::uint32_t t = 1; t < (1u << 24); t += 2) {
            const float tie = std::ldexp(static_cast<float>(t), -(f.d + 1));
            if (static_cast<double>(tie) >= limit) break;
            values.push_back(tie);
            values.push_back(-tie);
            if (t < (1u << 20)) {
                values.push_back(std::nextafter(tie, 0.0f));
                values.push_back(std::nextafter(tie, 1e30f));
            }
        }
        ASSERT_GT(values.size(), 20u) << f.w << "." << f.d;
        int differing = 0;
        for (const float v : values) {
            const std::string got = fixed_text(v, f), want = fixed_reference(v, f);
            if (got != want && differing++ < 10) {
                ADD_FAILURE() << v << " in " << f.w << "." << f.d << ": \"" << got
                              << "\", reference \"" << want << "\"";
            }
        }
        EXPECT_EQ(differing, 0) << f.w << "." << f.d << ", " << values.size() << " ties";
    }
}

// Every float exactly halfway between two four-digit mantissas: (2j + 1) / 2 *
// 10^(p-3) for j = 1000 to 9999, a float only when its odd part is one (p >= 3:
// (2j+1) 5^(p-3) below 2^24; p < 3: 2j+1 a multiple of 5^(3-p)).
TEST(FormatterAgainstReference, EveryDecimalTieOfTheScientificField) {
    std::vector<float> values;
    for (int p = -45; p <= 38; ++p) {
        for (std::uint64_t j = 1000; j <= 9999; ++j) {
            const std::uint64_t odd = 2 * j + 1;
            float tie = 0.0f;
            if (p >= 3) {
                std::uint64_t t = odd;
                for (int i = 0; i < p - 3; ++i) t *= 5;
                if (t >= (1u << 24)) continue;
                tie = std::ldexp(static_cast<float>(t), p - 4);
            } else {
                std::uint64_t five = 1;
                for (int i = 0; i < 3 - p && five <= odd; ++i) five *= 5;
                if (five > odd || odd % five != 0) continue;
                tie = std::ldexp(static_cast<float>(odd / five), p - 4);
            }
            add_with_neighbours(values, tie);
        }
    }
    ASSERT_GT(values.size(), 1000u);
    int differing = 0;
    for (const float v : values) {
        const std::string got = scientific_text(v), want = scientific_reference(v);
        if (got != want && differing++ < 10) {
            ADD_FAILURE() << v << ": \"" << got << "\", reference \"" << want << "\"";
        }
    }
    EXPECT_EQ(differing, 0) << values.size() << " values";
}

}  // namespace
