#include "conversion_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "least_squares.hpp"

namespace kestrelshake::conversion_fit {

namespace {

// Grids on which the least Rrup - Rjb is sought: coarse while choosing among
// power sets, fine for the chosen one.
constexpr int coarse_rjb_steps = 100;
constexpr int coarse_magnitude_steps = 35;
constexpr int fine_rjb_steps = 1000;
constexpr int fine_magnitude_steps = 350;

// Differences of RMS and of the worst case (km) too small to justify more terms.
constexpr double rms_tolerance = 0.005;
constexpr double worst_tolerance = 0.01;

double power(double base, int n) {
    double p = 1.0;
    for (int k = 0; k < n; ++k) p *= base;
    return p;
}

// float to the power n by repeated multiplication, rounded after each product.
float float_power(float base, int n) {
    float p = 1.0f;
    for (int k = 0; k < n; ++k) p = p * base;
    return p;
}

int term_count(const power_set& powers) {
    int n = 0;
    for (const int q : powers) n += q + 1;
    return n;
}

std::vector<double> design_matrix(const std::vector<binned_mean>& means, const power_set& powers) {
    std::vector<double> a;
    a.reserve(means.size() * static_cast<std::size_t>(term_count(powers)));
    for (const binned_mean& bin : means) {
        for (int i = 0; i < rjb_powers; ++i) {
            for (int j = 0; j <= powers[static_cast<std::size_t>(i)]; ++j) {
                a.push_back(power(bin.rjb, i) * power(bin.magnitude, j));
            }
        }
    }
    return a;
}

// Every power set whose rows 0..n-1 are present (n = 1..4), each row with M
// powers 0 to q (q = 0..4), in a fixed order.
std::vector<power_set> candidate_power_sets() {
    std::vector<power_set> sets;
    for (int rows = 1; rows <= rjb_powers; ++rows) {
        int combinations = 1;
        for (int i = 0; i < rows; ++i) combinations *= magnitude_powers;
        for (int code = 0; code < combinations; ++code) {
            power_set p{-1, -1, -1, -1};
            int rest = code;
            for (int i = 0; i < rows; ++i) {
                p[static_cast<std::size_t>(i)] = rest % magnitude_powers;
                rest /= magnitude_powers;
            }
            sets.push_back(p);
        }
    }
    return sets;
}

std::string format_value(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

coefficient_table fit_powers(const std::vector<binned_mean>& means, const power_set& powers) {
    const int ncols = term_count(powers);
    std::vector<double> b;
    b.reserve(means.size());
    for (const binned_mean& bin : means) b.push_back(bin.excess);
    const std::vector<double> x =
        least_squares(design_matrix(means, powers), b, static_cast<int>(means.size()), ncols);
    coefficient_table c{};
    std::size_t n = 0;
    for (int i = 0; i < rjb_powers; ++i) {
        for (int j = 0; j <= powers[static_cast<std::size_t>(i)]; ++j) {
            c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = x[n++];
        }
    }
    return c;
}

std::string coefficient_text(double c) { return format_value("%16.9e", c); }

float_table as_read(const coefficient_table& c) {
    float_table f{};
    for (std::size_t i = 0; i < c.size(); ++i) {
        for (std::size_t j = 0; j < c[i].size(); ++j) {
            f[i][j] = std::strtof(coefficient_text(c[i][j]).c_str(), nullptr);
        }
    }
    return f;
}

float evaluate_excess(const float_table& c, float m, float rjb) {
    float sum_row = 0.0f;
    for (int i = 0; i < rjb_powers; ++i) {
        float sum_col = 0.0f;
        for (int j = 0; j < magnitude_powers; ++j) {
            sum_col = sum_col + c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] * float_power(m, j);
        }
        sum_row = sum_row + sum_col * float_power(rjb, i);
    }
    return sum_row;
}

fit_quality assess(const float_table& c, const std::vector<binned_mean>& means, double m_lo,
                   double m_hi, int rjb_steps, int magnitude_steps) {
    fit_quality q{0.0, 0.0, 0.0};
    double sum2 = 0.0;
    for (const binned_mean& bin : means) {
        const double predicted = static_cast<double>(
            evaluate_excess(c, static_cast<float>(bin.magnitude), static_cast<float>(bin.rjb)));
        const double diff = predicted - bin.excess;
        sum2 += diff * diff;
        q.worst = std::max(q.worst, std::abs(diff));
    }
    q.rms = std::sqrt(sum2 / static_cast<double>(means.size()));
    q.min_excess = static_cast<double>(evaluate_excess(c, static_cast<float>(m_lo), 0.0f));
    for (int k = 0; k <= magnitude_steps; ++k) {
        const float m = static_cast<float>(m_lo + (m_hi - m_lo) * k / magnitude_steps);
        for (int n = 0; n <= rjb_steps; ++n) {
            const float rjb = static_cast<float>(rjb_limit * n / rjb_steps);
            // Rrup as the program forms it, rjb + sum_row in single precision.
            const float rrup = rjb + evaluate_excess(c, m, rjb);
            q.min_excess = std::min(q.min_excess, static_cast<double>(rrup - rjb));
        }
    }
    return q;
}

bool within_bounds(const fit_quality& q) {
    return q.rms <= rms_bound && q.worst <= worst_bound && q.min_excess >= min_excess_bound;
}

chosen_fit choose_fit(const std::vector<binned_mean>& means, double m_lo, double m_hi) {
    std::vector<chosen_fit> admissible;
    for (const power_set& powers : candidate_power_sets()) {
        if (term_count(powers) > static_cast<int>(means.size())) continue;
        const coefficient_table c = fit_powers(means, powers);
        const fit_quality q =
            assess(as_read(c), means, m_lo, m_hi, coarse_rjb_steps, coarse_magnitude_steps);
        if (within_bounds(q)) admissible.push_back({c, powers, q});
    }
    if (admissible.empty()) throw std::runtime_error("no power set fits the binned means within the bounds");
    // Those close to the best worst case, then of these those close to their
    // best RMS, then the fewest terms and the lower RMS.
    double best_worst = admissible.front().quality.worst;
    for (const chosen_fit& f : admissible) best_worst = std::min(best_worst, f.quality.worst);
    double best_rms = 1e30;
    for (const chosen_fit& f : admissible) {
        if (f.quality.worst <= best_worst + worst_tolerance) best_rms = std::min(best_rms, f.quality.rms);
    }
    const chosen_fit* chosen = nullptr;
    for (const chosen_fit& f : admissible) {
        if (f.quality.worst > best_worst + worst_tolerance || f.quality.rms > best_rms + rms_tolerance) continue;
        if (chosen == nullptr || term_count(f.powers) < term_count(chosen->powers) ||
            (term_count(f.powers) == term_count(chosen->powers) && f.quality.rms < chosen->quality.rms)) {
            chosen = &f;
        }
    }
    chosen_fit best = *chosen;
    best.quality = assess(as_read(best.coefficients), means, m_lo, m_hi, fine_rjb_steps,
                          fine_magnitude_steps);
    if (!within_bounds(best.quality)) {
        throw std::runtime_error("the chosen fit leaves the bounds on the fine check grid");
    }
    return best;
}

const std::array<conversion_file, 6>& conversion_files() {
    static const std::array<conversion_file, 6> files{{
        {"rjb2rrup_gen_m_5_6.75.txt", fault_class::general, "GEN", 5.0, 6.75, "5.0", "6.75"},
        {"rjb2rrup_gen_m_6.75_7.5.txt", fault_class::general, "GEN", 6.75, 7.5, "6.75", "7.5"},
        {"rjb2rrup_shd_m_5_6.75.txt", fault_class::dip_slip, "SHD", 5.0, 6.75, "5.0", "6.75"},
        {"rjb2rrup_shd_m_6.75_7.5.txt", fault_class::dip_slip, "SHD", 6.75, 7.5, "6.75", "7.5"},
        {"rjb2rrup_ss_m_5_6.75.txt", fault_class::strike_slip, "SS", 5.0, 6.75, "5.0", "6.75"},
        {"rjb2rrup_ss_m_6.75_7.5.txt", fault_class::strike_slip, "SS", 6.75, 7.5, "6.75", "7.5"},
    }};
    return files;
}

simulation_setup setup_for(const conversion_file& file, std::uint64_t seed, int stream, long ruptures,
                           int sites_per_bin) {
    return {file.cls, file.m_lo, file.m_hi, seed + static_cast<std::uint64_t>(stream), ruptures,
            sites_per_bin};
}

std::string file_text(const conversion_file& file, const coefficient_table& c, std::uint64_t seed,
                      int stream, long ruptures, int sites_per_bin) {
    std::string text = std::string("Rjb-to-Rrup conversion, fault class ") + file.class_text + ", M " +
                       file.m_lo_text + " to " + file.m_hi_text +
                       ": row i, value j = coefficient of Rjb^(i-1)*M^(j-1) in Rrup-Rjb (km); "
                       "least-squares fit to mean Rrup-Rjb in 2 km Rjb x 0.125 M bins of " +
                       std::to_string(ruptures) + " simulated ruptures with " +
                       std::to_string(sites_per_bin * rjb_bins) + " sites each (rjb2rrup_fit, seed " +
                       std::to_string(seed) + ", stream " + std::to_string(stream) + ")\n";
    for (const auto& row : c) {
        for (std::size_t j = 0; j < row.size(); ++j) {
            text += (j == 0 ? "" : " ") + coefficient_text(row[j]);
        }
        text += '\n';
    }
    return text;
}

chosen_fit make_conversion_file(const conversion_file& file, const std::string& directory,
                                std::uint64_t seed, int stream, long ruptures, int sites_per_bin) {
    const std::vector<binned_mean> means =
        simulate(setup_for(file, seed, stream, ruptures, sites_per_bin));
    const chosen_fit fit = choose_fit(means, file.m_lo, file.m_hi);
    const std::string path = directory + "/" + file.name;
    std::ofstream out(path, std::ios::binary);
    out << file_text(file, fit.coefficients, seed, stream, ruptures, sites_per_bin);
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
    return fit;
}

}  // namespace kestrelshake::conversion_fit
