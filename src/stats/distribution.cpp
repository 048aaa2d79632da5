// The distribution of ln Y as a weighted set of (truncated) normals: its
// distribution function, density, quantiles and the levels and
// probabilities the outputs report. Double throughout: see statistics.hpp.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrelshake/error.hpp"
#include "kestrelshake/statistics.hpp"

namespace kestrelshake {

namespace {

// The quantile solve stops when the bracket around the root is this narrow, ln units,
constexpr double ln_tolerance = 1e-10;
// or when a Halley step is this small (the next error is of its cube).
constexpr double halley_converged = 1e-4;

void require(const std::string& refusal) {
    if (!refusal.empty()) throw fatal_error(refusal);
}

}  // namespace

ln_distribution::ln_distribution(std::span<const component> components, double truncation)
    : count_(components.size()), truncation_(truncation) {
    require(check_truncation(truncation));
    if (count_ > model_count) throw fatal_error("a mixture of more components than models");
    std::copy(components.begin(), components.end(), components_.begin());
    below_ = truncation == 0.0 ? 0.0 : normal_cdf(-truncation);
    kept_ = truncation == 0.0 ? 1.0 : normal_cdf(truncation) - below_;
    const double inverse_kept = truncation == 0.0 ? 1.0 : 1.0 / kept_;
    for (std::size_t k = 0; k < count_; ++k) {
        const component& c = components_[k];
        const double inverse_sigma = 1.0 / c.sigma;
        scaled_[k] = {inverse_sigma, c.weight * inverse_kept,
                      c.weight * inverse_sigma * inverse_kept * (0.5 * std::numbers::inv_sqrtpi * std::numbers::sqrt2)};
    }
}

ln_distribution ln_distribution::of_model(const model_estimate& estimate, double truncation) {
    return ln_distribution({{1.0, std::log(static_cast<double>(estimate.median)),
                             static_cast<double>(estimate.sigma)}},
                           truncation);
}

// P(ln Y <= x) and the density of ln Y at x, in one pass over the
// components: the normal probability, or for a distribution cut at +-n sigma
// the share of the probability between -n and z.
ln_distribution::cdf_and_density ln_distribution::at(double x) const {
    cdf_and_density r{0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < count_; ++k) {
        const component& c = components_[k];
        const scaled& a = scaled_[k];
        const double z = (x - c.mu) * a.inverse_sigma;
        if (truncation_ != 0.0 && z >= truncation_) {
            r.cdf += c.weight;
        } else if (truncation_ == 0.0 || z > -truncation_) {
            r.cdf += a.cdf_weight * (normal_cdf(z) - below_);
            const double f = a.density_weight * std::exp(-0.5 * z * z);
            r.density += f;
            r.slope -= f * z * a.inverse_sigma;
        }
    }
    return r;
}

double ln_distribution::cdf(double x) const { return at(x).cdf; }

double ln_distribution::density(double x) const { return at(x).density; }

// The mixture's quantile at Phi(z) from its first three moments (the
// Cornish-Fisher expansion to the skewness term): the mean m, the variance
// sum w (sigma^2 + (mu - m)^2) and the third central moment
// sum w ((mu - m)^3 + 3 (mu - m) sigma^2). Close enough to the root that one
// or two Halley steps end the solve.
double ln_distribution::cornish_fisher(double z) const {
    double m = 0.0;
    for (const component& c : components()) m += c.weight * c.mu;
    double variance = 0.0, third = 0.0;
    for (const component& c : components()) {
        const double d = c.mu - m, s2 = c.sigma * c.sigma;
        variance += c.weight * (s2 + d * d);
        third += c.weight * (d * d * d + 3.0 * d * s2);
    }
    const double sd = std::sqrt(variance);
    const double skewness = third / (variance * sd);
    return m + sd * (z + (z * z - 1.0) * skewness / 6.0);
}

double ln_distribution::ln_quantile(double probability) const {
    if (!(probability > 0.0 && probability < 1.0)) {
        throw fatal_error("a probability must lie strictly between 0 and 1");
    }
    return solve(probability, normal_quantile(probability));
}

// The root of cdf(x) = probability, z = Phi^-1(probability). One component:
// the closed form. Several: the mixture's distribution function lies between
// the components' quantiles at the probability, so those bracket the root,
// and the moments' estimate (their weighted mean when truncated) starts
// Halley's method; a step that leaves the
// bracket is replaced by bisection, and each step narrows the bracket.
// Halley's method converges cubically: after a step below 1e-4 the error is
// of the order of its cube, below 1e-10 for the models' sigmas (the tests
// check 1e-9 against bisection).
double ln_distribution::solve(double probability, double z) const {
    double zc = z;
    if (truncation_ != 0.0) {
        zc = normal_quantile(below_ + probability * kept_);
    }
    double lo = components_[0].mu + zc * components_[0].sigma, hi = lo, x = 0.0;
    for (const component& c : components()) {
        const double q = c.mu + zc * c.sigma;
        lo = std::min(lo, q);
        hi = std::max(hi, q);
        x += c.weight * q;
    }
    if (count_ == 1 || hi - lo <= ln_tolerance) return x;
    if (truncation_ == 0.0) x = cornish_fisher(z);
    x = std::clamp(x, lo, hi);
    for (int i = 0; i < 200 && hi - lo > ln_tolerance; ++i) {
        const cdf_and_density f = at(x);
        const double excess = f.cdf - probability;
        if (excess == 0.0) return x;
        (excess < 0.0 ? lo : hi) = x;
        const double halley = 2.0 * f.density * f.density - excess * f.slope;
        double next = halley > 0.0 ? x - 2.0 * excess * f.density / halley : lo - 1.0;
        const bool step_taken = next > lo && next < hi;
        if (!step_taken) next = 0.5 * (lo + hi);
        const double step = std::abs(next - x);
        x = next;
        if (step_taken && step < halley_converged) return x;
    }
    return x;
}

double ln_distribution::level_at_percentile(double percent) const {
    require(check_percentile(percent));
    return std::exp(ln_quantile(percent / 100.0));
}

double ln_distribution::level_at_epsilon(double epsilon) const {
    if (!std::isfinite(epsilon)) throw fatal_error("epsilon must be a finite number");
    if (count_ == 1 && truncation_ == 0.0) {
        const component& c = components_[0];
        return std::exp(c.mu + epsilon * c.sigma);
    }
    return std::exp(solve(normal_cdf(epsilon), epsilon));
}

double ln_distribution::exceedance(double level) const {
    require(check_level(level));
    return 1.0 - cdf(std::log(level));
}

std::string check_level_request(const level_request& request) {
    for (double p : request.percentiles) {
        if (std::string refusal = check_percentile(p); !refusal.empty()) return refusal;
    }
    for (double e : request.epsilons) {
        if (!std::isfinite(e)) return "epsilon must be a finite number";
    }
    for (double a : request.levels) {
        if (std::string refusal = check_level(a); !refusal.empty()) return refusal;
    }
    return {};
}

level_answers answers(const ln_distribution& distribution, const level_request& request) {
    level_answers a;
    for (double p : request.percentiles) a.at_percentile.push_back(distribution.level_at_percentile(p));
    for (double e : request.epsilons) a.at_epsilon.push_back(distribution.level_at_epsilon(e));
    for (double level : request.levels) a.exceedance.push_back(distribution.exceedance(level));
    return a;
}

std::string check_percentile(double percent) {
    if (percent > 0.0 && percent < 100.0) return {};
    return "a percentile must lie strictly between 0 and 100, got " + number_text(percent);
}

std::string check_level(double level) {
    if (level > 0.0 && std::isfinite(level)) return {};
    return "a level of ground motion must be a positive number (g, or cm/s for PGV), got " +
           number_text(level);
}

std::string check_truncation(double n) {
    if (n >= 0.0 && std::isfinite(n)) return {};
    return "a truncation must be a number of standard deviations, 0 (none) or more, got " +
           number_text(n);
}

}  // namespace kestrelshake
