#include "least_squares.hpp"

#include <algorithm>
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

// The triangular factor R of the column-scaled A (its diagonal apart) and
// Q^T b, both left in place of a and b.
struct factorisation {
    std::vector<double> scale;
    std::vector<double> diagonal;
};

factorisation factorise(matrix_view m, std::vector<double>& b, int nrows) {
    factorisation f{scale_columns(m, nrows), std::vector<double>(static_cast<std::size_t>(m.ncols))};
    for (int k = 0; k < m.ncols; ++k) f.diagonal[static_cast<std::size_t>(k)] = householder_step(m, b, nrows, k);
    return f;
}

// y = R^-1 v by back substitution.
std::vector<double> solve_upper(matrix_view m, const factorisation& f, const std::vector<double>& v) {
    std::vector<double> y(static_cast<std::size_t>(m.ncols));
    for (int k = m.ncols - 1; k >= 0; --k) {
        double s = v[static_cast<std::size_t>(k)];
        for (int j = k + 1; j < m.ncols; ++j) s -= m.at(k, j) * y[static_cast<std::size_t>(j)];
        y[static_cast<std::size_t>(k)] = s / f.diagonal[static_cast<std::size_t>(k)];
    }
    return y;
}

// e = g R^-1 (e R = g, solved forward) for one condition row g of the scaled problem.
std::vector<double> solve_lower_transposed(matrix_view m, const factorisation& f, std::vector<double> g) {
    for (int k = 0; k < m.ncols; ++k) {
        double s = g[static_cast<std::size_t>(k)];
        for (int j = 0; j < k; ++j) s -= m.at(j, k) * g[static_cast<std::size_t>(j)];
        g[static_cast<std::size_t>(k)] = s / f.diagonal[static_cast<std::size_t>(k)];
    }
    return g;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
    return s;
}

// Least squares on the columns of M in `passive` only.
std::vector<double> passive_solution(const std::vector<double>& m, const std::vector<double>& d, int nrows,
                                     int ncols, const std::vector<int>& passive) {
    std::vector<double> sub;
    for (int i = 0; i < nrows; ++i) {
        for (const int j : passive) sub.push_back(m[static_cast<std::size_t>(i * ncols + j)]);
    }
    const std::vector<double> s = least_squares(sub, d, nrows, static_cast<int>(passive.size()));
    std::vector<double> u(static_cast<std::size_t>(ncols), 0.0);
    for (std::size_t k = 0; k < passive.size(); ++k) u[static_cast<std::size_t>(passive[k])] = s[k];
    return u;
}

// The gradient M^T (d - M u) of the non-negative problem.
std::vector<double> descent(const std::vector<double>& m, const std::vector<double>& d, int nrows, int ncols,
                            const std::vector<double>& u) {
    std::vector<double> r = d;
    for (int i = 0; i < nrows; ++i) {
        for (int j = 0; j < ncols; ++j) r[static_cast<std::size_t>(i)] -= m[static_cast<std::size_t>(i * ncols + j)] * u[static_cast<std::size_t>(j)];
    }
    std::vector<double> w(static_cast<std::size_t>(ncols), 0.0);
    for (int i = 0; i < nrows; ++i) {
        for (int j = 0; j < ncols; ++j) w[static_cast<std::size_t>(j)] += m[static_cast<std::size_t>(i * ncols + j)] * r[static_cast<std::size_t>(i)];
    }
    return w;
}

constexpr double nnls_tolerance = 1e-12;

}  // namespace

std::vector<double> least_squares(std::vector<double> a, std::vector<double> b, int nrows, int ncols) {
    matrix_view m{a, ncols};
    const factorisation f = factorise(m, b, nrows);
    std::vector<double> x = solve_upper(m, f, b);
    for (int j = 0; j < ncols; ++j) x[static_cast<std::size_t>(j)] *= f.scale[static_cast<std::size_t>(j)];
    return x;
}

std::vector<double> non_negative_least_squares(const std::vector<double>& m, const std::vector<double>& d,
                                               int nrows, int ncols) {
    std::vector<double> u(static_cast<std::size_t>(ncols), 0.0);
    std::vector<char> in_passive(static_cast<std::size_t>(ncols), 0);
    std::vector<int> passive;
    for (int iteration = 0; iteration < 3 * ncols + 3 * nrows; ++iteration) {
        const std::vector<double> w = descent(m, d, nrows, ncols, u);
        int t = -1;
        for (int j = 0; j < ncols; ++j) {
            if (!in_passive[static_cast<std::size_t>(j)] && w[static_cast<std::size_t>(j)] > nnls_tolerance &&
                (t < 0 || w[static_cast<std::size_t>(j)] > w[static_cast<std::size_t>(t)])) {
                t = j;
            }
        }
        if (t < 0 || static_cast<int>(passive.size()) >= nrows) break;
        passive.push_back(t);
        in_passive[static_cast<std::size_t>(t)] = 1;
        for (;;) {
            const std::vector<double> s = passive_solution(m, d, nrows, ncols, passive);
            double alpha = 2.0;
            for (const int j : passive) {
                const std::size_t k = static_cast<std::size_t>(j);
                if (s[k] <= 0.0) alpha = std::min(alpha, u[k] / (u[k] - s[k]));
            }
            if (alpha > 1.0) {
                u = s;
                break;
            }
            // Step toward s until the first passive value reaches 0, and free those that did.
            for (const int j : passive) {
                const std::size_t k = static_cast<std::size_t>(j);
                u[k] += alpha * (s[k] - u[k]);
            }
            std::vector<int> kept;
            for (const int j : passive) {
                if (u[static_cast<std::size_t>(j)] > nnls_tolerance) {
                    kept.push_back(j);
                } else {
                    u[static_cast<std::size_t>(j)] = 0.0;
                    in_passive[static_cast<std::size_t>(j)] = 0;
                }
            }
            passive = kept;
            if (passive.empty()) break;
        }
    }
    return u;
}

// With A = Q R (columns scaled) and c = Q^T b, |A x - b| is least where
// z = R y - c is shortest; the conditions become E z >= f with E = G R^-1 and
// f = h - E c. The shortest such z comes from the non-negative solution u of
// [E^T; f^T] u ~ (0, ..., 0, 1): with r its residual, z = -r(0..n-1) / r(n).
bool least_squares_with_bounds(std::vector<double> a, std::vector<double> b, int nrows, int ncols,
                               const std::vector<double>& g, const std::vector<double>& h,
                               std::vector<double>& x) {
    matrix_view m{a, ncols};
    const factorisation f = factorise(m, b, nrows);
    const std::vector<double> c(b.begin(), b.begin() + ncols);
    const int ng = static_cast<int>(h.size());
    const int n1 = ncols + 1;
    std::vector<double> mt(static_cast<std::size_t>(n1 * ng));
    for (int i = 0; i < ng; ++i) {
        std::vector<double> gi(static_cast<std::size_t>(ncols));
        for (int j = 0; j < ncols; ++j) {
            gi[static_cast<std::size_t>(j)] = g[static_cast<std::size_t>(i * ncols + j)] * f.scale[static_cast<std::size_t>(j)];
        }
        const std::vector<double> e = solve_lower_transposed(m, f, gi);
        const double fi = h[static_cast<std::size_t>(i)] - dot(e, c);
        // Each condition scaled to unit length: the same condition, a better-posed problem.
        const double norm = std::sqrt(dot(e, e) + fi * fi);
        for (int j = 0; j < ncols; ++j) mt[static_cast<std::size_t>(j * ng + i)] = e[static_cast<std::size_t>(j)] / norm;
        mt[static_cast<std::size_t>(ncols * ng + i)] = fi / norm;
    }
    std::vector<double> z(static_cast<std::size_t>(ncols), 0.0);
    if (ng > 0) {
        std::vector<double> d(static_cast<std::size_t>(n1), 0.0);
        d[static_cast<std::size_t>(ncols)] = 1.0;
        const std::vector<double> u = non_negative_least_squares(mt, d, n1, ng);
        std::vector<double> r(static_cast<std::size_t>(n1));
        for (int i = 0; i < n1; ++i) {
            double s = -d[static_cast<std::size_t>(i)];
            for (int j = 0; j < ng; ++j) s += mt[static_cast<std::size_t>(i * ng + j)] * u[static_cast<std::size_t>(j)];
            r[static_cast<std::size_t>(i)] = s;
        }
        if (std::abs(r[static_cast<std::size_t>(ncols)]) < 1e-12) return false;
        for (int j = 0; j < ncols; ++j) z[static_cast<std::size_t>(j)] = -r[static_cast<std::size_t>(j)] / r[static_cast<std::size_t>(ncols)];
    }
    for (int j = 0; j < ncols; ++j) z[static_cast<std::size_t>(j)] += c[static_cast<std::size_t>(j)];
    x = solve_upper(m, f, z);
    for (int j = 0; j < ncols; ++j) x[static_cast<std::size_t>(j)] *= f.scale[static_cast<std::size_t>(j)];
    return true;
}

}  // namespace kestrelshake::conversion_fit
