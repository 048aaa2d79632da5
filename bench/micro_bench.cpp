// Microbenchmarks of the per-record work: each model at a tabulated period,
// the four models at an in-between period, the derivation of a record, the
// Rjb-to-Rrup conversion (reading its file on every call, and from a run's
// cache) and the field formatter.
#include <benchmark/benchmark.h>

#include <string>

#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/missing.hpp"
#include "kestrelshake/models.hpp"
#include "kestrelshake/published_routines.hpp"
#include "kestrelshake/scenario.hpp"
#include "text/fixed_text.hpp"
#include "text/format.hpp"

namespace ks = kestrelshake;

namespace {

std::string padded(const std::string& s) {
    std::string t = ks::blank_text(ks::len_path);
    ks::set_text(t, s);
    return t;
}

const ks::model_tables& tables() {
    static const ks::model_tables loaded =
        ks::load_model_tables(std::string(KESTRELSHAKE_DATA_DIR) + "/coefficients");
    return loaded;
}

// A reverse-faulting scenario on the hanging wall at 10 km.
const float M = 6.5f, Rrup = 11.0f, Rjb = 10.0f, Rx = 14.0f, Frv = 1.0f, Fnm = 0.0f,
            Fhw = 1.0f, AS = 0.0f, Ztor = 2.0f, Dip = 40.0f, W = 15.0f, Vs30 = 400.0f,
            Z10 = 300.0f, Z25 = 2.0f, U = 0.0f, SS = 0.0f, NS = 0.0f, RS = 1.0f, Per = 0.2f;

ks::model_inputs scenario(const float& T) {
    ks::model_inputs in;
    in.T = T;
    in.as08 = {M, Rrup, Rjb, Rx, Frv, Fnm, Fhw, AS, Ztor, Dip, W, Vs30, Z10};
    in.ba08 = {M, Rjb, U, SS, NS, RS, Vs30};
    in.cb08 = {M, Rrup, Rjb, Frv, Fnm, Ztor, Dip, Vs30, Z25};
    in.cy08 = {M, Rrup, Rjb, Rx, Fhw, Dip, Ztor, Frv, Fnm, AS, Vs30, Z10};
    return in;
}

void as08(benchmark::State& state) {
    const ks::model_inputs in = scenario(Per);
    for (auto _ : state) benchmark::DoNotOptimize(ks::as08_evaluate(tables().as08, in.as08, Per));
}

void ba08(benchmark::State& state) {
    const ks::model_inputs in = scenario(Per);
    for (auto _ : state) benchmark::DoNotOptimize(ks::ba08_evaluate(tables().ba08, in.ba08, Per));
}

void cb08(benchmark::State& state) {
    const ks::model_inputs in = scenario(Per);
    for (auto _ : state) benchmark::DoNotOptimize(ks::cb08_evaluate(tables().cb08, in.cb08, Per));
}

void cy08(benchmark::State& state) {
    const ks::model_inputs in = scenario(Per);
    for (auto _ : state) benchmark::DoNotOptimize(ks::cy08_evaluate(tables().cy08, in.cy08, Per));
}

// The four models at a period between two tabulated ones.
void four_models_between_periods(benchmark::State& state) {
    const ks::model_inputs in = scenario(0.33f);
    for (auto _ : state) benchmark::DoNotOptimize(ks::evaluate_models(tables(), in));
}

// The derivation of one record, the conversion from a run's cache.
void derive_scenario(benchmark::State& state) {
    const std::string path = std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/";
    ks::rjb2rrup_cache cache;
    ks::record_inputs in;
    in.M = M, in.Fhw_in = -1.0f, in.Az_in = 50.0f, in.Rjb = Rjb, in.Rrup_in = -1.0f;
    in.Zhyp_in = -1.0f, in.rake = 90.0f, in.Dip_in = -1.0f, in.W_in = -1.0f, in.Ztor_in = -1.0f;
    in.Vs30 = Vs30, in.Zsed1p0_in = -1.0f, in.Zsed2p5_in = -1.0f;
    for (auto _ : state) benchmark::DoNotOptimize(ks::derive_scenario(in, path, cache));
}

// The conversion reading its file on every call, and from a run's cache.
void rjb2rrup(benchmark::State& state) {
    std::string path = padded(std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/");
    std::string fault_type = "SHD       ";
    float rrup = 0;
    for (auto _ : state) {
        ks::rjb2rrup(fault_type, M, Rjb, rrup, path);
        benchmark::DoNotOptimize(rrup);
    }
}

void rjb2rrup_cached(benchmark::State& state) {
    const std::string path = padded(std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/");
    ks::rjb2rrup_cache cache;
    std::string fault_type = "SHD       ";
    float rrup = 0;
    for (auto _ : state) {
        ks::rjb2rrup(fault_type, M, Rjb, rrup, path, cache);
        benchmark::DoNotOptimize(rrup);
    }
}

// One scientific and one fixed field, from typical values.
void format_fields(benchmark::State& state) {
    const float values[] = {0.8231f, 0.4771f, 3.6e-5f, 245.25f, -9.99f, 0.2f, 1.0e-9f, 9.9996f};
    char line[16];
    std::size_t i = 0;
    for (auto _ : state) {
        const float v = values[i++ % 8];
        benchmark::DoNotOptimize(ks::put_scientific(line, v));
        benchmark::DoNotOptimize(ks::put_fixed(line, v, 7, 1));
    }
}

BENCHMARK(as08);
BENCHMARK(ba08);
BENCHMARK(cb08);
BENCHMARK(cy08);
BENCHMARK(four_models_between_periods);
BENCHMARK(derive_scenario);
BENCHMARK(rjb2rrup);
BENCHMARK(rjb2rrup_cached);
BENCHMARK(format_fields);

}  // namespace

BENCHMARK_MAIN();
