// Linear least squares by Householder QR in double precision.
#pragma once

#include <vector>

namespace kestrelshake::conversion_fit {

// The x of length ncols that minimises |A x - b| for the nrows x ncols matrix A
// stored by rows (nrows >= ncols, full column rank). Columns are scaled to
// unit length before the factorisation, which leaves the solution unchanged
// but evens out columns of very different size (powers of Rjb up to 10^6).
std::vector<double> least_squares(std::vector<double> a, std::vector<double> b, int nrows, int ncols);

}  // namespace kestrelshake::conversion_fit
