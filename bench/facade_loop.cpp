// The C++ side of the Python overhead benchmark: scenarios from a raw float32
// file (n rows of the fifteen record inputs, NaN = unspecified) evaluated on
// one thread through the facade and through the record routines as the run
// calls them, the conversion coefficients from a run's cache on both sides.
// The routines are timed twice: as a run takes a record up to its output (the
// 52 values of its table line and the names of the ranges of applicability it
// lies outside of: what Python returns per scenario), and bare (the checks,
// the derivation and the four models only). Prints the best seconds of each
// over the repetitions.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "models/coefficient_files.hpp"
#include "kestrelshake/facade.hpp"
#include "kestrelshake/missing.hpp"
#include "record/applicability.hpp"
#include "record/record.hpp"
#include "record/table_columns.hpp"
#include "text/console.hpp"
#include "text/fixed_text.hpp"

namespace ks = kestrelshake;

namespace {

std::optional<float> given(float v) { return std::isnan(v) ? std::nullopt : std::optional<float>(v); }

ks::scenario_inputs scenario_of(const float* v) {
    ks::scenario_inputs s;
    s.T = v[0], s.M = v[1], s.Fhw_in = given(v[2]), s.Az_in = given(v[3]), s.Rjb = v[4];
    s.Rrup_in = given(v[5]), s.Zhyp_in = given(v[6]), s.rake = given(v[7]), s.Dip_in = given(v[8]);
    s.W_in = given(v[9]), s.Ztor_in = given(v[10]), s.Vs30 = v[11], s.Zsed1p0_in = given(v[12]);
    s.Zsed2p5_in = given(v[13]), s.AS = v[14];
    return s;
}

template <typename F>
double best_seconds(int reps, F&& work) {
    double best = 1e30;
    for (int k = 0; k < reps; ++k) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// The record path of a run up to the models' results; false for a refused record.
bool evaluated(const ks::record_inputs& values, const std::string& conversion,
               ks::rjb2rrup_cache& cache, const ks::model_tables& tables, ks::scenario_record& r) {
    r.in = values;
    if (ks::check_and_derive_record(conversion, r, cache)) return false;
    ks::evaluate_record(tables, r);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: facade_loop SCENARIOS.f32 COEFFICIENT_DIR RJB2RRUP_DIR RANGES_FILE REPS\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<std::size_t>(file.tellg());
    std::vector<float> data(bytes / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size() * sizeof(float)));
    const std::size_t n = data.size() / 15;
    const int reps = std::stoi(argv[5]);
    const auto models = ks::ground_motion_models::load(argv[2], argv[3], argv[4]);
    float checksum = 0.0f;
    std::size_t names = 0;
    const double facade = best_seconds(reps, [&] {
        for (std::size_t i = 0; i < n; ++i) {
            const auto e = models.evaluate(scenario_of(&data[i * 15]));
            if (e.error) continue;
            checksum += e.table_line()[46];
            names += e.outside_ranges.size();
        }
    });

    // The run's own calls on the records as a control file holds them.
    const std::string conversion = std::string(argv[3]) + "/";
    ks::rjb2rrup_cache cache;
    const ks::model_tables tables = ks::load_model_tables_at(std::string(argv[2]) + "/");
    const ks::applicability_ranges ranges(argv[4]);
    std::vector<ks::record_inputs> records(n);
    for (std::size_t i = 0; i < n; ++i) records[i] = ks::record_values(scenario_of(&data[i * 15]));
    const double routines = best_seconds(reps, [&] {
        for (std::size_t i = 0; i < n; ++i) {
            ks::scenario_record r;
            if (!evaluated(records[i], conversion, cache, tables, r)) continue;
            checksum += ks::table_values(r, ks::acc_factor_of(r.in.T, false))[46];
            names += ks::range_names(ranges.outside(r)).size();
        }
    });
    const double bare = best_seconds(reps, [&] {
        for (std::size_t i = 0; i < n; ++i) {
            ks::scenario_record r;
            if (evaluated(records[i], conversion, cache, tables, r)) checksum += r.motion.cy08.Y;
        }
    });
    std::printf("n %zu facade_seconds %.6f routines_seconds %.6f bare_seconds %.6f checksum %g %zu\n", n,
                facade, routines, bare, static_cast<double>(checksum), names);
    return 0;
}
