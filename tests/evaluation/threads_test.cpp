// Several threads evaluating the same loaded tables at once get exactly the
// results of one thread: through tables of their own and through the default
// set. Run under ThreadSanitizer in CI, where a write to shared state during
// evaluation is reported as a data race.
#include <gtest/gtest.h>

#include <array>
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

// The derived values of one scenario, as get_gm_for_as08_ba08_cb08_cy08 takes them.
struct scenario {
    float M, AS, Dip, W, Ztor, Vs30, Rrup, Rjb, Rx, Fhw;
    float Zsed1p0_AS08, Zsed1p0_CY08, Zsed2p5_km;
    float Frv_AS08, Fnm_AS08, U, SS, NS, RS, Frv_cb08, Fnm_cb08, Frv_cy08, Fnm_cy08;
    bool absrake_gt_180;
};

// Every output of the four models for one scenario and period.
using outputs = std::array<float, 23>;

struct period_rows {
    int permin = 0, permax = 0, pgv = 0, pga = 0;
};

struct all_rows {
    period_rows as, ba, cb, cy;
};

all_rows rows_of_period_tables() {
    all_rows r;
    get_indices(per_as.data(), nper_as, r.as.permin, r.as.permax, r.as.pgv, r.as.pga);
    get_indices(per_ba.data(), nper_ba, r.ba.permin, r.ba.permax, r.ba.pgv, r.ba.pga);
    get_indices(per_cb.data(), nper_cb, r.cb.permin, r.cb.permax, r.cb.pgv, r.cb.pga);
    get_indices(per_cy.data(), nper_cy, r.cy.permin, r.cy.permax, r.cy.pgv, r.cy.pga);
    return r;
}

// The four models through the given tables, or the default set when tables is null.
outputs evaluate(const model_tables* tables, const all_rows& r, const scenario& s,
                 const float& T) {
    outputs o{};
    float* y = o.data();
    const auto call = [&](auto&&... tables_first) {
        get_gm_for_as08_ba08_cb08_cy08(
            tables_first..., s.M, s.AS, s.Dip, s.W, s.Ztor, s.Vs30, s.Rrup, s.Rjb, s.Rx, s.Fhw, T,
            per_as.data(), nper_as, r.as.permin, r.as.permax, per_ba.data(), nper_ba,
            r.ba.permin, r.ba.permax, per_cb.data(), nper_cb, r.cb.permin, r.cb.permax,
            per_cy.data(), nper_cy, r.cy.permin, r.cy.permax, s.Zsed1p0_AS08, s.Zsed1p0_CY08,
            s.Zsed2p5_km, s.Frv_AS08, s.Fnm_AS08, s.U, s.SS, s.NS, s.RS, s.Frv_cb08, s.Fnm_cb08,
            s.Frv_cy08, s.Fnm_cy08, y[0], y[1], y[2], y[3], y[4], y[5], y[6], y[7], y[8], y[9],
            y[10], y[11], y[12], y[13], y[14], y[15], y[16], y[17], y[18], y[19], y[20], y[21],
            y[22], missing_mark, s.absrake_gt_180);
    };
    if (tables != nullptr) {
        call(*tables);
    } else {
        call();
    }
    return o;
}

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
    std::string path = testing::directory_setting(shipped + "/");
    all_rows r;
    model_setup(path, per_as.data(), nper_as, r.as.permin, r.as.permax, r.as.pgv, r.as.pga,
                per_ba.data(), nper_ba, r.ba.permin, r.ba.permax, r.ba.pgv, r.ba.pga,
                per_cb.data(), nper_cb, r.cb.permin, r.cb.permax, r.cb.pgv, r.cb.pga,
                per_cy.data(), nper_cy, r.cy.permin, r.cy.permax, r.cy.pgv, r.cy.pga);
    const model_tables own = load_model_tables(shipped);

    std::vector<case_result> cases;
    for (const scenario& s : scenarios) {
        for (const float T : periods) cases.push_back({&s, T, evaluate(&own, r, s, T)});
    }

    // Even threads evaluate the tables loaded here, odd ones the default set.
    constexpr int nthreads = 6;
    constexpr int rounds = 20;
    std::array<int, nthreads> mismatches{};
    std::vector<std::thread> threads;
    for (int t = 0; t < nthreads; ++t) {
        threads.emplace_back([&, t] {
            const model_tables* tables = t % 2 == 0 ? &own : nullptr;
            for (int round = 0; round < rounds; ++round) {
                for (const case_result& c : cases) {
                    const outputs o = evaluate(tables, r, *c.s, c.T);
                    if (std::memcmp(o.data(), c.expected.data(), sizeof(outputs)) != 0) {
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
    // The default set and the tables loaded here are the same files.
    for (const case_result& c : cases) {
        EXPECT_EQ(std::memcmp(evaluate(nullptr, r, *c.s, c.T).data(), c.expected.data(),
                              sizeof(outputs)),
                  0)
            << "T = " << c.T;
    }
}

// Two sets of tables evaluated side by side keep their own values: nothing is
// shared between them.
TEST(ModelThreads, DifferentTablesSideBySideKeepTheirOwnValues) {
    const all_rows r = rows_of_period_tables();
    const model_tables shipped_tables = load_model_tables(shipped);
    model_tables other = shipped_tables;
    other.cb08 = load_cb08_table(KESTRELSHAKE_TEST_DATA_DIR "/models/cb08/low_psa_near_floor");

    const scenario& s = scenarios[1];
    const outputs a = evaluate(&shipped_tables, r, s, 0.27f);
    const outputs b = evaluate(&other, r, s, 0.27f);
    // The test table differs from the shipped one at 0.25 and 0.3 s: the CB08
    // median (output 12) differs, every output of the other models is the same.
    ASSERT_NE(a[12], b[12]);
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (k < 12 || k > 16) {
            EXPECT_EQ(a[k], b[k]) << k;
        }
    }

    std::array<int, 4> mismatches{};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const model_tables& tables = t % 2 == 0 ? shipped_tables : other;
            const outputs& expected = t % 2 == 0 ? a : b;
            for (int round = 0; round < 200; ++round) {
                const outputs o = evaluate(&tables, r, s, 0.27f);
                if (std::memcmp(o.data(), expected.data(), sizeof(outputs)) != 0) {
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
