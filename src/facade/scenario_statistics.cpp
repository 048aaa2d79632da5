// Statistics of evaluated scenarios through the facade: the sigma of each
// model by kind, the combination at the scenario's period, and the
// conditional mean spectrum from one evaluation per period.
#include "kestrelshake/scenario_statistics.hpp"

#include <algorithm>

#include "kestrelshake/error.hpp"
#include "kestrelshake/evaluation.hpp"
#include "record/long_form.hpp"
#include "record/record.hpp"

namespace kestrelshake {

// Both parts are written whatever the flags, in this fixed order: with both flags false the text
// is "vs30-kind=inferred;component=geomean".
std::string sigma_kind_text(const sigma_kind& kind) {
    return std::string("vs30-kind=") + (kind.vs30_measured ? "measured" : "inferred") +
           ";component=" + (kind.arbitrary_component ? "arbitrary" : "geomean");
}

// Entry k belongs to model_codes[k]. A refused evaluation gives value-initialised estimates
// without looking at any model.
model_estimates estimates_of(const scenario_evaluation& e, const sigma_kind& kind) {
    if (e.error) return {};
    const scenario_record r{e.inputs, e.derived, e.motion};
    model_estimates estimates;
    for (std::size_t k = 0; k < model_count; ++k) {
        const long_form_model m = long_form_of(model_codes[k], kind, !e.derived.rake_unspecified);
        estimates[k] = {m.median(r), m.sigma(r)};
    }
    return estimates;
}

// The combination weights are looked up at e.inputs.T, the period the scenario was evaluated at.
scenario_statistics statistics_of(const scenario_evaluation& e, const statistics_request& q) {
    if (e.error) return statistics_of(model_estimates{}, e.inputs.T, q);
    return statistics_of(estimates_of(e, q.kind), e.inputs.T, q);
}

// Works in two stages: each model's estimate and answers first, then the combination. When combine
// gives nothing, the first stage is still returned, with the weights and combined answers left at
// their defaults.
scenario_statistics statistics_of(const model_estimates& estimates, float T, const statistics_request& q) {
    scenario_statistics s;
    // One non-empty list of the three is enough; with all of them empty no distribution is
    // queried.
    const bool asked = !q.levels.percentiles.empty() || !q.levels.epsilons.empty() || !q.levels.levels.empty();
    for (std::size_t k = 0; k < model_count; ++k) {
        s.models[k].estimate = estimates[k];
        if (asked && estimates[k].given()) {
            // Uses the truncation that also reaches combine through q.combination, so single
            // models and the combination are cut by the same setting.
            s.models[k].answers = answers(ln_distribution::of_model(estimates[k], q.combination.truncation), q.levels);
        }
    }
    s.combined = combine(estimates, q.weights.at(T), q.combination);
    if (!s.combined) return s;
    for (std::size_t k = 0; k < model_count; ++k) s.models[k].weight = s.combined->weights[k];
    if (asked) s.combined_answers = answers(s.combined->distribution, q.levels);
    return s;
}

// Names come out as percentiles, then epsilons, then levels, each list in request order with
// duplicates kept.
std::vector<std::string> level_columns(const level_request& levels) {
    std::vector<std::string> names;
    for (double p : levels.percentiles) names.push_back("p" + number_text(p));
    for (double e : levels.epsilons) names.push_back("eps" + number_text(e));
    for (double a : levels.levels) names.push_back("exceed" + number_text(a));
    return names;
}

// Keeps the positive periods found in both per_ba and per_as by exact float equality, in the order
// of per_ba.
std::vector<float> cms_default_periods(float Tstar) {
    std::vector<float> periods;
    for (float T : per_ba) {
        if (T > 0.0f && std::find(per_as.begin(), per_as.end(), T) != per_as.end()) periods.push_back(T);
    }
    // upper_bound needs ascending periods, which rests on the order of per_ba. Between neighbours
    // 1 and 2, a Tstar of 1.5 is inserted before 2; one already listed is not repeated.
    if (Tstar > 0.0f && std::find(periods.begin(), periods.end(), Tstar) == periods.end()) {
        periods.insert(std::upper_bound(periods.begin(), periods.end(), Tstar), Tstar);
    }
    return periods;
}

namespace {

// Only the period of the copied scenario changes. A refusal becomes a fatal_error naming the
// period, so no spectrum is built with gaps.
model_estimates estimates_at(const ground_motion_models& models, const cms_request& q, float T) {
    scenario_inputs at = q.scenario;
    at.T = T;
    const scenario_evaluation e = models.evaluate(at);
    if (e.error) throw fatal_error("the scenario is refused at the period " + number_text(T) + " s: " + *e.error);
    return estimates_of(e, q.kind);
}

}  // namespace

cms_result conditional_mean_spectrum(const ground_motion_models& models, const cms_request& q) {
    if (std::string refusal = check_correlation_period(q.Tstar); !refusal.empty()) throw fatal_error(refusal);
    cms_inputs in;
    in.Tstar = q.Tstar;
    in.condition = q.condition;
    // One set of weights, taken at Tstar, goes in for the whole spectrum.
    in.weights = q.weights.at(q.Tstar);
    in.covariance = q.covariance;
    // A list given by the caller is used as it stands, without Tstar being added.
    in.periods = q.periods.empty() ? cms_default_periods(q.Tstar) : q.periods;
    // Every period is checked before the first evaluation, so a bad one late in the list fails
    // early.
    for (float T : in.periods) {
        if (std::string refusal = check_correlation_period(T); !refusal.empty()) throw fatal_error(refusal);
    }
    in.at_Tstar = estimates_at(models, q, q.Tstar);
    // Appending in the order of in.periods keeps estimates[i] paired with periods[i].
    for (float T : in.periods) in.estimates.push_back(estimates_at(models, q, T));
    return conditional_mean_spectrum(in);
}

}  // namespace kestrelshake
