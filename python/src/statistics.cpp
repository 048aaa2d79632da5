// The compiled core's statistics: the facade's combination of the models'
// estimates over arrays, its conditional mean spectrum of one scenario, and
// the correlation of epsilon, returned as NumPy arrays in dicts that the
// Python package lays out as frames.
#include "statistics.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kestrelshake/error.hpp"
#include "kestrelshake/missing.hpp"
#include "kestrelshake/scenario_statistics.hpp"

namespace py = pybind11;
namespace ks = kestrelshake;

namespace {

using float_array = py::array_t<float, py::array::c_style | py::array::forcecast>;
// Fills the result arrays before the answers are written, so that a cell without an answer reads
// as missing.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The weights: four numbers, or the name of a CSV file of weights by period.
ks::weight_schedule schedule_of(const py::object& weights) {
    // None gives the default schedule, a str is taken as a path, and anything else must convert to
    // a sequence of numbers.
    if (weights.is_none()) return ks::weight_schedule();
    if (py::isinstance<py::str>(weights)) return ks::weight_schedule::read_csv(weights.cast<std::string>());
    const std::vector<double> w = weights.cast<std::vector<double>>();
    // The count is checked before w[0] to w[3] are read.
    if (w.size() != ks::model_count) throw ks::fatal_error("weights: four numbers, AS08, BA08, CB08, CY08");
    return ks::weight_schedule({w[0], w[1], w[2], w[3]});
}

// Turns an unknown name into an error that lists the accepted ones; that list and the one
// rule_names returns have to be kept in step with ks::rule_named.
ks::combination_rule rule_of(const std::string& name) {
    const auto rule = ks::rule_named(name);
    if (!rule) throw ks::fatal_error("rule: mixture, logmean or linear, not '" + name + "'");
    return *rule;
}

// The check functions return the reason for a refusal as text, empty when the request is accepted;
// this turns a reason into an exception.
void require(const std::string& refusal) {
    if (!refusal.empty()) throw ks::fatal_error(refusal);
}

// The estimates of row i: NaN is the missing mark.
ks::model_estimates row_estimates(const float* median, const float* sigma, py::ssize_t i) {
    ks::model_estimates e;
    for (std::size_t k = 0; k < ks::model_count; ++k) {
        // The arrays are row by row with four models to a row, so model k of row i is at i * 4 +
        // k: row 2, model 1 is element 9. The c_style flag of float_array guarantees this layout,
        // and combine has checked the shapes, as nothing is checked here.
        const float y = median[i * 4 + static_cast<py::ssize_t>(k)];
        const float s = sigma[i * 4 + static_cast<py::ssize_t>(k)];
        // Median and sigma are converted separately, so one can be missing while the other is
        // given.
        e[k] = {std::isnan(y) ? ks::missing_mark : y, std::isnan(s) ? ks::missing_mark : s};
    }
    return e;
}

void put_answers(const std::optional<ks::level_answers>& a, double* out) {
    std::size_t j = 0;
    // With no answers nothing is written, and the NaN put there by filled stays.
    if (!a) return;
    // Writes the three lists one after another in the order of the request: two percentiles, one
    // epsilon and three levels take places 0 to 1, 2, and 3 to 5. out must have room for all of
    // them.
    for (const std::vector<double>* values : {&a->at_percentile, &a->at_epsilon, &a->exceedance}) {
        for (double v : *values) out[j++] = v;
    }
}

// A new array_t has uninitialised memory, so code that skips cells, as combine and cms do, must
// start from an array made here.
py::array_t<double> filled(std::vector<py::ssize_t> shape) {
    py::array_t<double> a(shape);
    std::fill(a.mutable_data(), a.mutable_data() + a.size(), nan);
    return a;
}

// Rows of (n, 4) medians and sigmas at periods T: the statistics of each.
py::dict combine(const float_array& median, const float_array& sigma, const float_array& T,
                 const py::object& weights, const std::string& rule, double truncation,
                 const std::vector<double>& percentiles, const std::vector<double>& epsilons,
                 const std::vector<double>& levels, double nsigma) {
    // The number of periods sets the number of rows; median and sigma have to agree with it.
    const py::ssize_t n = T.shape(0);
    // row_estimates reads through bare pointers, so a wrong shape has to be stopped here.
    if (median.ndim() != 2 || median.shape(1) != 4 || median.shape(0) != n || sigma.ndim() != 2 ||
        sigma.shape(0) != n || sigma.shape(1) != 4) {
        throw py::value_error("median, sigma: arrays (n, 4) for n periods");
    }
    ks::statistics_request q;
    q.weights = schedule_of(weights);
    q.combination = {rule_of(rule), truncation};
    q.levels = {percentiles, epsilons, levels};
    // The request is the same for all rows, so it is checked once, before any array is made.
    require(ks::check_level_request(q.levels));
    require(ks::check_truncation(truncation));
    // The length of the last axis of both level arrays, as put_answers fills it: two percentiles,
    // one epsilon and three levels make 6.
    const auto nlevels = static_cast<py::ssize_t>(percentiles.size() + epsilons.size() + levels.size());
    auto weight = filled({n, 4});
    auto model_levels = filled({n, 4, nlevels});
    auto combined_levels = filled({n, nlevels});
    std::array<py::array_t<double>, 8> scalars;
    // Each entry needs its own call of filled: copies of one array_t would share the same memory.
    for (auto& a : scalars) a = filled({n});
    py::list weights_used, dropped;
    for (py::ssize_t i = 0; i < n; ++i) {
        const ks::scenario_statistics s = ks::statistics_of(row_estimates(median.data(), sigma.data(), i),
                                                            T.data()[i], q);
        // The models' own answers are written before the test for a combination, so a row without
        // one still has them.
        for (std::size_t k = 0; k < ks::model_count; ++k) {
            put_answers(s.models[k].answers, model_levels.mutable_data(i, static_cast<py::ssize_t>(k), 0));
        }
        std::string dropped_names;
        for (std::size_t k = 0; k < ks::model_count; ++k) {
            // With a combination its own flags tell which models were left out; without one, the
            // models that have no estimate are listed.
            const bool gone = s.combined ? s.combined->dropped[k] : !s.models[k].estimate.given();
            // The first name goes in bare, each later one after a semicolon.
            if (gone) (dropped_names += dropped_names.empty() ? "" : ";") += ks::model_names[k];
        }
        dropped.append(dropped_names);
        // The row's weights, scalars and combined levels stay NaN. The empty text is still
        // appended, so that weights_used keeps one entry per row.
        if (!s.combined) {
            weights_used.append("");
            continue;
        }
        const ks::combined_estimate& c = *s.combined;
        for (std::size_t k = 0; k < ks::model_count; ++k) *weight.mutable_data(i, static_cast<py::ssize_t>(k)) = c.weights[k];
        // The order must match names below, which labels these eight by position; the level at
        // -nsigma comes first, for median_minus.
        const double values[8] = {c.median, c.sigma, c.mean_ln, c.sigma_aleatory, c.sigma_between, c.sigma_total,
                                  c.distribution.level_at_epsilon(-nsigma), c.distribution.level_at_epsilon(nsigma)};
        for (std::size_t j = 0; j < 8; ++j) scalars[j].mutable_data()[i] = values[j];
        put_answers(s.combined_answers, combined_levels.mutable_data(i, 0));
        weights_used.append(ks::weights_text(c.weights));
    }
    py::dict out;
    const char* names[8] = {"median", "sigma", "mean_ln", "sigma_aleatory", "sigma_between", "sigma_total",
                            "median_minus", "median_plus"};
    for (std::size_t j = 0; j < 8; ++j) out[names[j]] = scalars[j];
    out["weight"] = weight;
    out["model_levels"] = model_levels;
    out["levels"] = combined_levels;
    out["weights"] = weights_used;
    out["dropped"] = dropped;
    return out;
}

// The scenario of one record row (NaN = unspecified), as the package gives it.
ks::scenario_inputs scenario_of(const std::vector<float>& v) {
    // The two helpers treat NaN differently: given turns it into an absent optional, required into
    // the library's missing mark, for fields that hold a plain number.
    const auto given = [&](std::size_t i) -> std::optional<float> {
        if (std::isnan(v[i])) return std::nullopt;
        return v[i];
    };
    const auto required = [&](std::size_t i) { return std::isnan(v[i]) ? ks::missing_mark : v[i]; };
    ks::scenario_inputs s;
    // The positions are a contract with the caller, who sends a bare list of numbers: a field
    // added or moved here must be changed in the Python package as well. v must hold 15 values,
    // which cms checks before the call.
    s.T = required(0);
    s.M = required(1);
    s.Fhw_in = given(2);
    s.Az_in = given(3);
    s.Rjb = required(4);
    s.Rrup_in = given(5);
    s.Zhyp_in = given(6);
    s.rake = given(7);
    s.Dip_in = given(8);
    s.W_in = given(9);
    s.Ztor_in = given(10);
    s.Vs30 = required(11);
    s.Zsed1p0_in = given(12);
    s.Zsed2p5_in = given(13);
    s.AS = v[14];
    return s;
}

py::dict cms(const ks::ground_motion_models& models, const std::vector<float>& record, float Tstar,
             const std::string& on, double value, const std::vector<float>& periods, const py::object& weights,
             bool vs30_measured, bool arbitrary_component, bool covariance) {
    // scenario_of reads places 0 to 14 without checking.
    if (record.size() != 15) throw py::value_error("record: the fifteen record inputs");
    ks::cms_request q;
    q.scenario = scenario_of(record);
    q.Tstar = Tstar;
    // Names are compared exactly, case included; "Sa" selects the level condition. value is read
    // in the terms of the chosen kind.
    if (on == "epsilon") q.condition = {ks::cms_condition::kind::epsilon, value};
    else if (on == "Sa") q.condition = {ks::cms_condition::kind::level, value};
    else if (on == "percentile") q.condition = {ks::cms_condition::kind::percentile, value};
    else throw py::value_error("condition: epsilon, Sa or percentile");
    q.periods = periods;
    q.weights = schedule_of(weights);
    q.kind = {vs30_measured, arbitrary_component};
    q.covariance = covariance;
    const ks::cms_result r = ks::conditional_mean_spectrum(models, q);
    // The arrays are sized by the points that came back, not by the periods asked for.
    const auto n = static_cast<py::ssize_t>(r.points.size());
    py::array_t<float> T(n);
    // These need no NaN first, as the loop writes each of their entries; the four arrays per model
    // do, since models not used at a period are skipped.
    py::array_t<double> rho(n), combined_mean(n), combined_sigma(n), combined_median(n);
    auto mean = filled({n, 4}), sd = filled({n, 4}), median = filled({n, 4}), sigma = filled({n, 4});
    for (py::ssize_t i = 0; i < n; ++i) {
        const ks::cms_point& p = r.points[static_cast<std::size_t>(i)];
        T.mutable_data()[i] = p.T;
        rho.mutable_data()[i] = p.rho;
        combined_mean.mutable_data()[i] = p.combined_mean_ln;
        combined_sigma.mutable_data()[i] = p.combined_sigma_ln;
        combined_median.mutable_data()[i] = p.combined_median;
        for (std::size_t k = 0; k < ks::model_count; ++k) {
            // Leaves this model's four cells of the row NaN.
            if (!p.used[k]) continue;
            const auto kk = static_cast<py::ssize_t>(k);
            *mean.mutable_data(i, kk) = p.mean_ln[k];
            *sd.mutable_data(i, kk) = p.sigma_ln[k];
            *median.mutable_data(i, kk) = p.median[k];
            *sigma.mutable_data(i, kk) = p.sigma[k];
        }
    }
    py::dict out;
    out["T"] = T;
    out["rho"] = rho;
    out["mean_ln"] = mean;
    out["sigma_ln"] = sd;
    out["median"] = median;
    out["sigma"] = sigma;
    out["combined_mean_ln"] = combined_mean;
    out["combined_sigma_ln"] = combined_sigma;
    out["combined_median"] = combined_median;
    out["level"] = r.level;
    out["epsilon"] = r.epsilon;
    out["combined_epsilon"] = r.combined_epsilon;
    out["prior"] = r.prior;
    out["posterior"] = r.posterior;
    out["dropped"] = r.dropped;
    out["sigma_kind"] = ks::sigma_kind_text(q.kind);
    // The key "covariance" is in the dict only when it was asked for.
    if (covariance) {
        // Copies a flat list of n * n values into a square array, row by row; an empty list gives
        // None, so each model keeps its key even without a matrix.
        const auto matrix = [n](const std::vector<double>& c) -> py::object {
            if (c.empty()) return py::none();
            py::array_t<double> a({n, n});
            std::copy(c.begin(), c.end(), a.mutable_data());
            return a;
        };
        py::dict cov;
        for (std::size_t k = 0; k < ks::model_count; ++k) {
            cov[py::str(std::string(ks::model_names[k]))] = matrix(r.model_covariance[k]);
        }
        cov["combined"] = matrix(r.covariance);
        out["covariance"] = cov;
    }
    return out;
}

}  // namespace

void add_statistics(py::module_& m) {
    m.def("combine", &combine, py::arg("median"), py::arg("sigma"), py::arg("T"), py::arg("weights"),
          py::arg("rule"), py::arg("truncation"), py::arg("percentiles"), py::arg("epsilons"),
          py::arg("levels"), py::arg("nsigma"),
          "The facade's statistics of rows of (n, 4) medians and sigmas (NaN where a model gives\n"
          "none) at n periods: a dict of arrays.");
    // The keyword condition is the parameter on of cms: it names the kind of condition, and value
    // gives its number.
    m.def("cms", &cms, py::arg("models"), py::arg("record"), py::arg("Tstar"), py::arg("condition"),
          py::arg("value"), py::arg("periods"), py::arg("weights"), py::arg("vs30_measured"),
          py::arg("arbitrary_component"), py::arg("covariance"),
          "The facade's conditional mean spectrum of one scenario (its 15 record inputs, NaN =\n"
          "unspecified): a dict of arrays.");
    m.def("correlation", &ks::epsilon_correlation, py::arg("T1"), py::arg("T2"),
          "Correlation of epsilon between two periods, Baker and Jayaram (2008).");
    m.def("rule_names", [] { return std::vector<std::string>{"mixture", "logmean", "linear"}; });
    // Takes the three lists in the order in which combine puts them into its request.
    m.def("level_columns", [](const std::vector<double>& percentiles, const std::vector<double>& epsilons,
                              const std::vector<double>& levels) {
        return ks::level_columns({percentiles, epsilons, levels});
    });
    const auto names = [](const auto& columns) {
        py::list texts;
        // A string_view need not end in a null character, so its length is passed along with the
        // pointer.
        for (std::string_view t : columns) texts.append(py::str(t.data(), t.size()));
        // A tuple, so that Python code cannot change the shared column names in place.
        return py::tuple(texts);
    };
    m.attr("STATISTICS_COLUMNS") = names(ks::statistics_columns);
    m.attr("CMS_COLUMNS") = names(ks::cms_columns);
    m.attr("CMS_METHOD") = ks::cms_method_source;
    m.attr("CMS_CORRELATION") = ks::cms_correlation_source;
}
