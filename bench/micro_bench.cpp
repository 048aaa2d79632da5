// Microbenchmarks of the per-record work: each model at a tabulated period,
// one model at an in-between period, the parameter assignment, the
// Rjb-to-Rrup conversion (reading its file on every call, and from a run's
// cache) and the field formatter.
#include <benchmark/benchmark.h>

#include <string>

#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/missing.hpp"
#include "kestrelshake/models.hpp"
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

void load_models() {
    static const bool loaded = [] {
        std::string path = padded(std::string(KESTRELSHAKE_DATA_DIR) + "/coefficients/");
        ks::as08_model_setup(path);
        ks::ba08_model_setup(path);
        ks::cb08_model_setup(path);
        ks::cy08_model_setup(path);
        return true;
    }();
    (void)loaded;
}

// A reverse-faulting scenario on the hanging wall at 10 km.
const float M = 6.5f, Rrup = 11.0f, Rjb = 10.0f, Rx = 14.0f, Frv = 1.0f, Fnm = 0.0f,
            Fhw = 1.0f, AS = 0.0f, Ztor = 2.0f, Dip = 40.0f, W = 15.0f, Vs30 = 400.0f,
            Z10 = 300.0f, Z25 = 2.0f, U = 0.0f, SS = 0.0f, NS = 0.0f, RS = 1.0f, Per = 0.2f;

void as08(benchmark::State& state) {
    load_models();
    float Y, s1, s2, tau, st1, st2;
    for (auto _ : state) {
        ks::as08_model(M, Rrup, Rjb, Rx, Frv, Fnm, Fhw, AS, Ztor, Dip, W, Vs30, Z10, Per, Y, s1,
                       s2, tau, st1, st2);
        benchmark::DoNotOptimize(Y);
    }
}

void ba08(benchmark::State& state) {
    load_models();
    float Y, s, tu, stu, tm, stm;
    for (auto _ : state) {
        ks::ba08_model(M, Rjb, U, SS, NS, RS, Vs30, Per, Y, s, tu, stu, tm, stm);
        benchmark::DoNotOptimize(Y);
    }
}

void cb08(benchmark::State& state) {
    load_models();
    float Y, s, tau, sa, st;
    for (auto _ : state) {
        ks::cb08_model(M, Rrup, Rjb, Frv, Fnm, Ztor, Dip, Vs30, Z25, Per, Y, s, tau, sa, st);
        benchmark::DoNotOptimize(Y);
    }
}

void cy08(benchmark::State& state) {
    load_models();
    float Y, tau, si, sti, sm, stm;
    for (auto _ : state) {
        ks::cy08_model(M, Rrup, Rjb, Rx, Fhw, Dip, Ztor, Frv, Fnm, AS, Vs30, Z10, Per, Y, tau, si,
                       sti, sm, stm);
        benchmark::DoNotOptimize(Y);
    }
}

void get_nga08_gm_between_periods(benchmark::State& state) {
    load_models();
    int indx_permin = 0, indx_permax = 0, indx_pgv = 0, indx_pga = 0;
    ks::get_indices(ks::per_as.data(), ks::nper_as, indx_permin, indx_permax, indx_pgv, indx_pga);
    std::string developer = "AS08";
    const float T = 0.33f, ynull = ks::missing_mark;
    const bool absrake_gt_180 = false;
    float Y, s1, s2, t1, t2, st1, st2;
    for (auto _ : state) {
        ks::get_nga08_gm(developer, ks::per_as.data(), ks::nper_as, indx_permin, indx_permax, M, AS,
                         Dip, W, Ztor, U, SS, NS, RS, Frv, Fnm, Rrup, Rjb, Rx, Fhw, Vs30, Z10, Z25,
                         T, Y, s1, s2, t1, t2, st1, st2, ynull, absrake_gt_180);
        benchmark::DoNotOptimize(Y);
    }
}

// The parameter assignment of one record: the conversion file read on every
// call, or the conversion taken from a run's cache when one is given.
template <typename... Cache>
void time_assign_parameters(benchmark::State& state, std::string path, Cache&... cache) {
    float Az_in = 50.0f;
    const float Fhw_in = -1.0f, Rrup_in = -1.0f, Zhyp_in = -1.0f, rake = 90.0f, Dip_in = -1.0f,
                W_in = -1.0f, Ztor_in = -1.0f, Zsed1p0_in = -1.0f, Zsed2p5_in = -1.0f,
                ynull = ks::missing_mark;
    float zhyp, w, dip, ztor, az, fhw, rx, rrup_calc, rrup_s, rrup, z1as, z1cy, z25, fnm_as,
        frv_as, u, ss, ns, rs, fnm_cb, frv_cb, fnm_cy, frv_cy;
    for (auto _ : state) {
        ks::assign_parameters(M, Fhw_in, Az_in, Rjb, Rrup_in, Zhyp_in, rake, Dip_in, W_in, Ztor_in,
                              Vs30, Zsed1p0_in, Zsed2p5_in, zhyp, w, dip, ztor, az, path, fhw, rx,
                              rrup_calc, rrup_s, rrup, z1as, z1cy, z25, fnm_as, frv_as, u, ss, ns,
                              rs, fnm_cb, frv_cb, fnm_cy, frv_cy, ynull, cache...);
        benchmark::DoNotOptimize(rrup);
    }
}

void assign_parameters(benchmark::State& state) {
    time_assign_parameters(state, padded(std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/"));
}

void rjb2rrup(benchmark::State& state) {
    std::string path = padded(std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/");
    std::string fault_type = "SHD       ";
    float rrup = 0;
    for (auto _ : state) {
        ks::rjb2rrup(fault_type, M, Rjb, rrup, path);
        benchmark::DoNotOptimize(rrup);
    }
}

void assign_parameters_cached(benchmark::State& state) {
    ks::rjb2rrup_cache cache;
    time_assign_parameters(state, padded(std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/"), cache);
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
BENCHMARK(get_nga08_gm_between_periods);
BENCHMARK(assign_parameters);
BENCHMARK(assign_parameters_cached);
BENCHMARK(rjb2rrup);
BENCHMARK(rjb2rrup_cached);
BENCHMARK(format_fields);

}  // namespace

BENCHMARK_MAIN();
