// Linear least squares by Householder QR in double precision, without and
// with linear inequality conditions.
#pragma once

#include <vector>

namespace kestrelshake::conversion_fit {

// The x of length ncols that minimises |A x - b| for the nrows x ncols matrix A
// stored by rows (nrows >= ncols, full column rank). Columns are scaled to
// unit length before the factorisation, which leaves the solution unchanged
// but evens out columns of very different size (powers of Rjb up to 10^6).
std::vector<double> least_squares(std::vector<double> a, std::vector<double> b, int nrows, int ncols);

// The x that minimises |A x - b| subject to G x >= h, G having ng rows of
// ncols values (stored by rows), by reduction to a least-distance problem
// solved as non-negative least squares. Returns false, leaving x alone,
// when no x meets the conditions.
bool least_squares_with_bounds(std::vector<double> a, std::vector<double> b, int nrows, int ncols,
                               const std::vector<double>& g, const std::vector<double>& h,
                               std::vector<double>& x);

// The u >= 0 that minimises |M u - d| for the nrows x ncols matrix M stored by
// rows (the active-set method that moves one column at a time).
std::vector<double> non_negative_least_squares(const std::vector<double>& m, const std::vector<double>& d,
                                               int nrows, int ncols);

}  // namespace kestrelshake::conversion_fit
