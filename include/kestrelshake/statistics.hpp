// Scenario statistics over the four models' estimates: the weighted
// combination of the models, percentiles, epsilon levels and exceedance
// probabilities, the correlation of epsilon between periods and the
// conditional mean spectrum.
//
// Everything here works on the models' medians and standard deviations of
// ln Y at a scenario and period (model_estimate); nothing re-evaluates a
// model. The models' outputs are single precision; the statistics are new
// computations on them (sums over models, normal probabilities, root finding
// to 1e-9 in ln units) and are carried in double, which single precision
// could not resolve to that tolerance. Same inputs give the same bytes.
//
// Units: medians and levels in g (PSA, PGA) or cm/s (PGV); standard
// deviations and means of the natural logarithm of those units; periods in s
// (0 = PGA, -1 = PGV); percentiles in percent, 0 < p < 100; probabilities
// from 0 to 1. Every per-model array is in the order AS08, BA08, CB08, CY08.
//
// Bad input (a negative or non-finite weight, a percentile outside (0, 100),
// a level <= 0, a period outside the correlation model) throws
// kestrelshake::fatal_error with a message naming it; the parse_* and
// check_* functions return that message instead (empty when accepted).
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrelshake/missing.hpp"
#include "kestrelshake/model_names.hpp"

namespace kestrelshake {


// One model's distribution of ln Y at a scenario and period.
struct model_estimate {
    float median = missing_mark;  // median, g or cm/s; the missing mark when the model gives none
    float sigma = missing_mark;   // standard deviation of ln Y (of the sigma kind chosen)
    // The model gives a value: a positive median and a positive sigma.
    bool given() const { return median > 0.0f && sigma > 0.0f; }
};
using model_estimates = std::array<model_estimate, model_count>;

// Weights of the models, in model order; any non-negative scale (they are
// normalised over the models that give a value).
using model_weights = std::array<double, model_count>;

inline constexpr model_weights equal_weights{0.25, 0.25, 0.25, 0.25};

// The message refusing weights (negative, not finite, or all zero), or empty.
std::string check_weights(const model_weights& weights);

// Weights as the command line gives them: four numbers "w1,w2,w3,w4" in
// model order, or named "AS08=0.4,CY08=0.6" (a model left out weighs 0).
// Returns the message refusing the text, or empty (weights then set).
std::string parse_weights(std::string_view text, model_weights& weights);

// "AS08=0.25;BA08=0.25;CB08=0.25;CY08=0.25", each weight to 6 significant digits.
std::string weights_text(const model_weights& weights);

// Weights that vary with period: rows of a period and four weights,
// interpolated linearly in ln T between rows; a period beyond the first or
// last spectral row takes that row's weights. PGA (0) and PGV (-1) take the
// weights of their own row (period 0 or -1); without one, PGA takes those
// at 0.01 s and PGV is refused.
class weight_schedule {
public:
    // The same weights at every period (equal by default).
    weight_schedule() : weight_schedule(equal_weights) {}
    explicit weight_schedule(const model_weights& weights);

    // Reads a CSV file: a heading line "T,AS08,BA08,CB08,CY08" (the models in
    // any order, each once), then one line per period, s. Periods of the
    // spectral rows increase. Throws fatal_error naming the file and line.
    static weight_schedule read_csv(const std::filesystem::path& file);

    // The weights at period T, s (not normalised). Throws fatal_error for
    // PGV without a PGV row.
    model_weights at(float T) const;

private:
    struct row {
        double T;  // s
        model_weights weights;
    };
    std::vector<row> spectral_;  // increasing T > 0
    std::optional<model_weights> pga_, pgv_;
};

// How the models' distributions are combined.
enum class combination_rule {
    // ln Y is the weighted mixture of the models' normal distributions.
    mixture,
    // A lognormal of median exp(sum w mu) and sigma sqrt(sum w sigma^2).
    logmean,
    // Median sum w exp(mu), sigma sum w sigma: a plotting convention, not the
    // distribution of anything; its levels are those of that lognormal.
    linear,
};

// "mixture", "logmean", "linear".
std::string_view rule_name(combination_rule rule);
// The rule of that name, or none.
std::optional<combination_rule> rule_named(std::string_view name);

// The distribution of ln Y: a weighted set of normal distributions, each
// truncated at +-n standard deviations and renormalised when n > 0.
class ln_distribution {
public:
    struct component {
        double weight;  // normalised
        double mu;      // mean of ln Y
        double sigma;   // standard deviation of ln Y
    };

    // One model's distribution (its median and sigma), truncated at
    // +-truncation sigma (0 = not truncated).
    static ln_distribution of_model(const model_estimate& estimate, double truncation);
    // A mixture of at most model_count components with weights summing to 1.
    ln_distribution(std::span<const component> components, double truncation);
    ln_distribution(std::initializer_list<component> components, double truncation)
        : ln_distribution(std::span<const component>(components.begin(), components.size()), truncation) {}

    // P(ln Y <= x), x in ln units.
    double cdf(double x) const;
    // The probability density of ln Y at x.
    double density(double x) const;
    // The x with cdf(x) = probability (0 < probability < 1), to 1e-9 in ln units.
    double ln_quantile(double probability) const;

    // The level at percentile p (0 < p < 100, percent).
    double level_at_percentile(double percent) const;
    // The level at epsilon: for one untruncated normal median*exp(eps sigma);
    // otherwise the level at the normal probability Phi(eps).
    double level_at_epsilon(double epsilon) const;
    // P(Y > level), level > 0.
    double exceedance(double level) const;

    std::span<const component> components() const { return {components_.data(), count_}; }

private:
    struct cdf_and_density {
        double cdf, density, slope;  // P(ln Y <= x), its derivative and the derivative of that
    };
    cdf_and_density at(double x) const;
    double solve(double probability, double z) const;
    double cornish_fisher(double z) const;

    // Per component: 1/sigma, the weight over the probability kept, and the
    // density's factor weight / (sqrt(2 pi) sigma kept).
    struct scaled {
        double inverse_sigma, cdf_weight, density_weight;
    };
    std::array<component, model_count> components_{};
    std::array<scaled, model_count> scaled_{};
    std::size_t count_ = 0;
    double truncation_;
    double below_ = 0.0, kept_ = 1.0;  // Phi(-n) and Phi(n) - Phi(-n); 0 and 1 untruncated
};

// The options of a combination.
struct combination_options {
    combination_rule rule = combination_rule::mixture;
    double truncation = 0.0;  // each model's distribution cut at +-n sigma; 0 = none
};

// The combination of the models at one scenario and period. Moments are of
// the untruncated models; truncation changes the levels and probabilities.
struct combined_estimate {
    combination_rule rule = combination_rule::mixture;
    model_weights weights{};                   // normalised over the models given; 0 for a dropped one
    std::array<bool, model_count> dropped{};  // the model gives no value here
    double mean_ln = 0.0;         // sum w mu, ln units
    double sigma_aleatory = 0.0;  // sqrt(sum w sigma^2)
    double sigma_between = 0.0;   // sqrt(sum w (mu - mean_ln)^2), the spread between the models
    double sigma_total = 0.0;     // sqrt(aleatory^2 + between^2)
    // The rule's median (mixture: its 50th percentile; logmean: exp(mean_ln);
    // linear: sum w median) and sigma (mixture: sigma_total; logmean:
    // sigma_aleatory; linear: sum w sigma).
    double median = 0.0, sigma = 0.0;
    ln_distribution distribution{{}, 0.0};  // what the levels and probabilities are taken from
};

// The models combined with the weights (checked; normalised over the models
// that give a value). No value when none of the models with a positive
// weight gives one. Throws fatal_error for refused weights or a truncation
// below 0.
std::optional<combined_estimate> combine(const model_estimates& estimates,
                                         const model_weights& weights,
                                         const combination_options& options);

// The levels and probabilities asked of a distribution.
struct level_request {
    std::vector<double> percentiles;  // percent, 0 < p < 100
    std::vector<double> epsilons;     // numbers of standard deviations
    std::vector<double> levels;       // g (PSA, PGA) or cm/s (PGV), above 0
};
// The answers, in the order asked.
struct level_answers {
    std::vector<double> at_percentile;  // the level at each percentile
    std::vector<double> at_epsilon;     // the level at each epsilon
    std::vector<double> exceedance;     // P(Y > level) for each level
};
// The message refusing the request, or empty.
std::string check_level_request(const level_request& request);
level_answers answers(const ln_distribution& distribution, const level_request& request);

// The message refusing a percentile (0 < p < 100), a level (> 0) or a
// truncation (n >= 0, finite), or empty.
std::string check_percentile(double percent);
std::string check_level(double level);
std::string check_truncation(double n);

// A number as the messages write it (printf %g).
std::string number_text(double value);

// The standard normal distribution function and its inverse (0 < p < 1).
double normal_cdf(double z);
double normal_quantile(double probability);

// Correlation of epsilon between two periods (s) by Baker and Jayaram (2008),
// fitted to these four models' data; valid from 0.01 to 10 s, PGA (0) taken
// as 0.01 s. PGV (-1) has no correlation in that model. Throws fatal_error
// outside that range.
double epsilon_correlation(double T1, double T2);
// The message refusing a period for the correlation, or empty.
std::string check_correlation_period(double T);

// What the conditional mean spectrum is conditioned on at T*.
struct cms_condition {
    enum class kind { epsilon, level, percentile };
    kind on = kind::epsilon;
    // epsilon of the combination (the level at the mixture's probability
    // Phi(eps)); a level Sa(T*), g; or a percentile of the combination, percent.
    double value = 1.0;
};

// "epsilon", "Sa", "percentile".
std::string_view condition_name(cms_condition::kind on);

// The inputs of a conditional mean spectrum at one scenario.
struct cms_inputs {
    float Tstar = 1.0f;              // conditioning period, s (0 = PGA)
    model_estimates at_Tstar{};      // the models at T*
    model_weights weights = equal_weights;  // prior weights of the models (at T*)
    cms_condition condition;
    std::vector<float> periods;                // periods of the spectrum, s
    std::vector<model_estimates> estimates;    // the models at each period
    bool covariance = false;                   // also form the conditional covariance matrices
};

// One period of a conditional mean spectrum (ln units unless named).
struct cms_point {
    float T = 0.0f;           // s
    double rho = 0.0;         // correlation of epsilon with T*
    std::array<bool, model_count> used{};           // the model gives values here and at T*
    std::array<double, model_count> mean_ln{};      // each model's conditional mean of ln Sa
    std::array<double, model_count> sigma_ln{};     // and conditional standard deviation
    std::array<double, model_count> median{};       // each model's unconditional median, g
    std::array<double, model_count> sigma{};        // and unconditional sigma of ln Sa
    double combined_mean_ln = 0.0;  // posterior-weighted conditional mean of ln Sa
    double combined_sigma_ln = 0.0; // by the law of total variance
    double combined_median = 0.0;   // unconditional median of the mixture (prior weights), g
};

// A conditional mean spectrum by the exact method of Lin et al. (2013).
struct cms_result {
    double level = 0.0;                          // the target Sa(T*), g
    std::array<double, model_count> epsilon{};   // each model's epsilon at T* for that level
    double combined_epsilon = 0.0;               // Phi^-1 of the mixture's probability below the level
    model_weights prior{};                       // normalised prior weights
    model_weights posterior{};                   // w f(level) / sum w f(level)
    std::array<bool, model_count> dropped{};     // no value at T* (weight 0 both)
    std::vector<cms_point> points;
    // Conditional covariance of ln Sa between the spectrum's periods, row
    // major n x n (when asked for): per model sigma_i sigma_j (rho_ij - rho_i* rho_j*) (empty
    // for a dropped model), and for the combination by the law of total
    // covariance over the posterior weights.
    std::array<std::vector<double>, model_count> model_covariance;
    std::vector<double> covariance;
};

// The spectrum conditioned at T*. Throws fatal_error for a period outside the
// correlation model (PGV included), a refused condition (level <= 0,
// percentile outside (0, 100)) or weights, when no model gives a value at
// T*, or when every model's density at the level is 0.
cms_result conditional_mean_spectrum(const cms_inputs& inputs);

}  // namespace kestrelshake
