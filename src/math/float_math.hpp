// Single-precision exp, log and pow with the same bits on every machine, one
// value at a time and over arrays with vector code.
//
// The algorithm is the table-driven design of Szabolcs Nagy's
// optimized-routines, as the GNU C library's single-precision expf, logf and
// powf use it: the argument is reduced with a small table (32 powers of two
// for exp, 16 reciprocals and logarithms for log), the rest is a short
// polynomial in double precision, and the result is rounded once to float.
// The tables and polynomial coefficients are those published numbers.
//
// Where that C library builds its routines twice, with and without fused
// multiply-adds, and picks one by the processor, the two differ on a few
// inputs (exp on two of the 2^32 floats). These routines follow the
// fused-multiply-add variant on every machine: each multiply-add of the
// algorithm is one rounding (std::fma where the processor has no such
// instruction), so the bits do not depend on the processor, the C library or
// the vector width. The array forms choose AVX-512, AVX2 or portable code when
// first called; every lane takes exactly the operations of the scalar routine
// and special inputs (overflow, underflow, zero, negative, subnormal, infinite
// and NaN arguments) go through the scalar routine itself.
//
// Results: as the C library's routines in round-to-nearest (errno and the
// floating-point exception flags are not set). exp(x) for x > 88.72 is +inf,
// for x < -103.97 it is 0; log(0) is -inf, log(x < 0) and log(NaN) NaN;
// pow follows C's pow for zeros, infinities, NaN and negative bases.
#pragma once

#include <cstddef>

namespace kestrelshake::math {

// e^x.
float exp(float x);
// Natural logarithm of x.
float log(float x);
// x to the power y.
float pow(float x, float y);

// The same over arrays: out[i] = exp(x[i]), log(x[i]), pow(x[i], y[i]) for
// i < n. out may be the same array as an argument.
void exp(const float* x, float* out, std::size_t n);
void log(const float* x, float* out, std::size_t n);
void pow(const float* x, const float* y, float* out, std::size_t n);

// The instruction sets of the array forms.
enum class vector_isa { portable, avx2, avx512 };

// The instruction set the array forms use on this processor.
vector_isa selected_vector_isa();

// The name of an instruction set as the benchmarks print it: "portable", "avx2", "avx512".
const char* vector_isa_name(vector_isa isa);

// The array forms with one instruction set, for the tests and benchmarks that
// compare them; false (nothing written) when this processor lacks it.
bool exp_with(vector_isa isa, const float* x, float* out, std::size_t n);
bool log_with(vector_isa isa, const float* x, float* out, std::size_t n);
bool pow_with(vector_isa isa, const float* x, const float* y, float* out, std::size_t n);

}  // namespace kestrelshake::math
