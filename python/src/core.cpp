// The compiled core of the Python package: scenarios in a float32 array, one
// row of the fifteen record inputs each, evaluated through the facade on
// worker threads with the interpreter lock released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kestrelshake/error.hpp"
#include "kestrelshake/facade.hpp"
#include "kestrelshake/missing.hpp"

namespace py = pybind11;
namespace ks = kestrelshake;

namespace {

using input_array = py::array_t<float, py::array::c_style | py::array::forcecast>;

std::optional<float> given(float value) {
    if (std::isnan(value)) return std::nullopt;
    return value;
}

// A required input left empty is unspecified as in a control file, so the
// record check names it.
float required(float value) { return std::isnan(value) ? ks::missing_mark : value; }

ks::scenario_inputs scenario_of(const float* v) {
    ks::scenario_inputs s;
    s.T = v[0];
    s.M = required(v[1]);
    s.Fhw_in = given(v[2]);
    s.Az_in = given(v[3]);
    s.Rjb = required(v[4]);
    s.Rrup_in = given(v[5]);
    s.Zhyp_in = given(v[6]);
    s.rake = given(v[7]);
    s.Dip_in = given(v[8]);
    s.W_in = given(v[9]);
    s.Ztor_in = given(v[10]);
    s.Vs30 = required(v[11]);
    s.Zsed1p0_in = given(v[12]);
    s.Zsed2p5_in = given(v[13]);
    s.AS = v[14];
    return s;
}

// Rows [begin, end) of the scenarios into their table lines and messages.
void evaluate_rows(const ks::ground_motion_models& models, const float* inputs, float* lines,
                   std::vector<std::optional<std::string>>& errors,
                   std::vector<std::string>& outside, std::size_t begin, std::size_t end) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = begin; i < end; ++i) {
        const ks::scenario_evaluation e = models.evaluate(scenario_of(inputs + i * 15));
        float* line = lines + i * ks::table_columns;
        if (e.error) {
            errors[i] = e.error;
            std::fill(line, line + ks::table_columns, nan);
            continue;
        }
        const auto values = e.table_line();
        std::copy(values.begin(), values.end(), line);
        for (const std::string& name : e.outside_ranges) {
            if (!outside[i].empty()) outside[i] += ';';
            outside[i] += name;
        }
    }
}

// Splits the rows into one contiguous block per thread; each row is evaluated
// alone, so the numbers do not depend on the thread count.
py::tuple evaluate(const ks::ground_motion_models& models, const input_array& inputs, int threads) {
    if (inputs.ndim() != 2 || inputs.shape(1) != 15) {
        throw py::value_error("inputs: expected an array of shape (n, 15)");
    }
    if (threads < 1) throw py::value_error("threads: must be at least 1");
    const auto n = static_cast<std::size_t>(inputs.shape(0));
    py::array_t<float> lines({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(ks::table_columns)});
    std::vector<std::optional<std::string>> errors(n);
    std::vector<std::string> outside(n);
    const float* in = inputs.data();
    float* out = lines.mutable_data();
    {
        py::gil_scoped_release unlocked;
        const std::size_t nthreads = std::min<std::size_t>(static_cast<std::size_t>(threads), std::max<std::size_t>(n, 1));
        std::vector<std::exception_ptr> failures(nthreads);
        std::vector<std::thread> workers;
        for (std::size_t t = 0; t < nthreads; ++t) {
            const std::size_t begin = n * t / nthreads;
            const std::size_t end = n * (t + 1) / nthreads;
            auto work = [&, t, begin, end] {
                try {
                    evaluate_rows(models, in, out, errors, outside, begin, end);
                } catch (...) {
                    failures[t] = std::current_exception();
                }
            };
            if (nthreads == 1) {
                work();
            } else {
                workers.emplace_back(work);
            }
        }
        for (auto& w : workers) w.join();
        for (const auto& f : failures) {
            if (f) std::rethrow_exception(f);
        }
    }
    return py::make_tuple(lines, py::cast(errors), py::cast(outside));
}

// median * exp(-/+ nsigma * sigma), each product in single precision.
py::tuple spread(const py::array_t<float, py::array::c_style | py::array::forcecast>& median,
                 const py::array_t<float, py::array::c_style | py::array::forcecast>& sigma,
                 float nsigma) {
    if (median.ndim() != 1 || sigma.ndim() != 1 || median.shape(0) != sigma.shape(0)) {
        throw py::value_error("median, sigma: expected two arrays of one length");
    }
    const auto n = median.shape(0);
    py::array_t<float> minus(n), plus(n);
    const float* y = median.data();
    const float* s = sigma.data();
    float* lo = minus.mutable_data();
    float* hi = plus.mutable_data();
    for (py::ssize_t i = 0; i < n; ++i) {
        const float spread_ln = nsigma * s[i];
        lo[i] = y[i] * std::exp(-spread_ln);
        hi[i] = y[i] * std::exp(spread_ln);
    }
    return py::make_tuple(minus, plus);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "Compiled core of kestrelshake: the record path of a run over loaded tables.";
    py::register_exception<ks::fatal_error>(m, "FatalError", PyExc_RuntimeError);

    py::class_<ks::ground_motion_models>(m, "Models")
        .def(py::init(&ks::ground_motion_models::load), py::arg("coefficient_dir"),
             py::arg("rjb2rrup_dir"), py::arg("ranges_file") = std::filesystem::path(),
             "Loads the four coefficient tables, names the conversion directory and\n"
             "loads the ranges of applicability (none when ranges_file is empty).")
        .def("evaluate", &evaluate, py::arg("inputs"), py::arg("threads") = 1,
             "Evaluates scenarios given as a float32 array (n, 15) of the record inputs in\n"
             "record order (NaN = unspecified). Returns (lines, errors, outside): a float32\n"
             "array (n, 52) of the table values (NaN for a refused row), one message or\n"
             "None per row, and per row the ranges it lies outside of, joined by ';'.");

    m.def("spread", &spread, py::arg("median"), py::arg("sigma"), py::arg("nsigma"),
          "median * exp(-/+ nsigma * sigma) in single precision: (minus, plus).");

    py::list titles;
    for (std::string_view t : ks::table_titles()) titles.append(py::str(t.data(), t.size()));
    m.attr("TABLE_TITLES") = py::tuple(titles);
    m.attr("MISSING_MARK") = ks::missing_mark;
}
