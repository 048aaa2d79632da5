// Statistics of evaluated scenarios: the models' medians and total sigmas of
// a chosen kind, their weighted combination with percentiles, epsilon levels
// and exceedance probabilities, and the conditional mean spectrum of a
// scenario. Built on the facade's evaluation (facade.hpp) and the statistics
// over estimates (statistics.hpp); units as there: medians and levels in g
// (PSA, PGA) or cm/s (PGV), sigmas of ln, periods in s, percentiles in percent.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrelshake/facade.hpp"
#include "kestrelshake/statistics.hpp"

namespace kestrelshake {

// The sigma_kind of evaluation.hpp as text: "vs30-kind=inferred;component=geomean" and the like.
std::string sigma_kind_text(const sigma_kind& kind);

// Each model's median and total sigma of the kind; a model that does not
// apply, or a refused scenario, gives the missing mark.
model_estimates estimates_of(const scenario_evaluation& evaluation, const sigma_kind& kind);

// What to compute for each evaluated scenario.
struct statistics_request {
    weight_schedule weights;          // the models' weights by period (default equal)
    combination_options combination;  // rule and truncation
    level_request levels;             // percentiles, epsilons, levels of exceedance
    sigma_kind kind;
};

// One model's share of a scenario's statistics.
struct model_statistics {
    model_estimate estimate;               // median and sigma of the kind
    double weight = 0.0;                   // its normalised weight in the combination
    std::optional<level_answers> answers;  // none when the model gives no value or no level is asked
};

// The statistics of one scenario at its period.
struct scenario_statistics {
    std::array<model_statistics, model_count> models;
    std::optional<combined_estimate> combined;  // none when no weighted model gives a value
    std::optional<level_answers> combined_answers;  // none without a combination or a level asked
};

// The statistics of an evaluated scenario (nothing combined for a refused one).
// Throws fatal_error for a refused request (weights, levels, truncation, a
// period the weights do not cover).
scenario_statistics statistics_of(const scenario_evaluation& evaluation,
                                  const statistics_request& request);
// The same from the models' estimates at period T, s (request.kind unused).
scenario_statistics statistics_of(const model_estimates& estimates, float T,
                                  const statistics_request& request);

// A conditional mean spectrum of one scenario.
struct cms_request {
    scenario_inputs scenario;     // the scenario; its period T is not used
    float Tstar = 1.0f;           // conditioning period, s: 0.01 to 10, or 0 (PGA, as 0.01 s)
    cms_condition condition;      // epsilon, Sa(T*) in g, or a percentile of the combination
    std::vector<float> periods;   // periods of the spectrum, s; empty = cms_default_periods(Tstar)
    weight_schedule weights;      // prior weights of the models, taken at T*
    sigma_kind kind;
    bool covariance = false;      // also the conditional covariance matrices
};

// The spectral periods that all four models tabulate (0.01 to 10 s), with T*
// among them, increasing.
std::vector<float> cms_default_periods(float Tstar);

// The scenario evaluated at T* and at each period, conditioned at T*.
// Throws fatal_error with the record check's message for a refused
// scenario, and as conditional_mean_spectrum() does.
cms_result conditional_mean_spectrum(const ground_motion_models& models, const cms_request& request);

// The columns a long form gains with statistics (after outside_ranges), before
// the columns of the levels asked for: the sigma kind; the model's normalised
// weight (model rows); the convention, the weights used and the models
// dropped (combined rows); the truncation, n sigma; the mixture's moments of
// ln Y (combined rows).
inline constexpr std::array<std::string_view, 10> statistics_columns{
    "sigma_kind", "weight", "combine", "weights", "dropped", "truncate",
    "mean_ln", "sigma_aleatory", "sigma_between", "sigma_total"};

// The columns of the levels asked for: pP (level at percentile P), epsE
// (level at epsilon E), exceedA (probability of exceeding level A), numbers
// written as printf's %g writes them.
std::vector<std::string> level_columns(const level_request& levels);

// The columns of a conditional mean spectrum, one row per period and model
// and one "combined" row per period.
inline constexpr std::array<std::string_view, 17> cms_columns{
    "T", "model", "median", "sigma", "rho", "epsilon", "prior_weight", "posterior_weight",
    "cms_median", "cms_sigma", "Tstar", "condition", "value", "Sa_Tstar", "sigma_kind",
    "method", "correlation"};

// The source of the correlation model and the multi-model method, for outputs.
inline constexpr const char* cms_correlation_source = "Baker and Jayaram (2008)";
inline constexpr const char* cms_method_source = "exact multi-model method of Lin et al. (2013)";

}  // namespace kestrelshake
