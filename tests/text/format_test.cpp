// Field forms of the output table: fixed, scientific and integer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/format.hpp"

namespace ks = kestrelshake;

namespace {

// One value, its field width and decimals, and the exact text expected. The integer cases leave d
// at 0 and do not pass it on.
struct fixed_case {
    float value;
    int w, d;
    const char* text;
};

TEST(FieldForms, Fixed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Width is judged after rounding: 999.95f is stored slightly above 999.95, becomes 1000.0 and
    // needs six columns, so a field of five fills with asterisks. The sign is judged before
    // rounding: -0.04f keeps its minus as -0.0, while negative zero loses it.
    const fixed_case cases[] = {
        {-9.99f, 4, 1, "****"},      // -10.0 needs five columns
        {-9.99f, 7, 1, "  -10.0"},   {-9.99f, 6, 2, " -9.99"},   {0.5f, 4, 2, "0.50"},
        {-0.5f, 4, 2, "-.50"},       // no room for the leading 0
        {-0.5f, 5, 2, "-0.50"},      {0.05f, 5, 1, "  0.1"},     {-0.04f, 5, 1, " -0.0"},
        {-0.0f, 5, 1, "  0.0"},      // negative zero is zero
        {999.95f, 5, 1, "*****"},    {1234.5f, 6, 1, "1234.5"},  {7.0f, 4, 2, "7.00"},
        {12.0f, 4, 2, "****"},       {0.2f, 15, 8, "     0.20000000"},
        {0.125f, 5, 2, " 0.13"},     {-0.375f, 6, 2, " -0.38"},  // exact halves round away from zero
        {0.1f, 4, 1, " 0.1"},        {2.25f, 5, 1, "  2.3"},
        {nan, 6, 1, "   NaN"},       {nan, 2, 1, "**"},
        {std::numeric_limits<float>::infinity(), 7, 1, "    Inf"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, because the formatters append to what the line already
        // holds.
        std::string line;
        ks::append_fixed(line, c.value, c.w, c.d);
        EXPECT_EQ(line, c.text) << c.value << " in " << c.w << "." << c.d;
    }
}

TEST(FieldForms, Scientific) {
    // Each text is ten columns wide, so positive values start with a blank. 245.25f is exactly
    // 2.4525E+02, a half that goes up to 2.453, and -1.0625f likewise moves outward to -1.063.
    // With 9.9996f the mantissa rounds to 10.000, which must carry into the exponent as 1.000E+01.
    const std::pair<float, const char*> cases[] = {
        {0.2f, " 2.000E-01"},   {-9.99f, "-9.990E+00"}, {0.0f, " 0.000E+00"},
        {-0.0f, " 0.000E+00"},  {9.9996f, " 1.000E+01"}, {981.0f, " 9.810E+02"},
        {1.0e-5f, " 1.000E-05"}, {3.4e38f, " 3.400E+38"}, {-1.0f, "-1.000E+00"},
        {245.25f, " 2.453E+02"}, {-1.0625f, "-1.063E+00"}, {0.30000001f, " 3.000E-01"},
    };
    for (const auto& [value, text] : cases) {
        std::string line;
        ks::append_scientific(line, value);
        EXPECT_EQ(line, text) << value;
    }
}

TEST(FieldForms, IntegerTruncatesTowardZero) {
    // -0.7f truncates to 0 and shows no minus sign. -9.99f becomes -9, which fits two columns but
    // not one. 1e20f and NaN have no int value, and converting them would be undefined, so they
    // must come out as asterisks.
    const fixed_case cases[] = {
        {-9.99f, 2, 0, "-9"}, {0.7f, 2, 0, " 0"}, {-0.7f, 2, 0, " 0"}, {1.0f, 1, 0, "1"},
        {-9.99f, 1, 0, "*"},  {100.0f, 2, 0, "**"}, {1e20f, 2, 0, "**"},
        {std::numeric_limits<float>::quiet_NaN(), 2, 0, "**"},
    };
    for (const auto& c : cases) {
        std::string line;
        ks::append_integer(line, c.value, c.w);
        EXPECT_EQ(line, c.text) << c.value;
    }
}

}  // namespace
