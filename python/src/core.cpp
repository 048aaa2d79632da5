// The compiled core of the Python package: scenarios in a float32 array, one
// row of the fifteen record inputs each, evaluated through the facade on
// worker threads with the interpreter lock released, into the arrays of the
// result frame, so that Python does no work per row.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kestrelshake/error.hpp"
#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/facade.hpp"
#include "kestrelshake/mechanisms.hpp"
#include "kestrelshake/missing.hpp"
#include "kestrelshake/statistics.hpp"
#include "statistics.hpp"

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
    // Left empty, the aftershock flag takes its default: a main shock.
    s.AS = std::isnan(v[14]) ? 0.0f : v[14];
    return s;
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// The record holds 999 for an azimuth or rake left empty.
constexpr float angle_unspecified = 999.0f;

// The titles of the table columns of the fifteen record inputs, in record order.
constexpr std::array<std::string_view, 15> input_titles{
    "T", "M", "Fhw_in", "Az_in", "Rjb", "Rrup_in", "Zhyp_in", "rake", "Dip_in", "W_in",
    "Ztor_in", "Vs30", "Zsd1p0_in", "Zsd2p5_in", "AS"};

// The table columns of the fifteen record inputs, in record order.
const std::array<std::size_t, 15>& input_columns() {
    static const std::array<std::size_t, 15> columns = [] {
        const auto& titles = ks::table_titles();
        std::array<std::size_t, 15> found{};
        for (std::size_t j = 0; j < input_titles.size(); ++j) {
            found[j] = static_cast<std::size_t>(std::find(titles.begin(), titles.end(), input_titles[j]) -
                                                titles.begin());
        }
        return found;
    }();
    return columns;
}

// The columns where the missing mark stands for no value: every model result
// (the columns from Y_as on) and the inputs a negative value leaves
// unspecified. Elsewhere -9.99 is a value: an azimuth, a rake, Rx.
const std::array<bool, ks::table_columns>& marked_columns() {
    static const std::array<bool, ks::table_columns> marked = [] {
        const auto& titles = ks::table_titles();
        std::array<bool, ks::table_columns> m{};
        const auto first_result = static_cast<std::size_t>(std::find(titles.begin(), titles.end(), "Y_as") - titles.begin());
        for (std::size_t k = first_result; k < ks::table_columns; ++k) m[k] = true;
        for (const std::size_t j : {2, 5, 6, 8, 9, 10, 12, 13}) m[input_columns()[j]] = true;
        return m;
    }();
    return marked;
}

// A table line as Python shows it: NaN for the missing mark and for an
// azimuth or rake left empty (still 999 after the derivation).
void set_line(const std::array<float, ks::table_columns>& values, const float* inputs, float* line) {
    const auto& marked = marked_columns();
    for (std::size_t k = 0; k < ks::table_columns; ++k) {
        line[k] = marked[k] && values[k] == ks::missing_mark ? nan : values[k];
    }
    const auto& columns = input_columns();
    for (const std::size_t j : {std::size_t{3}, std::size_t{7}}) {
        float& value = line[columns[j]];
        if (std::isnan(inputs[j]) && value == angle_unspecified) value = nan;
    }
}

// The line of a refused scenario: its inputs as given, every other value NaN.
std::array<float, ks::table_columns> refused_line(const float* inputs) {
    std::array<float, ks::table_columns> values;
    values.fill(nan);
    for (std::size_t j = 0; j < 15; ++j) values[input_columns()[j]] = inputs[j];
    return values;
}

// The texts of the rows that have one (most rows have neither a message nor
// a range they lie outside of), by row.
using row_texts = std::vector<std::pair<std::size_t, std::string>>;

// What the rows of one block give besides their table lines.
struct block_texts {
    row_texts errors, outside;
    std::exception_ptr failure;
};

// A scenario the checks accept may still drive a model beyond numbers (a
// vanishing Vs30): the row says so, as a run warns of it, so that it is told
// apart from a model that does not apply (NaN without a word).
std::string non_finite_warning(const std::array<float, ks::table_columns>& values) {
    std::string titles;
    for (std::size_t k = 0; k < ks::table_columns; ++k) {
        if (std::isfinite(values[k])) continue;
        if (!titles.empty()) titles += ", ";
        titles += ks::table_titles()[k];
    }
    if (titles.empty()) return titles;
    return "WARNING: values that are not finite (NaN or Inf) in the columns " + titles + "; given as they are";
}

constexpr const char* period_unspecified = "ERROR: T is unspecified, SKIP TO NEXT RECORD!!!";

// Rows [begin, end) of the scenarios into their table lines and texts.
void evaluate_rows(const ks::ground_motion_models& models, const float* inputs, float* lines,
                   block_texts& texts, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        const float* v = inputs + i * 15;
        float* line = lines + i * ks::table_columns;
        // A period is needed: there is no default to derive.
        if (std::isnan(v[0])) {
            texts.errors.emplace_back(i, period_unspecified);
            set_line(refused_line(v), v, line);
            continue;
        }
        ks::scenario_evaluation e = models.evaluate(scenario_of(v));
        if (e.error) {
            texts.errors.emplace_back(i, std::move(*e.error));
            set_line(refused_line(v), v, line);
        } else {
            const std::array<float, ks::table_columns> values = e.table_line();
            set_line(values, v, line);
            if (std::string warning = non_finite_warning(values); !warning.empty()) {
                texts.errors.emplace_back(i, std::move(warning));
            }
            if (!e.outside_ranges.empty()) {
                std::string names = std::move(e.outside_ranges.front());
                for (std::size_t k = 1; k < e.outside_ranges.size(); ++k) (names += ';') += e.outside_ranges[k];
                texts.outside.emplace_back(i, std::move(names));
            }
        }
    }
}

// A numpy array of Python objects, every element `fill`.
py::array object_array(std::size_t n, const py::object& fill) {
    return py::module_::import("numpy").attr("full")(n, fill, py::arg("dtype") = "O");
}

// Sets element i of an object array to the text, one Python string per
// distinct text (rows share a message or a list of ranges).
class text_column {
public:
    text_column(std::size_t n, const py::object& fill)
        : array_(object_array(n, fill)), data_(static_cast<PyObject**>(array_.mutable_data())) {}
    void set(std::size_t i, const std::string& text) {
        auto known = strings_.find(text);
        if (known == strings_.end()) known = strings_.emplace(text, py::str(text)).first;
        PyObject* value = known->second.ptr();
        Py_INCREF(value);
        Py_DECREF(data_[i]);
        data_[i] = value;
    }
    const py::array& array() const { return array_; }

private:
    py::array array_;
    PyObject** data_;
    std::unordered_map<std::string, py::object> strings_;
};

// The threads a caller may ask for, as the command line's --jobs, and the
// most started: more only add memory.
constexpr int most_threads_asked = 1024;
constexpr std::size_t most_workers = 64;

// Splits the rows into one contiguous block per thread; each row is evaluated
// alone, so the numbers do not depend on the thread count.
py::tuple evaluate(const ks::ground_motion_models& models, const input_array& inputs, int threads) {
    if (inputs.ndim() != 2 || inputs.shape(1) != 15) {
        throw py::value_error("inputs: expected an array of shape (n, 15)");
    }
    if (threads < 1) throw py::value_error("threads: must be at least 1");
    if (threads > most_threads_asked) {
        throw py::value_error("threads: at most " + std::to_string(most_threads_asked) + ", got " +
                              std::to_string(threads));
    }
    const auto n = static_cast<std::size_t>(inputs.shape(0));
    py::array_t<float> lines({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(ks::table_columns)});
    const float* in = inputs.data();
    float* out = lines.mutable_data();
    const std::size_t nthreads = std::min<std::size_t>(
        {static_cast<std::size_t>(threads), most_workers, std::max<std::size_t>(n, 1)});
    std::vector<block_texts> blocks(nthreads);
    {
        py::gil_scoped_release unlocked;
        std::vector<std::thread> workers;
        for (std::size_t t = 0; t < nthreads; ++t) {
            const std::size_t begin = n * t / nthreads;
            const std::size_t end = n * (t + 1) / nthreads;
            auto work = [&, t, begin, end] {
                try {
                    evaluate_rows(models, in, out, blocks[t], begin, end);
                } catch (...) {
                    blocks[t].failure = std::current_exception();
                }
            };
            if (nthreads == 1) {
                work();
                continue;
            }
            try {
                workers.emplace_back(work);
            } catch (const std::system_error& e) {
                // No thread to be had: the blocks not started fail, after the ones started are done.
                for (std::size_t u = t; u < nthreads; ++u) {
                    blocks[u].failure = std::make_exception_ptr(std::runtime_error(
                        "could not start worker thread " + std::to_string(t + 1) + " of " +
                        std::to_string(nthreads) + " (" + e.what() + "); try fewer threads"));
                }
                break;
            }
        }
        for (auto& w : workers) w.join();
        for (const block_texts& b : blocks) {
            if (b.failure) std::rethrow_exception(b.failure);
        }
    }
    text_column error_column(n, py::none()), outside_column(n, py::str(""));
    for (const block_texts& b : blocks) {
        for (const auto& [i, text] : b.errors) error_column.set(i, text);
        for (const auto& [i, text] : b.outside) outside_column.set(i, text);
    }
    return py::make_tuple(lines, error_column.array(), outside_column.array());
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

// pybind11 before 2.12 reads an array descriptor in NumPy 1's layout; under
// NumPy 2 it would take the wrong element size, so such a build refuses to load.
void refuse_numpy_it_cannot_read() {
#if PYBIND11_VERSION_HEX < 0x020C0000
    const auto version = py::module_::import("numpy").attr("__version__").cast<std::string>();
    if (std::stoi(version) >= 2) {
        throw py::import_error("kestrelshake was built with pybind11 " PYBIND11_TOSTRING(PYBIND11_VERSION_MAJOR)
                               "." PYBIND11_TOSTRING(PYBIND11_VERSION_MINOR) ", which cannot read the arrays of NumPy " +
                               version + ": build it with pybind11 2.12 or later, or use NumPy 1");
    }
#endif
}

}  // namespace

void add_readers(py::module_& m);

PYBIND11_MODULE(_core, m) {
    m.doc() = "Compiled core of kestrelshake: the record path of a run over loaded tables.";
    refuse_numpy_it_cannot_read();
    py::register_exception<ks::fatal_error>(m, "FatalError", PyExc_RuntimeError);

    py::class_<ks::ground_motion_models>(m, "Models")
        .def(py::init(&ks::ground_motion_models::load), py::arg("coefficient_dir"),
             py::arg("rjb2rrup_dir"), py::arg("ranges_file") = std::filesystem::path(),
             "Loads the four coefficient tables, names the conversion directory and\n"
             "loads the ranges of applicability (none when ranges_file is empty).")
        .def("evaluate", &evaluate, py::arg("inputs"), py::arg("threads") = 1,
             "Evaluates scenarios given as a float32 array (n, 15) of the record inputs in\n"
             "record order (NaN = unspecified). Returns (lines, errors, outside): a float32\n"
             "array (n, 52) of the table values (NaN for the missing mark and for an input\n"
             "left empty; a refused row keeps its inputs, its other values NaN), an object\n"
             "array of one message or None per row, and an object array of the ranges each\n"
             "row lies outside of, joined by ';' (\"\" when none).");

    m.def("spread", &spread, py::arg("median"), py::arg("sigma"), py::arg("nsigma"),
          "median * exp(-/+ nsigma * sigma) in single precision: (minus, plus).");

    const auto title_tuple = [](const auto& titles) {
        py::list texts;
        for (std::string_view t : titles) texts.append(py::str(t.data(), t.size()));
        return py::tuple(texts);
    };
    m.attr("TABLE_TITLES") = title_tuple(ks::table_titles());
    m.attr("TABLE_INPUT_TITLES") = title_tuple(input_titles);
    m.attr("MISSING_MARK") = ks::missing_mark;
    py::dict mechanisms;
    for (const ks::named_mechanism& named : ks::mechanisms) {
        mechanisms[py::str(named.name.data(), named.name.size())] = named.rake;
    }
    m.attr("MECHANISMS") = mechanisms;
    py::list without_rake;
    for (std::size_t i = 0; i < ks::model_count; ++i) {
        if (!ks::model_applies(static_cast<ks::model_code>(i), true, false)) {
            without_rake.append(py::str(ks::model_names[i].data(), ks::model_names[i].size()));
        }
    }
    m.attr("MODELS_NEEDING_RAKE") = py::tuple(without_rake);
    add_readers(m);
    add_statistics(m);
}
