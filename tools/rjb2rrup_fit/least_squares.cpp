#include "least_squares.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace kestrelshake::conversion_fit {

namespace {

struct matrix_view {
    std::vector<double>& a;
    int ncols;
    double& at(int i, int j) { return a[static_cast<std::size_t>(i) * static_cast<std::size_t>(ncols) + static_cast<std::size_t>(j)]; }
};

std::vector<double> scale_columns(matrix_view m, int nrows) {
    std::vector<double> scale(static_cast<std::size_t>(m.ncols));
    for (int j = 0; j < m.ncols; ++j) {
        double norm2 = 0.0;
        for (int i = 0; i < nrows; ++i) norm2 += m.at(i, j) * m.at(i, j);
        const double s = norm2 > 0.0 ? 1.0 / std::sqrt(norm2) : 1.0;
        for (int i = 0; i < nrows; ++i) m.at(i, j) *= s;
        scale[static_cast<std::size_t>(j)] = s;
    }
    return scale;
}

// Reflects rows k.. of column k onto the diagonal and applies the same
// reflection to the later columns and to b. Returns the new diagonal entry.
double householder_step(matrix_view m, std::vector<double>& b, int nrows, int k) {
    double norm2 = 0.0;
    for (int i = k; i < nrows; ++i) norm2 += m.at(i, k) * m.at(i, k);
    const double norm = std::sqrt(norm2);
    if (norm == 0.0) throw std::runtime_error("least squares: rank-deficient matrix");
    const double xk = m.at(k, k);
    const double alpha = xk > 0.0 ? -norm : norm;  // the sign that avoids cancellation in xk - alpha
    m.at(k, k) = xk - alpha;
    const double vnorm2 = 2.0 * (norm2 - alpha * xk);
    for (int j = k + 1; j < m.ncols; ++j) {
        double dot = 0.0;
        for (int i = k; i < nrows; ++i) dot += m.at(i, k) * m.at(i, j);
        const double f = 2.0 * dot / vnorm2;
        for (int i = k; i < nrows; ++i) m.at(i, j) -= f * m.at(i, k);
    }
    double dot = 0.0;
    for (int i = k; i < nrows; ++i) dot += m.at(i, k) * b[static_cast<std::size_t>(i)];
    const double f = 2.0 * dot / vnorm2;
    for (int i = k; i < nrows; ++i) b[static_cast<std::size_t>(i)] -= f * m.at(i, k);
    return alpha;
}

}  // namespace

std::vector<double> least_squares(std::vector<double> a, std::vector<double> b, int nrows, int ncols) {
    matrix_view m{a, ncols};
    const std::vector<double> scale = scale_columns(m, nrows);
    std::vector<double> diagonal(static_cast<std::size_t>(ncols));
    for (int k = 0; k < ncols; ++k) diagonal[static_cast<std::size_t>(k)] = householder_step(m, b, nrows, k);
    std::vector<double> x(static_cast<std::size_t>(ncols));
    for (int k = ncols - 1; k >= 0; --k) {
        double s = b[static_cast<std::size_t>(k)];
        for (int j = k + 1; j < ncols; ++j) s -= m.at(k, j) * x[static_cast<std::size_t>(j)];
        x[static_cast<std::size_t>(k)] = s / diagonal[static_cast<std::size_t>(k)];
    }
    for (int j = 0; j < ncols; ++j) x[static_cast<std::size_t>(j)] *= scale[static_cast<std::size_t>(j)];
    return x;
}

}  // namespace kestrelshake::conversion_fit
