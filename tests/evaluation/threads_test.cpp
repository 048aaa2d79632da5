// Several threads evaluating the same loaded tables at once get exactly the
// results of one thread: through the tables and through a copy sharing them. Run under ThreadSanitizer in CI, where a write to shared state during
// evaluation is reported as a data race.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/model_tables.hpp"
#include "kestrelshake/missing.hpp"
#include "support/test_support.hpp"

namespace kestrelshake {
namespace {

const std::string shipped = KESTRELSHAKE_DATA_DIR "/coefficients";

// The derived values of one scenario, as the record path hands them to the models.
struct scenario {
    float M, AS, Dip, W, Ztor, Vs30, Rrup, Rjb, Rx, Fhw;
    float Zsed1p0_AS08, Zsed1p0_CY08, Zsed2p5_km;
    float Frv_AS08, Fnm_AS08, U, SS, NS, RS, Frv_cb08, Fnm_cb08, Frv_cy08, Fnm_cy08;
    bool absrake_gt_180;

    model_inputs at(const float& T) const {
        model_inputs in;
        in.T = T;
        in.rake_unspecified = absrake_gt_180;
        in.aftershock = AS == 1.0f;
        in.as08 = {M, Rrup, Rjb, std::abs(Rx), Frv_AS08, Fnm_AS08, Fhw, AS, Ztor, Dip, W, Vs30,
                   Zsed1p0_AS08};
        in.ba08 = {M, Rjb, U, SS, NS, RS, Vs30};
        in.cb08 = {M, Rrup, Rjb, Frv_cb08, Fnm_cb08, Ztor, Dip, Vs30, Zsed2p5_km};
        in.cy08 = {M, Rrup, Rjb, Rx, Fhw, Dip, Ztor, Frv_cy08, Fnm_cy08, AS, Vs30, Zsed1p0_CY08};
        return in;
    }
};

using outputs = ground_motion;

outputs evaluate(const model_tables& tables, const scenario& s, const float& T) {
    return evaluate_models(tables, s.at(T));
}

bool same_bytes(const outputs& a, const outputs& b) { return std::memcmp(&a, &b, sizeof(outputs)) == 0; }

// Strike-slip near the fault, reverse on the hanging wall, a normal-fault
// aftershock on soft soil far away, and an unspecified rake.
const scenario scenarios[] = {
    {6.5f, 0, 90, 12, 0, 760, 5, 5, 5, 0, 40, 40, 0.6f, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, false},
    {7.2f, 0, 40, 25, 2, 400, 15, 10, 20, 1, 300, 300, 2.0f, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, false},
    {5.5f, 1, 55, 6, 6, 200, 120, 118, -40, 0, 600, 600, 4.0f, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, false},
    {6.0f, 0, 90, 10, 1, 550, 30, 29, 29, 0, 100, 100, 1.0f, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, true},
};

// Tabulated periods, PGA, PGV and periods between tabulated ones.
const float periods[] = {0.0f, -1.0f, 0.01f, 0.04f, 0.13f, 0.2f, 1.0f, 2.5f, 7.5f, 10.0f};

struct case_result {
    const scenario* s;
    float T;
    outputs expected;
};

TEST(ModelThreads, ConcurrentEvaluationsMatchOneThreadBitForBit) {
    const model_tables own = load_model_tables(shipped);
    const model_tables copy = own;

    std::vector<case_result> cases;
    for (const scenario& s : scenarios) {
        for (const float T : periods) cases.push_back({&s, T, evaluate(own, s, T)});
    }

    // Even threads evaluate the tables loaded here, odd ones a copy sharing their rows.
    constexpr int nthreads = 6;
    constexpr int rounds = 20;
    std::array<int, nthreads> mismatches{};
    std::vector<std::thread> threads;
    for (int t = 0; t < nthreads; ++t) {
        threads.emplace_back([&, t] {
            const model_tables& tables = t % 2 == 0 ? own : copy;
            for (int round = 0; round < rounds; ++round) {
                for (const case_result& c : cases) {
                    if (!same_bytes(evaluate(tables, *c.s, c.T), c.expected)) {
                        ++mismatches[static_cast<std::size_t>(t)];
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < nthreads; ++t) {
        EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
    }
}

// Two sets of tables evaluated side by side keep their own values: nothing is
// shared between them.
TEST(ModelThreads, DifferentTablesSideBySideKeepTheirOwnValues) {
    const model_tables shipped_tables = load_model_tables(shipped);
    model_tables other = shipped_tables;
    other.cb08 = load_cb08_table(KESTRELSHAKE_TEST_DATA_DIR "/models/cb08/low_psa_near_floor");

    const scenario& s = scenarios[1];
    const outputs a = evaluate(shipped_tables, s, 0.27f);
    const outputs b = evaluate(other, s, 0.27f);
    // The test table differs from the shipped one at 0.25 and 0.3 s: the CB08
    // median differs, every output of the other models is the same.
    ASSERT_NE(a.cb08.Y, b.cb08.Y);
    EXPECT_EQ(std::memcmp(&a.as08, &b.as08, sizeof(a.as08)), 0);
    EXPECT_EQ(std::memcmp(&a.ba08, &b.ba08, sizeof(a.ba08)), 0);
    EXPECT_EQ(std::memcmp(&a.cy08, &b.cy08, sizeof(a.cy08)), 0);

    std::array<int, 4> mismatches{};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const model_tables& tables = t % 2 == 0 ? shipped_tables : other;
            const outputs& expected = t % 2 == 0 ? a : b;
            for (int round = 0; round < 200; ++round) {
                if (!same_bytes(evaluate(tables, s, 0.27f), expected)) {
                    ++mismatches[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << t;
}

}  // namespace
}  // namespace kestrelshake
