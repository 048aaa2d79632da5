// Checks the project's exp and log on every one of the 2^32 floats, and pow on
// a large random and edge-case set, against the C library's expf, logf and
// powf (the routines the models called before): the scalar routine and the
// array form of every vector instruction set this processor has must give the
// same bits (NaNs included). Prints the mismatches of each and the time taken;
// exits 1 on any mismatch.
//
// usage: math_exhaustive [--threads N] [--pow-samples N] [--seed S]
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "math/float_math.hpp"

namespace {

namespace km = kestrelshake::math;

// The C library's routines, called through pointers so that no call is folded.
float (*volatile c_expf)(float) = ::expf;
float (*volatile c_logf)(float) = ::logf;
float (*volatile c_powf)(float, float) = ::powf;

constexpr km::vector_isa isas[] = {km::vector_isa::portable, km::vector_isa::avx2,
                                   km::vector_isa::avx512};
// One more than the entries of isas, because variant v above 0 stands for isas[v - 1]; a new
// instruction set changes both.
constexpr int n_variants = 4;  // the scalar routine, then the array form of each isa
const char* variant_name(int v) { return v == 0 ? "scalar" : km::vector_isa_name(isas[v - 1]); }

// Shared by the worker threads, hence the atomics. first_bad_input has a meaning only where
// mismatches is not 0, and with several threads it holds the entry written last, which need not be
// the lowest failing input.
struct tally {
    std::atomic<std::uint64_t> mismatches[n_variants]{};
    std::atomic<std::uint64_t> first_bad_input[n_variants]{};
    std::atomic<bool> available[n_variants]{};
};

// Compares the patterns and not the values: with == a NaN would differ from itself, and +0 would
// pass for -0.
bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// count is the caller's own counter, not the shared one, so the tally is touched only at the
// caller's first mismatch and when the caller adds its counts at the end.
void note(tally& t, int v, std::uint64_t input, std::uint64_t& count) {
    if (count++ == 0) t.first_bad_input[v] = input;
}

// One of the one-argument functions over the bit patterns [begin, end).
template <class Reference, class Scalar, class Array>
void check_range(std::uint64_t begin, std::uint64_t end, Reference reference, Scalar ours,
                 Array ours_with, tally& t) {
    constexpr std::size_t block = 4096;
    std::vector<float> x(block), want(block), got(block);
    std::uint64_t local[n_variants]{};
    // Works in whole blocks, so end - begin has to be a multiple of 4096; the chunks of in_threads
    // are 2^22 inputs, which is 1024 blocks.
    for (std::uint64_t start = begin; start < end; start += block) {
        for (std::size_t i = 0; i < block; ++i) {
            x[i] = std::bit_cast<float>(static_cast<std::uint32_t>(start + i));
            want[i] = reference(x[i]);
        }
        for (std::size_t i = 0; i < block; ++i) {
            if (!same_bits(ours(x[i]), want[i])) note(t, 0, start + i, local[0]);
        }
        for (int v = 1; v < n_variants; ++v) {
            // On a false return the variant stays unmarked, and report says it is not on this
            // processor instead of claiming 0 mismatches.
            if (!ours_with(isas[v - 1], x.data(), got.data(), block)) continue;
            t.available[v] = true;
            for (std::size_t i = 0; i < block; ++i) {
                if (!same_bits(got[i], want[i])) note(t, v, start + i, local[v]);
            }
        }
    }
    t.available[0] = true;
    for (int v = 0; v < n_variants; ++v) t.mismatches[v] += local[v];
}

// Shares out [0, total) in chunks: a thread takes the next chunk by advancing the common counter,
// so no chunk is done twice and a fast thread simply takes more. For 2^32 inputs that makes 1024
// chunks. The threads call the same work object at once, so it may change shared state only
// through atomics.
template <class Work>
void in_threads(int threads, std::uint64_t total, Work work) {
    std::vector<std::thread> pool;
    std::atomic<std::uint64_t> next{0};
    constexpr std::uint64_t chunk = 1u << 22;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&] {
            for (std::uint64_t b = next.fetch_add(chunk); b < total; b = next.fetch_add(chunk)) {
                work(b, std::min(b + chunk, total));
            }
        });
    }
    // The threads hold references to next and work, and the callers read the tally right after
    // this function, so all have to finish here.
    for (auto& p : pool) p.join();
}

// Returns false if a variant that ran has a mismatch; one that is not available does not count
// against the result. The input printed for exp and log is the float's bit pattern, 0x3f800000
// being 1.0; for pow it is the index of the pair, counted from 0 among the edge pairs and again
// among the random samples.
bool report(const char* what, const tally& t, double seconds) {
    bool clean = true;
    std::printf("%-5s (%.1f s):", what, seconds);
    for (int v = 0; v < n_variants; ++v) {
        if (!t.available[v]) {
            std::printf("  %s not on this processor", variant_name(v));
            continue;
        }
        std::printf("  %s %llu mismatches", variant_name(v),
                    static_cast<unsigned long long>(t.mismatches[v].load()));
        if (t.mismatches[v] != 0) {
            std::printf(" (first at input 0x%llx)",
                        static_cast<unsigned long long>(t.first_bad_input[v].load()));
            clean = false;
        }
    }
    std::printf("\n");
    return clean;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Bases and exponents where pow has its special cases and its thresholds.
std::vector<float> pow_edge_values() {
    // Among these are the neighbours of 1, the smallest normal and subnormal floats, and integers
    // around 2^23 and 2^24, where the floats stop holding odd integers; the sign of a negative
    // base's power depends on an odd exponent.
    std::vector<float> v{0.0f, 1.0f, 2.0f, 0.5f, 3.0f, 10.0f, 1e-3f, 1e3f, 0.3f, 1.5f, 126.0f,
                         127.0f, 128.0f, 149.0f, 150.0f, 1e30f, 1e-30f, 0x1p-126f, 0x1p-149f,
                         0x1.fffffep127f, 0x1.fffffep-1f, 0x1.000002p0f, 16777216.0f,
                         16777215.0f, 8388609.0f, 0x1p31f, 0.25f, 1.0f / 3.0f, 7.0f, 0.75f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::signaling_NaN()};
    // The length is taken before the loop, since v grows inside it; the negated half adds -0,
    // -infinity and the negative bases.
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) v.push_back(-v[i]);
    return v;
}

bool check_pow(int threads, std::uint64_t samples, std::uint64_t seed) {
    tally t;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<float> edges = pow_edge_values();
    auto check_pairs = [&](const std::vector<float>& x, const std::vector<float>& y,
                           std::uint64_t first_index) {
        std::vector<float> got(x.size());
        std::uint64_t local[n_variants]{};
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!same_bits(km::pow(x[i], y[i]), c_powf(x[i], y[i]))) note(t, 0, first_index + i, local[0]);
        }
        for (int v = 1; v < n_variants; ++v) {
            if (!km::pow_with(isas[v - 1], x.data(), y.data(), got.data(), x.size())) continue;
            t.available[v] = true;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!same_bits(got[i], c_powf(x[i], y[i]))) note(t, v, first_index + i, local[v]);
            }
        }
        t.available[0] = true;
        for (int v = 0; v < n_variants; ++v) t.mismatches[v] += local[v];
    };
    {
        std::vector<float> x;
        std::vector<float> y;
        // Pairs each edge value with each, 66 by 66, so index 68 is row 1, column 2: pow(1, 2).
        for (float a : edges) {
            for (float b : edges) {
                x.push_back(a);
                y.push_back(b);
            }
        }
        check_pairs(x, y, 0);
    }
    in_threads(threads, samples, [&](std::uint64_t begin, std::uint64_t end) {
        // Seeded from the chunk's start and not per thread, so the samples do not depend on the
        // number of threads or on which one takes the chunk. The chunk at 0 uses the seed itself.
        std::mt19937_64 random(seed ^ (begin * 0x9e3779b97f4a7c15ull));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        constexpr std::size_t block = 4096;
        std::vector<float> x(block);
        std::vector<float> y(block);
        // The last block is filled up: 10000 samples check 12288 pairs.
        for (std::uint64_t s = begin; s < end; s += block) {
            for (std::size_t i = 0; i < block; ++i) {
                const std::uint64_t r = random();
                // The lowest two bits choose the case, so the cases below take their values from
                // higher bits of r or from new draws.
                switch (r % 4) {
                    case 0:  // any bit patterns
                        x[i] = std::bit_cast<float>(static_cast<std::uint32_t>(r >> 8));
                        y[i] = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
                        break;
                    case 1:  // positive bases, exponents of a model's range
                        x[i] = std::bit_cast<float>(static_cast<std::uint32_t>(r >> 33) & 0x7fffffffu);
                        y[i] = 20.0f * unit(random) - 10.0f;
                        break;
                    case 2:  // results near overflow and underflow: y log2 x near +-126..150
                        x[i] = 1.0f + 8.0f * unit(random);
                        // Dividing by log2 x puts the result near 2 to the chosen power: x = 2 and
                        // 128 give y = 128, which overflows, and with the minus sign a subnormal
                        // result. An x of exactly 1 gives an infinite y.
                        y[i] = (120.0f + 32.0f * unit(random)) / std::log2(x[i]) *
                               ((r >> 10) & 1 ? -1.0f : 1.0f);
                        break;
                    default:  // negative bases with integer exponents
                        x[i] = -(0.5f + 4.0f * unit(random));
                        // The cast to int comes before the subtraction, which would wrap in
                        // unsigned arithmetic; the exponents run from -100 to 99.
                        y[i] = static_cast<float>(static_cast<int>((r >> 16) % 200) - 100);
                        break;
                }
            }
            check_pairs(x, y, s);
        }
    });
    return report("pow", t, seconds_since(start));
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 5;
    std::uint64_t pow_samples = 1ull << 28;
    std::uint64_t seed = 2008;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--threads") threads = std::atoi(argv[i + 1]);
        else if (option == "--pow-samples") pow_samples = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    std::printf("vector code of this processor: %s; %d threads\n",
                km::vector_isa_name(km::selected_vector_isa()), threads);
    // Needs 64 bits, as does the counter in in_threads: 2^32 itself does not fit in 32.
    constexpr std::uint64_t all = 1ull << 32;
    bool clean = true;
    for (const char* name : {"exp", "log"}) {
        tally t;
        const auto start = std::chrono::steady_clock::now();
        const bool is_exp = std::strcmp(name, "exp") == 0;
        in_threads(threads, all, [&](std::uint64_t b, std::uint64_t e) {
            if (is_exp) {
                check_range(b, e, [](float x) { return c_expf(x); },
                            [](float x) { return km::exp(x); }, km::exp_with, t);
            } else {
                check_range(b, e, [](float x) { return c_logf(x); },
                            [](float x) { return km::log(x); }, km::log_with, t);
            }
        });
        // report stands left of && so that it still prints after an earlier function has failed.
        clean = report(name, t, seconds_since(start)) && clean;
    }
    clean = check_pow(threads, pow_samples, seed) && clean;
    std::printf("%s\n", clean ? "all the same bits as the C library" : "MISMATCHES");
    return clean ? 0 : 1;
}
