/*
 * Turns simulated means of Rrup - Rjb into coefficient files, one polynomial in Rjb and M per
 * file. make_conversion_file runs the chain: simulate the means, let choose_fit try the candidate
 * power sets, then write the winner as text. For each set bounded_fit alternates between
 * fit_powers, which solves under the conditions gathered so far, and conditions_for, which looks
 * for places where the rounded table still strays. The loop ends when no new condition turns up,
 * when the solver fails or when the rounds run out.
 */
#include "conversion_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "least_squares.hpp"

namespace kestrelshake::conversion_fit {

namespace {

// Conditions added per round before a power set is given up.
constexpr int condition_rounds = 40;
// Where a fit comes within these margins of a bound, a condition holds it
// at the tighter value: least Rrup - Rjb, largest rise, and |estimate - mean|
// at Rjb = 0 (km). Over the rupture the estimate is held well inside its
// 1 km bound, since another plausible rupture population may put the mean a
// few tenths of a kilometre elsewhere.
constexpr double excess_margin = 0.02;
constexpr double excess_held = 0.03;
constexpr double rise_margin = 0.27;
constexpr double rise_held = 0.25;
constexpr double rjb0_margin = 0.75;
constexpr double rjb0_held = 0.7;

// Gives 1 for n = 0 even when base is 0, so at Rjb = 0 the terms of row 0 remain and those of the
// other rows vanish.
double power(double base, int n) {
    double p = 1.0;
    for (int k = 0; k < n; ++k) p *= base;
    return p;
}

// A row left out (-1) adds nothing: {2, 1, -1, -1} has 3 + 2 = 5 terms.
int term_count(const power_set& powers) {
    int n = 0;
    for (const int q : powers) n += q + 1;
    return n;
}

// Appends one matrix row, Rjb powers outer and M powers inner. fit_powers unpacks the solution in
// this same order, so the two loops must change together.
void append_terms(std::vector<double>& a, const power_set& powers, double m, double rjb, double scale) {
    for (int i = 0; i < rjb_powers; ++i) {
        for (int j = 0; j <= powers[static_cast<std::size_t>(i)]; ++j) {
            a.push_back(scale * power(rjb, i) * power(m, j));
        }
    }
}

// Every power set with rows 0..n-1 present (n = 1..4), the highest M power of
// each row (0..4) no higher than that of the row before, in a fixed order.
std::vector<power_set> candidate_power_sets() {
    std::vector<power_set> sets;
    for (int rows = 1; rows <= rjb_powers; ++rows) {
        int combinations = 1;
        for (int i = 0; i < rows; ++i) combinations *= magnitude_powers;
        // Each code is read as a number in base magnitude_powers, lowest digit first, one digit
        // per row. With two rows and base 5, code 7 gives {2, 1, -1, -1} and is kept, while code
        // 11 gives 1 then 2, which rises, and is dropped.
        for (int code = 0; code < combinations; ++code) {
            power_set p{-1, -1, -1, -1};
            int rest = code;
            bool falling = true;
            for (int i = 0; i < rows; ++i) {
                p[static_cast<std::size_t>(i)] = rest % magnitude_powers;
                rest /= magnitude_powers;
                if (i > 0 && p[static_cast<std::size_t>(i)] > p[static_cast<std::size_t>(i - 1)]) falling = false;
            }
            if (falling) sets.push_back(p);
        }
    }
    return sets;
}

void rjb0_conditions(const float_table& c, bool upper_range, const std::vector<site_mean>& means,
                     std::vector<condition>& out) {
    for (const site_mean& s : means) {
        if (s.rjb != 0.0 || !table_used_at(upper_range, s.magnitude)) continue;
        const double d = static_cast<double>(program_excess(c, static_cast<float>(s.magnitude), 0.0f)) - s.excess;
        if (d > rjb0_margin) out.push_back({s.magnitude, 0.0, -1.0, -1.0, -(s.excess + rjb0_held)});
        if (d < -rjb0_margin) out.push_back({s.magnitude, 0.0, -1.0, 1.0, s.excess - rjb0_held});
    }
}

// Adds at most two conditions per magnitude, one at the lowest excess and one for the largest rise
// between two distances. Lesser breaches at the same magnitude are left to later rounds, which
// keeps the least-squares problem small.
void profile_conditions(const float_table& c, bool upper_range, std::vector<condition>& out) {
    const std::vector<float> distances = checked_distances(fine_check_grid);
    for (const double m : checked_magnitudes(upper_range, fine_check_grid)) {
        std::vector<float> excess;
        for (const float rjb : distances) excess.push_back(program_excess(c, static_cast<float>(m), rjb));
        const std::size_t least = static_cast<std::size_t>(std::min_element(excess.begin(), excess.end()) - excess.begin());
        if (static_cast<double>(excess[least]) < excess_margin) {
            out.push_back({m, static_cast<double>(distances[least]), -1.0, 1.0, excess_held});
        }
        const rise up = largest_rise(excess);
        if (up.size > rise_margin) {
            out.push_back({m, static_cast<double>(distances[up.to]), static_cast<double>(distances[up.from]), -1.0,
                           -rise_held});
        }
    }
}

}  // namespace

bool fit_powers(const std::vector<site_mean>& means, const power_set& powers, double weight,
                const std::vector<condition>& conditions, coefficient_table& c) {
    const int ncols = term_count(powers);
    std::vector<double> a;
    std::vector<double> b;
    for (const site_mean& s : means) {
        // Both sides of the equation are scaled by w, so with weight 3 a near-field misfit adds 9
        // times its square to the sum being minimised.
        const double w = s.rjb <= near_field_rjb ? weight : 1.0;
        append_terms(a, powers, s.magnitude, s.rjb, w);
        b.push_back(w * s.excess);
    }
    std::vector<double> g;
    std::vector<double> h;
    for (const condition& k : conditions) {
        append_terms(g, powers, k.magnitude, k.rjb, k.sign);
        // A negative rjb_from marks a condition on a single point. Otherwise the terms at rjb_from
        // are subtracted from the row just appended, which is the last from.size() entries of g,
        // so that the condition acts on the difference of the two values.
        if (k.rjb_from >= 0.0) {
            std::vector<double> from;
            append_terms(from, powers, k.magnitude, k.rjb_from, k.sign);
            for (std::size_t n = 0; n < from.size(); ++n) g[g.size() - from.size() + n] -= from[n];
        }
        h.push_back(k.bound);
    }
    std::vector<double> x;
    if (!least_squares_with_bounds(a, b, static_cast<int>(b.size()), ncols, g, h, x)) return false;
    // Cleared first so that powers outside the set read as 0. When the solver fails, c is left as
    // the caller passed it.
    c = {};
    std::size_t n = 0;
    for (int i = 0; i < rjb_powers; ++i) {
        for (int j = 0; j <= powers[static_cast<std::size_t>(i)]; ++j) {
            c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = x[n++];
        }
    }
    return true;
}

// An empty result is what bounded_fit takes as the sign to stop adding conditions.
std::vector<condition> conditions_for(const float_table& c, bool upper_range, const std::vector<site_mean>& means) {
    std::vector<condition> out;
    rjb0_conditions(c, upper_range, means, out);
    profile_conditions(c, upper_range, out);
    return out;
}

// Conditions pile up and are not dropped between rounds, since a refit freed from an old one could
// break it again. The checks run on as_read(c), the single-precision table, not on the double
// solution. fit is written only once no condition is added, and the result can still be false
// then, so use fit only on true.
bool bounded_fit(const std::vector<site_mean>& means, const conversion_file& file, const power_set& powers,
                 double weight, chosen_fit& fit) {
    std::vector<condition> conditions;
    for (int round = 0; round <= condition_rounds; ++round) {
        coefficient_table c{};
        if (!fit_powers(means, powers, weight, conditions, c)) return false;
        const float_table f = as_read(c);
        const std::vector<condition> more = conditions_for(f, file.upper_range, means);
        if (more.empty()) {
            fit = {c, powers, weight, assess(f, file.upper_range, means, fine_check_grid)};
            return holds_bounds(fit.quality);
        }
        conditions.insert(conditions.end(), more.begin(), more.end());
    }
    return false;
}

chosen_fit choose_fit(const std::vector<site_mean>& means, const conversion_file& file) {
    std::vector<chosen_fit> admissible;
    const std::size_t nm = grid_magnitudes(file.m_fit_lo, file.m_fit_hi).size();
    for (const power_set& powers : candidate_power_sets()) {
        // No more powers of M in a row than magnitudes to fit them to.
        if (static_cast<std::size_t>(powers[0]) >= nm) continue;
        chosen_fit fit{};
        if (bounded_fit(means, file, powers, near_field_weight, fit)) admissible.push_back(fit);
    }
    if (admissible.empty()) throw std::runtime_error(std::string("no power set holds the bounds for ") + file.name);
    double best_worst = admissible.front().quality.worst;
    for (const chosen_fit& f : admissible) best_worst = std::min(best_worst, f.quality.worst);
    double best_rms = 1e30;
    // The best RMS is taken only among fits that pass the worst-case test. With worst cases 0.80,
    // 0.83 and 0.90 the limit is 0.85, so the third fit cannot set the RMS mark however small its
    // own is.
    for (const chosen_fit& f : admissible) {
        if (f.quality.worst <= best_worst + worst_tolerance) best_rms = std::min(best_rms, f.quality.core_rms);
    }
    const chosen_fit* chosen = nullptr;
    // The fit that set best_rms passes both tests, so chosen gets a value. The comparisons are
    // strict, so a full tie keeps the earlier candidate and the fixed order of the sets makes the
    // choice repeatable. chosen points into admissible and is copied on return.
    for (const chosen_fit& f : admissible) {
        if (f.quality.worst > best_worst + worst_tolerance || f.quality.core_rms > best_rms + rms_tolerance) continue;
        if (chosen == nullptr || term_count(f.powers) < term_count(chosen->powers) ||
            (term_count(f.powers) == term_count(chosen->powers) && f.quality.worst < chosen->quality.worst)) {
            chosen = &f;
        }
    }
    return *chosen;
}

// Each class has a lower and an upper file that meet at M 6.75. The numeric limits drive the
// simulation and the fit, while the text limits only go into the heading and can differ from them,
// such as 4.5 against "5.0".
const std::array<conversion_file, 6>& conversion_files() {
    static const std::array<conversion_file, 6> files{{
        {"rjb2rrup_gen_m_5_6.75.txt", fault_class::general, "GEN", false, 4.5, 6.75, "5.0", "6.75", 0.290},
        {"rjb2rrup_gen_m_6.75_7.5.txt", fault_class::general, "GEN", true, 6.75, 8.5, "6.75", "7.5", 0.113},
        {"rjb2rrup_shd_m_5_6.75.txt", fault_class::dip_slip, "SHD", false, 4.5, 6.75, "5.0", "6.75", 0.271},
        {"rjb2rrup_shd_m_6.75_7.5.txt", fault_class::dip_slip, "SHD", true, 6.75, 8.5, "6.75", "7.5", 0.141},
        {"rjb2rrup_ss_m_5_6.75.txt", fault_class::strike_slip, "SS", false, 4.5, 6.75, "5.0", "6.75", 0.301},
        {"rjb2rrup_ss_m_6.75_7.5.txt", fault_class::strike_slip, "SS", true, 6.75, 8.5, "6.75", "7.5", 0.107},
    }};
    return files;
}

simulation_setup setup_for(const conversion_file& file, std::uint64_t seed, int stream, long ruptures,
                           int sites_per_distance) {
    return {file.cls, file.m_fit_lo, file.m_fit_hi, seed + static_cast<std::uint64_t>(stream), ruptures,
            sites_per_distance};
}

// The heading must stay on one line, with the coefficient rows following it. It records the seed,
// stream and counts that setup_for received, so a run can be repeated from the file. Unused powers
// are written too, which keeps the rows equally long.
std::string file_text(const conversion_file& file, const coefficient_table& c, std::uint64_t seed,
                      int stream, long ruptures, int sites_per_distance) {
    char range[64];
    std::snprintf(range, sizeof range, "fitted over M %.2f to %.2f", file.m_fit_lo, file.m_fit_hi);
    std::string text = std::string("Rjb-to-Rrup conversion, fault class ") + file.class_text + ", M " +
                       file.m_lo_text + " to " + file.m_hi_text + " (" + range +
                       "): row i, value j = coefficient of Rjb^(i-1)*M^(j-1) in Rrup-Rjb (km); "
                       "weighted least-squares fit, held to Rrup >= Rjb, to mean Rrup-Rjb at exact Rjb of 0 to 100 km "
                       "and M in steps of 0.125, " +
                       std::to_string(ruptures) + " simulated ruptures per magnitude, " +
                       std::to_string(sites_per_distance) + " sites per rupture at each Rjb (rjb2rrup_fit, seed " +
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
                                std::uint64_t seed, int stream, long ruptures, int sites_per_distance) {
    const std::vector<site_mean> means = simulate(setup_for(file, seed, stream, ruptures, sites_per_distance));
    // Runs before the output is opened, so when no power set holds the bounds the exception leaves
    // an existing file as it was.
    const chosen_fit fit = choose_fit(means, file);
    const std::string path = directory + "/" + file.name;
    // Binary mode keeps '\n' as a single byte on every platform, so equal runs give equal files.
    std::ofstream out(path, std::ios::binary);
    out << file_text(file, fit.coefficients, seed, stream, ruptures, sites_per_distance);
    // Closing flushes the buffer, so a write that fails only at that point still shows in the
    // stream state tested next.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
    return fit;
}

}  // namespace kestrelshake::conversion_fit
