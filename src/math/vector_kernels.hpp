// The array forms of one instruction set, and the vector instruction sets
// this processor has.
#pragma once

#include <cstddef>

namespace kestrelshake::math::detail {

struct vector_kernels {
    void (*exp)(const float* x, float* out, std::size_t n);
    void (*log)(const float* x, float* out, std::size_t n);
    void (*pow)(const float* x, const float* y, float* out, std::size_t n);
};

// The AVX2 (with FMA) and AVX-512 forms; null when the processor (or the
// build, off x86-64) lacks them.
const vector_kernels* avx2_kernels();
const vector_kernels* avx512_kernels();

}  // namespace kestrelshake::math::detail
