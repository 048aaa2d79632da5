// The weighted combination of the models at one scenario and period, and the
// weights: checked, parsed, named and interpolated in period.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>

#include "kestrelshake/error.hpp"
#include "kestrelshake/statistics.hpp"

namespace kestrelshake {

namespace {

// The match is exact, case included. The index returned is the position that weights, estimates
// and the dropped and seen flags share.
std::optional<std::size_t> model_index(std::string_view name) {
    for (std::size_t k = 0; k < model_count; ++k) {
        if (model_names[k] == name) return k;
    }
    return std::nullopt;
}

std::string known_models() {
    std::string names;
    for (std::string_view m : model_names) (names += names.empty() ? "" : ", ") += m;
    return names;
}

// The whole text must be used up, so "0.5x" and an empty text fail. strtod needs a terminated
// string, hence the copy. It also accepts "inf" and "nan", which is why weights still go through
// check_weights. On failure value has been written all the same.
bool parse_number(std::string_view text, double& value) {
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return !copy.empty() && end == copy.c_str() + copy.size();
}

// Gives one part more than there are separators: "a,,b" yields three parts and an empty text
// yields one empty part. The parts are views into text, so text must outlive them unchanged.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// An empty result means the weights are accepted; otherwise it is the reason, for the caller to
// wrap. The sum need not be 1, since combine normalises later.
std::string check_weights(const model_weights& weights) {
    double sum = 0.0;
    for (std::size_t k = 0; k < model_count; ++k) {
        if (!std::isfinite(weights[k]) || weights[k] < 0.0) {
            return "the weight of " + std::string(model_names[k]) +
                   " must be a finite number, 0 or more";
        }
        sum += weights[k];
    }
    if (sum > 0.0) return {};
    return "the weights must not all be 0";
}

// Returns an empty string on success, otherwise the refusal. Values are collected in a local, so
// weights is untouched unless the whole text is accepted.
std::string parse_weights(std::string_view text, model_weights& weights) {
    const std::vector<std::string_view> items = split(text, ',');
    model_weights read{};
    // One '=' anywhere makes the whole list named, so "AS08=0.5,0.5" is refused at its second
    // item. Models left out of a named list keep weight 0.
    const bool named = text.find('=') != std::string_view::npos;
    if (!named && items.size() != model_count) {
        return "'" + std::string(text) + "' is not four weights w1,w2,w3,w4 (" + known_models() +
               ") or named weights such as AS08=0.5,CY08=0.5";
    }
    std::array<bool, model_count> seen{};
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string_view item = items[i];
        std::size_t k = i;
        if (named) {
            const std::size_t equals = item.find('=');
            const std::string name = trimmed(item.substr(0, equals));
            // Without an '=' the substr above takes the whole item, so a bare model name would be
            // found. The test refuses it, and so guarantees that equals is a real position when
            // the prefix is removed below.
            const auto found = equals == std::string_view::npos ? std::nullopt : model_index(name);
            if (!found) {
                return "'" + std::string(item) + "' does not name a model: the models are " + known_models();
            }
            k = *found;
            if (seen[k]) return "the weight of " + name + " is given twice";
            item.remove_prefix(equals + 1);
        }
        seen[k] = true;
        if (!parse_number(trimmed(item), read[k])) {
            return "'" + std::string(item) + "' is not a number (the weight of " +
                   std::string(model_names[k]) + ")";
        }
    }
    if (std::string refusal = check_weights(read); !refusal.empty()) return refusal;
    weights = read;
    return {};
}

std::string weights_text(const model_weights& weights) {
    std::string text;
    for (std::size_t k = 0; k < model_count; ++k) {
        char number[32];
        std::snprintf(number, sizeof number, "%.6g", weights[k]);
        (((text += k == 0 ? "" : ";") += model_names[k]) += '=') += number;
    }
    return text;
}

// The single row's period is immaterial: at() holds the end rows' weights beyond them, so one row
// serves every spectral period.
weight_schedule::weight_schedule(const model_weights& weights) {
    if (std::string refusal = check_weights(weights); !refusal.empty()) throw fatal_error(refusal);
    spectral_.push_back({1.0, weights});
    pga_ = pgv_ = weights;
}

weight_schedule weight_schedule::read_csv(const std::filesystem::path& file) {
    // Binary mode leaves any carriage return at the end of a line; trimmed() strips it from the
    // last field.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw fatal_error("could not open the weights file " + file.string());
    const auto refuse = [&](int line, const std::string& why) {
        return fatal_error("weights file " + file.string() + ", line " + number_text(line) + ": " + why);
    };
    std::string text;
    std::getline(in, text);
    // These views point into text, which the row loop overwrites, so the heading may be used only
    // before that loop.
    const std::vector<std::string_view> heading = split(text, ',');
    std::array<std::size_t, model_count> column{};
    std::array<bool, model_count> seen{};
    if (heading.size() != model_count + 1 || trimmed(heading[0]) != "T") {
        throw refuse(1, "the heading must be T and the four models, e.g. T,AS08,BA08,CB08,CY08");
    }
    for (std::size_t j = 1; j < heading.size(); ++j) {
        const auto k = model_index(trimmed(heading[j]));
        if (!k || seen[*k]) throw refuse(1, "'" + trimmed(heading[j]) + "' is not a model not yet named (" + known_models() + ")");
        seen[*k] = true;
        // Columns may come in any order. With the right number of fields and no repeats, every
        // model has a column once this loop ends.
        column[*k] = j;
    }
    weight_schedule schedule;
    schedule.spectral_.clear();
    schedule.pga_.reset();
    schedule.pgv_.reset();
    // Blank lines are skipped but still counted, so a refusal gives the line number as an editor
    // shows it.
    for (int line = 2; std::getline(in, text); ++line) {
        if (trimmed(text).empty()) continue;
        const std::vector<std::string_view> fields = split(text, ',');
        double T = 0.0;
        model_weights w{};
        // The field count is tested first, and the short circuit keeps short rows from being
        // indexed here and in the loop below.
        bool numbers = fields.size() == model_count + 1 && parse_number(trimmed(fields[0]), T);
        for (std::size_t k = 0; numbers && k < model_count; ++k) {
            numbers = parse_number(trimmed(fields[column[k]]), w[k]);
        }
        if (!numbers) throw refuse(line, "expected a period and four weights, numbers");
        if (std::string refusal = check_weights(w); !refusal.empty()) throw refuse(line, refusal);
        if (T == 0.0) {
            schedule.pga_ = w;
        } else if (T == -1.0) {
            schedule.pgv_ = w;
        } else if (!(T > 0.0) || (!schedule.spectral_.empty() && T <= schedule.spectral_.back().T)) {
            // The PGA and PGV rows may stand anywhere among the others. Strictly increasing
            // spectral periods are what at() relies on to find its bracket and to avoid dividing
            // by ln 1 = 0.
            throw refuse(line, "the periods must be 0 (PGA), -1 (PGV) or above 0 and increasing");
        } else {
            schedule.spectral_.push_back({T, w});
        }
    }
    if (schedule.spectral_.empty() && !schedule.pga_ && !schedule.pgv_) {
        throw fatal_error("the weights file " + file.string() + " has no rows");
    }
    return schedule;
}

// Linear in ln T between the rows that bracket T.
model_weights weight_schedule::at(float T) const {
    if (T == -1.0f) {
        if (!pgv_) throw fatal_error("the weights file has no row for PGV (period -1)");
        return *pgv_;
    }
    if (T == 0.0f) {
        // Without a PGA row, PGA is treated as a period of 0.01 s; if the first row is at 0.1 s,
        // it gets that row's weights.
        if (pga_) return *pga_;
        T = 0.01f;
    }
    if (spectral_.empty()) throw fatal_error("the weights file has no row for spectral periods");
    const double period = T;
    // Outside the tabulated range the nearest end row applies. These two returns also ensure that
    // the search below starts past the first row and stops before running off the end.
    if (period <= spectral_.front().T) return spectral_.front().weights;
    if (period >= spectral_.back().T) return spectral_.back().weights;
    std::size_t i = 1;
    while (spectral_[i].T < period) ++i;
    const row& a = spectral_[i - 1];
    const row& b = spectral_[i];
    // With rows at 0.1 and 10 s, a period of 1 s gives ln 10 / ln 100 = 0.5, halfway between the
    // two sets of weights.
    const double f = std::log(period / a.T) / std::log(b.T / a.T);
    model_weights w{};
    for (std::size_t k = 0; k < model_count; ++k) w[k] = a.weights[k] + f * (b.weights[k] - a.weights[k]);
    return w;
}

std::string_view rule_name(combination_rule rule) {
    switch (rule) {
        case combination_rule::logmean: return "logmean";
        case combination_rule::linear: return "linear";
        case combination_rule::mixture: break;
    }
    return "mixture";
}

std::optional<combination_rule> rule_named(std::string_view name) {
    for (combination_rule r : {combination_rule::mixture, combination_rule::logmean, combination_rule::linear}) {
        if (rule_name(r) == name) return r;
    }
    return std::nullopt;
}

namespace {

// The weights normalised over the models that give a value; a model without
// one is dropped.
std::optional<model_weights> normalised_over_given(const model_estimates& estimates,
                                                   const model_weights& weights,
                                                   std::array<bool, model_count>& dropped) {
    double sum = 0.0;
    for (std::size_t k = 0; k < model_count; ++k) {
        dropped[k] = !estimates[k].given();
        if (!dropped[k]) sum += weights[k];
    }
    // No model with a positive weight gives a value; combine then returns no estimate.
    if (!(sum > 0.0)) return std::nullopt;
    model_weights w{};
    const double inverse_sum = 1.0 / sum;
    // Weights 0.4, 0.3, 0.2, 0.1 with the second model dropped sum to 0.7 and become 0.571, 0,
    // 0.286, 0.143.
    for (std::size_t k = 0; k < model_count; ++k) w[k] = dropped[k] ? 0.0 : weights[k] * inverse_sum;
    return w;
}

// The moments of the mixture of the models' ln Y (mu: each model's ln
// median): mean, aleatory part, between-model part and total.
void set_moments(const model_estimates& estimates, const std::array<double, model_count>& mu,
                 combined_estimate& c) {
    for (std::size_t k = 0; k < model_count; ++k) {
        if (c.weights[k] != 0.0) c.mean_ln += c.weights[k] * mu[k];
    }
    // A second pass is needed because the between-model part uses the finished mean. Two models of
    // weight 0.5 with mu 0 and 0.4 and sigma 0.6 have mean 0.2, aleatory variance 0.36 and
    // between-model variance 0.04, so the total sigma is 0.632.
    double aleatory = 0.0, between = 0.0;
    for (std::size_t k = 0; k < model_count; ++k) {
        if (c.weights[k] == 0.0) continue;
        const double sigma = estimates[k].sigma;
        aleatory += c.weights[k] * sigma * sigma;
        between += c.weights[k] * (mu[k] - c.mean_ln) * (mu[k] - c.mean_ln);
    }
    c.sigma_aleatory = std::sqrt(aleatory);
    c.sigma_between = std::sqrt(between);
    c.sigma_total = std::sqrt(aleatory + between);
}

// The distribution the rule reports levels from, with its median and sigma.
void set_rule_distribution(const model_estimates& estimates, const std::array<double, model_count>& mu,
                           double truncation, combined_estimate& c) {
    std::array<ln_distribution::component, model_count> parts{};
    std::size_t n = 0;
    switch (c.rule) {
        case combination_rule::mixture:
            for (std::size_t k = 0; k < model_count; ++k) {
                // Models with weight are packed at the front, and only those n components are
                // passed on.
                if (c.weights[k] != 0.0) parts[n++] = {c.weights[k], mu[k], static_cast<double>(estimates[k].sigma)};
            }
            c.distribution = ln_distribution(std::span(parts.data(), n), truncation);
            // The mixture's median is found numerically from its distribution, as it generally
            // differs from exp(mean_ln).
            c.median = std::exp(c.distribution.ln_quantile(0.5));
            c.sigma = c.sigma_total;
            return;
        // The median is the weighted geometric mean; the spread between models is left out of
        // sigma.
        case combination_rule::logmean:
            c.median = std::exp(c.mean_ln);
            c.sigma = c.sigma_aleatory;
            break;
        case combination_rule::linear:
            for (std::size_t k = 0; k < model_count; ++k) {
                // Medians are averaged directly: 0.1 and 0.4 equally weighted give 0.25, where
                // logmean gives 0.2. The inner test keeps a dropped model's value out, since 0
                // times a NaN is still NaN.
                c.median += c.weights[k] * (c.weights[k] == 0.0 ? 0.0 : static_cast<double>(estimates[k].median));
                c.sigma += c.weights[k] * (c.weights[k] == 0.0 ? 0.0 : static_cast<double>(estimates[k].sigma));
            }
            break;
    }
    // Both averaging rules end as a single lognormal component, unlike the mixture, which has
    // returned above.
    c.distribution = ln_distribution({{1.0, std::log(c.median), c.sigma}}, truncation);
}

}  // namespace

// Throws on invalid weights or truncation, but returns nothing when no weighted model has a value.
// Normalisation comes first because the later steps take a weight of 0 to mean that the model is
// to be ignored.
std::optional<combined_estimate> combine(const model_estimates& estimates,
                                         const model_weights& weights,
                                         const combination_options& options) {
    if (std::string refusal = check_weights(weights); !refusal.empty()) throw fatal_error(refusal);
    if (std::string refusal = check_truncation(options.truncation); !refusal.empty()) throw fatal_error(refusal);
    combined_estimate c;
    c.rule = options.rule;
    const std::optional<model_weights> w = normalised_over_given(estimates, weights, c.dropped);
    if (!w) return std::nullopt;
    c.weights = *w;
    std::array<double, model_count> mu{};
    for (std::size_t k = 0; k < model_count; ++k) {
        if (c.weights[k] != 0.0) mu[k] = std::log(static_cast<double>(estimates[k].median));
    }
    // Must precede the next call, which reads the mean and sigmas set here.
    set_moments(estimates, mu, c);
    set_rule_distribution(estimates, mu, options.truncation, c);
    return c;
}

}  // namespace kestrelshake
