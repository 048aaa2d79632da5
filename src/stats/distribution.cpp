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

// The quantile solve stops when the bracket around the root is this narrow, ln units.
constexpr double ln_tolerance = 1e-10;

void require(const std::string& refusal) {
    if (!refusal.empty()) throw fatal_error(refusal);
}

}  // namespace

ln_distribution::ln_distribution(std::vector<component> components, double truncation)
    : components_(std::move(components)), truncation_(truncation) {
    require(check_truncation(truncation));
}

ln_distribution ln_distribution::of_model(const model_estimate& estimate, double truncation) {
    return ln_distribution({{1.0, std::log(static_cast<double>(estimate.median)),
                             static_cast<double>(estimate.sigma)}},
                           truncation);
}

// P(ln Y <= x) of one component: the normal probability, or for a
// distribution cut at +-n sigma the share of the probability between -n and z.
double ln_distribution::cdf(double x) const {
    double p = 0.0;
    for (const component& c : components_) {
        const double z = (x - c.mu) / c.sigma;
        if (truncation_ == 0.0) {
            p += c.weight * normal_cdf(z);
        } else if (z >= truncation_) {
            p += c.weight;
        } else if (z > -truncation_) {
            const double below = normal_cdf(-truncation_);
            p += c.weight * (normal_cdf(z) - below) / (normal_cdf(truncation_) - below);
        }
    }
    return p;
}

double ln_distribution::density(double x) const {
    const double kept = truncation_ == 0.0 ? 1.0 : normal_cdf(truncation_) - normal_cdf(-truncation_);
    double f = 0.0;
    for (const component& c : components_) {
        const double z = (x - c.mu) / c.sigma;
        if (truncation_ != 0.0 && std::abs(z) > truncation_) continue;
        f += c.weight * std::exp(-0.5 * z * z) / (std::sqrt(2.0 * std::numbers::pi) * c.sigma * kept);
    }
    return f;
}

// One component: the closed form. Several: the mixture's distribution
// function lies between the components' quantiles at the probability, so
// those bracket the root; Newton steps that leave the bracket are replaced
// by bisection, and each step narrows the bracket.
double ln_distribution::ln_quantile(double probability) const {
    if (!(probability > 0.0 && probability < 1.0)) {
        throw fatal_error("a probability must lie strictly between 0 and 1");
    }
    const auto component_quantile = [&](const component& c) {
        double p = probability;
        if (truncation_ != 0.0) {
            const double below = normal_cdf(-truncation_);
            p = below + probability * (normal_cdf(truncation_) - below);
        }
        return c.mu + c.sigma * normal_quantile(p);
    };
    double lo = component_quantile(components_.front()), hi = lo;
    for (const component& c : components_) {
        const double q = component_quantile(c);
        lo = std::min(lo, q);
        hi = std::max(hi, q);
    }
    double x = 0.5 * (lo + hi);
    while (hi - lo > ln_tolerance) {
        const double excess = cdf(x) - probability;
        if (excess == 0.0) return x;
        (excess < 0.0 ? lo : hi) = x;
        const double f = density(x);
        double next = f > 0.0 ? x - excess / f : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        // A Newton step below the tolerance has found the root.
        if (std::abs(next - x) < 0.1 * ln_tolerance) return next;
        x = next;
    }
    return 0.5 * (lo + hi);
}

double ln_distribution::level_at_percentile(double percent) const {
    require(check_percentile(percent));
    return std::exp(ln_quantile(percent / 100.0));
}

double ln_distribution::level_at_epsilon(double epsilon) const {
    if (!std::isfinite(epsilon)) throw fatal_error("epsilon must be a finite number");
    if (components_.size() == 1 && truncation_ == 0.0) {
        const component& c = components_.front();
        return std::exp(c.mu + epsilon * c.sigma);
    }
    return std::exp(ln_quantile(normal_cdf(epsilon)));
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
