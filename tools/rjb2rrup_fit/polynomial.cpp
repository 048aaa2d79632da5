/*
 * Turns coefficients into file text, reads that text back as float and evaluates the polynomial
 * from the result, so the values carry the rounding of the files.
 */
#include "polynomial.hpp"

#include <cstdio>
#include <cstdlib>

namespace kestrelshake::conversion_fit {

namespace {

// float to the power n by repeated multiplication, rounded after each product.
float float_power(float base, int n) {
    float p = 1.0f;
    for (int k = 0; k < n; ++k) p = p * base;
    return p;
}

}  // namespace

std::string coefficient_text(double c) {
    char buffer[64];
    // Ten significant digits; width 16 leaves room for a minus sign, so 1.5 gets one leading
    // space, which strtof skips.
    std::snprintf(buffer, sizeof buffer, "%16.9e", c);
    return buffer;
}

float_table as_read(const coefficient_table& c) {
    float_table f{};
    for (std::size_t i = 0; i < c.size(); ++i) {
        for (std::size_t j = 0; j < c[i].size(); ++j) {
            f[i][j] = std::strtof(coefficient_text(c[i][j]).c_str(), nullptr);
        }
    }
    return f;
}

float evaluate_excess(const float_table& c, float m, float rjb) {
    float sum_row = 0.0f;
    for (int i = 0; i < rjb_powers; ++i) {
        float sum_col = 0.0f;
        for (int j = 0; j < magnitude_powers; ++j) {
            sum_col = sum_col + c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] * float_power(m, j);
        }
        sum_row = sum_row + sum_col * float_power(rjb, i);
    }
    return sum_row;
}

float program_excess(const float_table& c, float m, float rjb) {
    const float rrup = rjb + evaluate_excess(c, m, rjb);
    // Adding and then subtracting rjb is not a no-op: near 100 km floats lie about 7.6e-6 apart,
    // so finer parts of the excess are lost.
    return rrup - rjb;
}

}  // namespace kestrelshake::conversion_fit
