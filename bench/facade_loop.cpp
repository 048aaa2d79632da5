// The C++ side of the Python overhead benchmark: scenarios from a raw float32
// file (n rows of the fifteen record inputs, NaN = unspecified) evaluated on
// one thread, first through the facade, then through the record routines as
// the run calls them (the conversion coefficients from a run's cache on both
// sides); prints the best seconds of each over the repetitions.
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

#include "kestrelshake/facade.hpp"
#include "kestrelshake/missing.hpp"
#include "record/record.hpp"
#include "text/text.hpp"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: facade_loop SCENARIOS.f32 COEFFICIENT_DIR RJB2RRUP_DIR REPS\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<std::size_t>(file.tellg());
    std::vector<float> data(bytes / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size() * sizeof(float)));
    const std::size_t n = data.size() / 15;
    const int reps = std::stoi(argv[4]);
    const auto models = ks::ground_motion_models::load(argv[2], argv[3]);
    float checksum = 0.0f;
    const double facade = best_seconds(reps, [&] {
        for (std::size_t i = 0; i < n; ++i) {
            const auto e = models.evaluate(scenario_of(&data[i * 15]));
            if (!e.error) checksum += e.motion.cy08.Y;
        }
    });

    // The run's own calls on the records as a control file holds them, the
    // conversion coefficients from a run's cache (read on first use).
    std::string coefficients = ks::blank_text(ks::len_path), conversion = ks::blank_text(ks::len_path);
    ks::set_text(coefficients, std::string(argv[2]) + "/");
    ks::set_text(conversion, std::string(argv[3]) + "/");
    ks::rjb2rrup_cache cache;
    ks::model_period_rows rows;
    ks::set_up_models(coefficients, rows);
    std::vector<std::array<float, 15>> records(n);
    for (std::size_t i = 0; i < n; ++i) records[i] = ks::record_values(scenario_of(&data[i * 15]));
    std::ostringstream console;
    const ks::console_binding quiet(console);
    const double routines = best_seconds(reps, [&] {
        for (std::size_t i = 0; i < n; ++i) {
            ks::scenario_record r;
            ks::set_record_inputs(records[i].data(), r);
            if (ks::record_fault(r)) continue;
            ks::assign_record(conversion, r, cache);
            if (ks::geometry_fault(r)) continue;
            ks::evaluate_record(rows, r);
            checksum += r.Y_cy08;
        }
    });
    std::printf("n %zu facade_seconds %.6f routines_seconds %.6f checksum %g\n", n, facade, routines,
                static_cast<double>(checksum));
    return 0;
}
