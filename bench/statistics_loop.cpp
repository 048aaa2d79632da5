// The cost of the combination next to the evaluation it combines: the
// scenarios of a grid (every tabulated period, 5 magnitudes, 2 mechanisms, 3
// sites, distances) evaluated through the facade, then the same with the
// facade's statistics of each (the mixture's median, and with the 16th, 50th
// and 84th percentiles, epsilon -1 and 1 and one exceedance probability per
// model and for the combination). Prints the best seconds of each over the
// repetitions and the ratios to the evaluation alone.
//
// usage: statistics_loop DATA_DIR [distances] [repetitions] [evaluate|combine|levels]
// With the last argument it times that loop alone (for a count of
// instructions under perf stat, which a loaded machine leaves unchanged).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/facade.hpp"
#include "kestrelshake/scenario_statistics.hpp"

namespace ks = kestrelshake;

namespace {

std::vector<ks::scenario_inputs> grid_scenarios(int distances) {
    std::vector<float> periods(ks::per_as.begin(), ks::per_as.end());
    std::vector<ks::scenario_inputs> all;
    for (float T : periods) {
        for (float M : {5.0f, 5.75f, 6.5f, 7.25f, 8.0f}) {
            for (float rake : {0.0f, 90.0f}) {
                for (float Vs30 : {270.0f, 400.0f, 760.0f}) {
                    for (int i = 0; i < distances; ++i) {
                        ks::scenario_inputs s;
                        s.T = T, s.M = M, s.rake = rake, s.Vs30 = Vs30, s.Fhw_in = 0.0f, s.AS = 0.0f;
                        s.Rjb = static_cast<float>(std::exp(std::log(200.0) * i / std::max(distances - 1, 1)));
                        all.push_back(s);
                    }
                }
            }
        }
    }
    return all;
}

template <typename F>
double best_seconds(int repetitions, F&& work) {
    double best = 1e30;
    for (int r = 0; r < repetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: statistics_loop DATA_DIR [distances] [repetitions]\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const int distances = argc > 2 ? std::atoi(argv[2]) : 200;
    const int repetitions = argc > 3 ? std::atoi(argv[3]) : 5;
    const std::string only = argc > 4 ? argv[4] : "";
    const ks::ground_motion_models models =
        ks::ground_motion_models::load(dir + "coefficients", dir + "rjb2rrup", dir + "applicability/ranges.csv");
    const std::vector<ks::scenario_inputs> scenarios = grid_scenarios(distances);
    ks::statistics_request median_only;
    ks::statistics_request levels;
    levels.levels = {{16.0, 50.0, 84.0}, {-1.0, 1.0}, {0.1}};
    double sink = 0.0;
    const auto evaluate_all = [&] {
        for (const ks::scenario_inputs& s : scenarios) {
            const ks::model_estimates e = ks::estimates_of(models.evaluate(s), {});
            for (const ks::model_estimate& m : e) sink += static_cast<double>(m.median);
        }
    };
    const auto combine_all = [&](const ks::statistics_request& q) {
        for (const ks::scenario_inputs& s : scenarios) {
            const ks::scenario_statistics st = ks::statistics_of(models.evaluate(s), q);
            if (st.combined) sink += st.combined->median;
        }
    };
    if (!only.empty()) {
        for (int r = 0; r < repetitions; ++r) {
            if (only == "evaluate") evaluate_all();
            else combine_all(only == "levels" ? levels : median_only);
        }
        std::printf("%s: %zu scenarios x %d\n", only.c_str(), scenarios.size(), repetitions);
        return sink == 0.0 ? 1 : 0;
    }
    const double evaluation = best_seconds(repetitions, evaluate_all);
    const auto with = [&](const ks::statistics_request& q) {
        return best_seconds(repetitions, [&] { combine_all(q); });
    };
    const double combined = with(median_only);
    const double all_levels = with(levels);
    std::printf("scenarios: %zu (best of %d)\n", scenarios.size(), repetitions);
    std::printf("%-62s %8.3f s  1.000\n", "evaluate", evaluation);
    std::printf("%-62s %8.3f s  %.3f\n", "evaluate + combination (mixture median)", combined, combined / evaluation);
    std::printf("%-62s %8.3f s  %.3f\n", "evaluate + combination, percentiles 16,50,84, eps -1,1, exceed", all_levels,
                all_levels / evaluation);
    return sink == 0.0 ? 1 : 0;
}
