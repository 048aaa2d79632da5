// The conditional mean spectrum of a scenario at a conditioning period T*,
// one model at a time and for the models together by the exact method of
// Lin et al. (2013): the level at T* reweights the models by how likely each
// makes it, and the combination's mean and spread follow from the law of
// total variance over those weights. Double: see statistics.hpp.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kestrelshake/error.hpp"
#include "kestrelshake/statistics.hpp"

namespace kestrelshake {

namespace {

void require(const std::string& refusal) {
    if (!refusal.empty()) throw fatal_error(refusal);
}

double ln_median(const model_estimate& e) { return std::log(static_cast<double>(e.median)); }

// The mixture of the models given, with their weights.
ln_distribution mixture_of(const model_estimates& estimates, const model_weights& weights) {
    std::vector<ln_distribution::component> parts;
    for (std::size_t k = 0; k < model_count; ++k) {
        if (weights[k] > 0.0 && estimates[k].given()) {
            parts.push_back({weights[k], ln_median(estimates[k]), static_cast<double>(estimates[k].sigma)});
        }
    }
    return ln_distribution(std::move(parts), 0.0);
}

// The target level Sa(T*) of the condition, g.
double target_level(const cms_condition& condition, const ln_distribution& at_Tstar) {
    switch (condition.on) {
        case cms_condition::kind::level:
            require(check_level(condition.value));
            return condition.value;
        case cms_condition::kind::percentile:
            return at_Tstar.level_at_percentile(condition.value);
        case cms_condition::kind::epsilon:
            break;
    }
    return at_Tstar.level_at_epsilon(condition.value);
}

// Each model's weight times its density of ln Sa(T*) at the level (the 1/a
// of the lognormal density is common to all and cancels), normalised; in
// logarithms so that a level far in the tails does not underflow.
model_weights posterior_weights(const cms_result& r, const model_estimates& at_Tstar) {
    std::array<double, model_count> ln_f{};
    double top = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < model_count; ++k) {
        if (r.prior[k] == 0.0) continue;
        ln_f[k] = std::log(r.prior[k]) - 0.5 * r.epsilon[k] * r.epsilon[k] -
                  std::log(static_cast<double>(at_Tstar[k].sigma));
        top = std::max(top, ln_f[k]);
    }
    model_weights w{};
    double sum = 0.0;
    for (std::size_t k = 0; k < model_count; ++k) {
        if (r.prior[k] > 0.0) sum += w[k] = std::exp(ln_f[k] - top);
    }
    for (double& v : w) v /= sum;
    return w;
}

// One period: each model's conditional mean mu + rho eps sigma and
// conditional sigma sigma sqrt(1 - rho^2), then the posterior mixture.
cms_point point_at(const cms_result& r, float T, float Tstar, double rho, const model_estimates& estimates) {
    cms_point p;
    p.T = T;
    p.rho = rho;
    double used_weight = 0.0;
    for (std::size_t k = 0; k < model_count; ++k) {
        p.used[k] = r.posterior[k] > 0.0 && estimates[k].given();
        if (!p.used[k]) continue;
        const double sigma = estimates[k].sigma;
        p.median[k] = estimates[k].median;
        p.sigma[k] = sigma;
        // At T* itself the condition is the level: a point, without rounding.
        p.mean_ln[k] = T == Tstar ? std::log(r.level) : ln_median(estimates[k]) + rho * r.epsilon[k] * sigma;
        p.sigma_ln[k] = T == Tstar ? 0.0 : sigma * std::sqrt(std::max(0.0, 1.0 - rho * rho));
        used_weight += r.posterior[k];
    }
    if (used_weight == 0.0) {
        throw fatal_error("no model gives a value at the period " + number_text(T) + " s");
    }
    for (std::size_t k = 0; k < model_count; ++k) {
        if (p.used[k]) p.combined_mean_ln += r.posterior[k] / used_weight * p.mean_ln[k];
    }
    if (T == Tstar) p.combined_mean_ln = std::log(r.level);
    double variance = 0.0;
    for (std::size_t k = 0; k < model_count; ++k) {
        if (!p.used[k]) continue;
        const double spread = p.mean_ln[k] - p.combined_mean_ln;
        variance += r.posterior[k] / used_weight * (p.sigma_ln[k] * p.sigma_ln[k] + spread * spread);
    }
    p.combined_sigma_ln = std::sqrt(variance);
    p.combined_median = std::exp(mixture_of(estimates, r.prior).ln_quantile(0.5));
    return p;
}

// The conditional covariance of ln Sa between the spectrum's periods.
void set_covariance(const cms_inputs& in, cms_result& r) {
    const std::size_t n = r.points.size();
    for (std::size_t k = 0; k < model_count; ++k) {
        if (r.posterior[k] == 0.0) continue;
        r.model_covariance[k].assign(n * n, 0.0);
    }
    r.covariance.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const cms_point& a = r.points[i];
            const cms_point& b = r.points[j];
            const double rho_ij = epsilon_correlation(a.T, b.T);
            for (std::size_t k = 0; k < model_count; ++k) {
                if (!a.used[k] || !b.used[k]) continue;
                const double c = static_cast<double>(in.estimates[i][k].sigma) *
                                 static_cast<double>(in.estimates[j][k].sigma) *
                                 (rho_ij - a.rho * b.rho);
                r.model_covariance[k][i * n + j] = c;
                r.covariance[i * n + j] += r.posterior[k] *
                    (c + (a.mean_ln[k] - a.combined_mean_ln) * (b.mean_ln[k] - b.combined_mean_ln));
            }
        }
    }
}

}  // namespace

std::string_view condition_name(cms_condition::kind on) {
    switch (on) {
        case cms_condition::kind::level: return "Sa";
        case cms_condition::kind::percentile: return "percentile";
        case cms_condition::kind::epsilon: break;
    }
    return "epsilon";
}

cms_result conditional_mean_spectrum(const cms_inputs& in) {
    require(check_correlation_period(in.Tstar));
    require(check_weights(in.weights));
    if (in.periods.size() != in.estimates.size()) {
        throw fatal_error("the spectrum needs the models' estimates at each of its periods");
    }
    for (float T : in.periods) require(check_correlation_period(T));
    cms_result r;
    double sum = 0.0;
    for (std::size_t k = 0; k < model_count; ++k) {
        r.dropped[k] = !in.at_Tstar[k].given();
        if (!r.dropped[k]) sum += in.weights[k];
    }
    if (!(sum > 0.0)) throw fatal_error("no model with a positive weight gives a value at T*");
    for (std::size_t k = 0; k < model_count; ++k) r.prior[k] = r.dropped[k] ? 0.0 : in.weights[k] / sum;
    const ln_distribution at_Tstar = mixture_of(in.at_Tstar, r.prior);
    r.level = target_level(in.condition, at_Tstar);
    r.combined_epsilon = in.condition.value;
    if (in.condition.on != cms_condition::kind::epsilon) {
        const double below = at_Tstar.cdf(std::log(r.level));
        const double inf = std::numeric_limits<double>::infinity();
        r.combined_epsilon = below <= 0.0 ? -inf : below >= 1.0 ? inf : normal_quantile(below);
    }
    for (std::size_t k = 0; k < model_count; ++k) {
        if (r.prior[k] == 0.0) continue;
        r.epsilon[k] = (std::log(r.level) - ln_median(in.at_Tstar[k])) / static_cast<double>(in.at_Tstar[k].sigma);
    }
    r.posterior = posterior_weights(r, in.at_Tstar);
    for (std::size_t i = 0; i < in.periods.size(); ++i) {
        r.points.push_back(point_at(r, in.periods[i], in.Tstar, epsilon_correlation(in.periods[i], in.Tstar),
                                    in.estimates[i]));
    }
    if (in.covariance) set_covariance(in, r);
    return r;
}

}  // namespace kestrelshake
