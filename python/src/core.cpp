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

constexpr std::size_t ninputs = ks::record_input_list.size();

// A row's record values: an input left empty (NaN) holds what a record holds
// for it left out (the unspecified mark, so that the record check names a
// required one, or the default: a main shock).
ks::record_inputs record_of(const float* v) {
    ks::record_inputs in;
    for (std::size_t j = 0; j < ninputs; ++j) {
        const ks::record_input& input = ks::record_input_list[j];
        in.*input.value = std::isnan(v[j]) ? input.left_out_value() : v[j];
    }
    return in;
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The table columns of the fifteen record inputs, in record order.
const std::array<std::size_t, ninputs>& input_columns() {
    static const std::array<std::size_t, ninputs> columns = [] {
        const auto& titles = ks::table_titles();
        std::array<std::size_t, ninputs> found{};
        for (std::size_t j = 0; j < ninputs; ++j) {
            const std::string_view title = ks::table_input_titles()[j];
            found[j] = static_cast<std::size_t>(std::find(titles.begin(), titles.end(), title) - titles.begin());
        }
        return found;
    }();
    return columns;
}

// A table line as Python shows it: NaN for the missing mark where it stands
// for no value (table_marks_no_value) and for an input left empty that the
// line still shows with its unspecified mark (an azimuth or rake of 999).
void set_line(const std::array<float, ks::table_columns>& values, const float* inputs, float* line) {
    const auto& marked = ks::table_marks_no_value();
    for (std::size_t k = 0; k < ks::table_columns; ++k) {
        line[k] = marked[k] && values[k] == ks::missing_mark ? nan : values[k];
    }
    const auto& columns = input_columns();
    for (std::size_t j = 0; j < ninputs; ++j) {
        float& value = line[columns[j]];
        if (std::isnan(inputs[j]) && value == ks::record_input_list[j].unspecified) value = nan;
    }
}

// The line of a refused scenario: its inputs as given, every other value NaN.
std::array<float, ks::table_columns> refused_line(const float* inputs) {
    std::array<float, ks::table_columns> values;
    values.fill(nan);
    for (std::size_t j = 0; j < ninputs; ++j) values[input_columns()[j]] = inputs[j];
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
        const float* v = inputs + i * ninputs;
        float* line = lines + i * ks::table_columns;
        // A period is needed: there is no default to derive.
        if (std::isnan(v[0])) {
            texts.errors.emplace_back(i, period_unspecified);
            set_line(refused_line(v), v, line);
            continue;
        }
        ks::scenario_evaluation e = models.evaluate(record_of(v));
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
    if (inputs.ndim() != 2 || inputs.shape(1) != static_cast<py::ssize_t>(ninputs)) {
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
    m.attr("TABLE_INPUT_TITLES") = title_tuple(ks::table_input_titles());
    m.attr("MISSING_MARK") = ks::missing_mark;
    py::dict mechanisms;
    for (const ks::named_mechanism& named : ks::mechanisms) {
        mechanisms[py::str(named.name.data(), named.name.size())] = named.rake;
    }
    m.attr("MECHANISMS") = mechanisms;
    py::list without_rake;
    for (const ks::model_code model : ks::model_codes) {
        if (!ks::model_applies(model, true, false)) {
            const std::string_view name = ks::model_name(model);
            without_rake.append(py::str(name.data(), name.size()));
        }
    }
    m.attr("MODELS_NEEDING_RAKE") = py::tuple(without_rake);
    std::vector<std::string_view> names, short_names;
    for (const ks::record_input& input : ks::record_input_list) {
        names.push_back(input.name);
        short_names.push_back(input.short_name);
    }
    m.attr("INPUT_NAMES") = title_tuple(names);
    m.attr("INPUT_SHORT_NAMES") = title_tuple(short_names);
    m.attr("MODELS") = title_tuple(ks::model_names);
    m.attr("LONG_COLUMNS") = title_tuple(ks::long_form_names());
    py::list derived;
    for (const ks::long_form_column& c : ks::long_form_derived_titles()) {
        derived.append(py::make_tuple(py::str(c.name.data(), c.name.size()),
                                      py::str(c.table_title.data(), c.table_title.size())));
    }
    m.attr("LONG_DERIVED") = py::tuple(derived);
    m.def(
        "long_form_titles",
        [title_tuple](const std::string& model, bool vs30_measured, bool arbitrary_component, bool rake_given) {
            const auto known = std::find(ks::model_names.begin(), ks::model_names.end(), model);
            if (known == ks::model_names.end()) throw py::value_error("model: one of AS08, BA08, CB08, CY08");
            const auto code = ks::model_codes[static_cast<std::size_t>(known - ks::model_names.begin())];
            return title_tuple(ks::long_form_table_titles(code, {vs30_measured, arbitrary_component}, rake_given));
        },
        py::arg("model"), py::arg("vs30_measured"), py::arg("arbitrary_component"), py::arg("rake_given"),
        "The table titles of a model's median, sigma, tau and phi in the long form.");
    add_readers(m);
    add_statistics(m);
}
