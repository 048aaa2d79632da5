// The CB08 ground-motion model: the median from magnitude, Rrup and Rjb, the
// depth to top of rupture, dip, style of faulting, Vs30 and the depth Z25 to
// the 2.5 km/s horizon, with a nonlinear site term driven by the PGA on
// reference rock (Vs30 = 1100 m/s); the intra-event standard deviation grows
// with the nonlinearity of the site.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "kestrelshake/error.hpp"
#include "kestrelshake/models.hpp"
#include "math/float_math.hpp"
#include "models/coefficient_files.hpp"
#include "models/coefficient_table.hpp"

namespace kestrelshake {

namespace {

// The coefficients of one row, in file order: the one list that names them.
#define KESTRELSHAKE_CB08_COEFFICIENTS(X)                                                    \
    X(T) X(c0) X(c1) X(c2) X(c3) X(c4) X(c5) X(c6) X(c7) X(c8) X(c9) X(c10) X(c11) X(c12) X(k1) \
    X(k2) X(k3) X(c) X(n) X(slnY) X(tlnY) X(slnAF) X(sigC) X(rho)

// One row of the table, as one evaluation uses it.
struct cb08_row {
    KESTRELSHAKE_CB08_COEFFICIENTS(KESTRELSHAKE_COEFFICIENT_MEMBER)
};

#define KESTRELSHAKE_CB08_COLUMN(name) &cb08_row::name,
constexpr std::array cb08_columns{KESTRELSHAKE_CB08_COEFFICIENTS(KESTRELSHAKE_CB08_COLUMN)};
#undef KESTRELSHAKE_CB08_COLUMN
static_assert(cb08_columns.size() == 24);

// The reference-rock and site PGA always come from the PGA row.
constexpr int cb08_pga_row = 22;

// Vs30 (m/s) of the reference rock, also the Vs30 above which the site term stays constant.
constexpr float Vs30_rock = 1100.0f;

// Magnitude hinges of the magnitude scaling.
constexpr float M_hinge_low = 5.5f;
constexpr float M_hinge_high = 6.5f;

// Longest period (s) whose PSA is not allowed below the PGA.
constexpr float T_pga_floor = 0.25f;

}  // namespace

// The rows behind the public cb08_table, in file order.
struct detail::cb08_rows : coefficient_rows<cb08_row> {
    // Of each row, the parts of its site and sediment terms that depend on the
    // row alone, found at load: the site term on 1100 m/s rock and the
    // deep-basin factor c12 k3 e^-0.75.
    std::array<float, max_coefficient_rows> f_site_rock{};
    std::array<float, max_coefficient_rows> deep_basin{};

    const float& f_site_rock_of(const int& iper) const {
        return f_site_rock[static_cast<std::size_t>(iper - 1)];
    }
    const float& deep_basin_of(const int& iper) const {
        return deep_basin[static_cast<std::size_t>(iper - 1)];
    }
};

namespace {

using cb08_rows = detail::cb08_rows;

// The scenario as the median terms see it.
struct cb08_scenario {
    float Mw, Rrup, Rjb, Frv, Fnm, Ztor, Dip, Vs30, Z25;
};

// f_mag: trilinear magnitude scaling with hinges at 5.5 and 6.5.
float magnitude_term(const cb08_row& r, const float& Mw) {
    if (Mw <= M_hinge_low) return r.c0 + r.c1 * Mw;
    if (Mw <= M_hinge_high) return r.c0 + r.c1 * Mw + r.c2 * (Mw - M_hinge_low);
    return r.c0 + r.c1 * Mw + r.c2 * (Mw - M_hinge_low) + r.c3 * (Mw - M_hinge_high);
}

// R: rupture distance (km) with the near-source saturation term c6.
float distance_R(const cb08_row& r, const float& Rrup) {
    return std::sqrt(Rrup * Rrup + r.c6 * r.c6);
}

// f_dis: magnitude-dependent geometric spreading.
float distance_term(const cb08_row& r, const float& Mw, const float& R) {
    return (r.c4 + r.c5 * Mw) * math::log(R);
}

// f_fltZ: a reverse rupture buried 1 km or deeper gets the full reverse term.
float faulting_depth_factor(const float& Ztor) { return Ztor < 1.0f ? Ztor : 1.0f; }

// f_flt: reverse and normal style-of-faulting term.
float faulting_term(const cb08_row& r, const cb08_scenario& s, const float& f_fltZ) {
    return r.c7 * s.Frv * f_fltZ + r.c8 * s.Fnm;
}

// The hanging-wall tapers: distance, magnitude, depth and dip. They use no
// coefficient, so they are the same for every row.
struct hanging_wall_factors {
    float f_hngR, f_hngM, f_hngZ, f_hngD;
};

// f_hngR: distance taper, 1 over the surface projection of the rupture.
float hanging_wall_distance_factor(const cb08_scenario& s) {
    if (s.Rjb == 0.0f) return 1.0f;
    if (s.Ztor < 1.0f) {
        const float Rmax = std::max(s.Rrup, std::sqrt(s.Rjb * s.Rjb + 1.0f));
        return (Rmax - s.Rjb) / Rmax;
    }
    return (s.Rrup - s.Rjb) / s.Rrup;
}

// f_hngM: magnitude taper, 0 up to M 6 and 1 from M 6.5.
float hanging_wall_magnitude_factor(const float& Mw) {
    if (Mw <= 6.0f) return 0.0f;
    if (Mw < 6.5f) return 2.0f * (Mw - 6.0f);
    return 1.0f;
}

// f_hngZ: depth taper, 0 for ruptures 20 km deep or more.
float hanging_wall_depth_factor(const float& Ztor) {
    if (Ztor >= 20.0f) return 0.0f;
    return (20.0f - Ztor) / 20.0f;
}

// f_hngD: dip taper, 1 up to 70 degrees and 0 for a vertical fault.
float hanging_wall_dip_factor(const float& Dip) {
    if (Dip <= 70.0f) return 1.0f;
    return (90.0f - Dip) / 20.0f;
}

hanging_wall_factors hanging_wall_tapers(const cb08_scenario& s) {
    return {.f_hngR = hanging_wall_distance_factor(s),
            .f_hngM = hanging_wall_magnitude_factor(s.Mw),
            .f_hngZ = hanging_wall_depth_factor(s.Ztor),
            .f_hngD = hanging_wall_dip_factor(s.Dip)};
}

// f_hng: hanging-wall term.
float hanging_wall_term(const cb08_row& r, const hanging_wall_factors& h) {
    return r.c9 * h.f_hngR * h.f_hngM * h.f_hngZ * h.f_hngD;
}

// f_site on reference rock: the linear site term at Vs30 = 1100 m/s.
float rock_site_term(const cb08_row& r) {
    return (r.c10 + r.k2 * r.n) * math::log(Vs30_rock / r.k1);
}

// f_site: shallow site response, nonlinear in A_1100 below k1, linear from k1
// to 1100 m/s and constant above.
float site_term(const cb08_row& r, const float& f_site_rock, const float& Vs30,
                const float& A_1100) {
    if (Vs30 < r.k1) {
        return r.c10 * math::log(Vs30 / r.k1) +
               r.k2 * (math::log(A_1100 + r.c * math::pow(Vs30 / r.k1, r.n)) -
                        math::log(A_1100 + r.c));
    }
    if (Vs30 < Vs30_rock) return (r.c10 + r.k2 * r.n) * math::log(Vs30 / r.k1);
    return f_site_rock;
}

// f_sed: shallow-sediment term below Z25 = 1 km, deep basin term above 3 km.
float sediment_term(const cb08_row& r, const float& deep_basin, const float& Z25) {
    if (Z25 < 1.0f) return r.c11 * (Z25 - 1.0f);
    if (Z25 <= 3.0f) return 0.0f;
    return deep_basin * (1.0f - math::exp(-0.25f * (Z25 - 3.0f)));
}

// c12 k3 e^-0.75, the deep-basin term's factor, in the order the term takes it.
float deep_basin_factor(const cb08_row& r) { return r.c12 * r.k3 * math::exp(-0.75f); }

// The five terms of the median that do not depend on the site response.
struct source_path_terms {
    float f_mag, f_dis, f_flt, f_hng, f_sed;
};

source_path_terms source_path(const cb08_rows& table, const int& iper, const cb08_scenario& s,
                              const hanging_wall_factors& h) {
    const cb08_row& r = table.at(iper);
    const float R = distance_R(r, s.Rrup);
    const float f_fltZ = faulting_depth_factor(s.Ztor);
    return {.f_mag = magnitude_term(r, s.Mw),
            .f_dis = distance_term(r, s.Mw, R),
            .f_flt = faulting_term(r, s, f_fltZ),
            .f_hng = hanging_wall_term(r, h),
            .f_sed = sediment_term(r, table.deep_basin_of(iper), s.Z25)};
}

// The median: the six terms summed in the model's order.
float median(const source_path_terms& t, const float& f_site) {
    return math::exp(t.f_mag + t.f_dis + t.f_flt + t.f_hng + f_site + t.f_sed);
}

// PGA at the site: the rock PGA with its rock site term replaced by the site's.
float site_pga(const cb08_row& pga, const float& f_site_rock, const float& Vs30,
               const float& A_1100) {
    const float PGA_no_site = math::exp(math::log(A_1100) - f_site_rock);
    const float f_site = site_term(pga, f_site_rock, Vs30, A_1100);
    return math::exp(f_site + math::log(PGA_no_site));
}

// Short-period PSA is not allowed below the site PGA; PGV (period -1) is never floored.
float pga_floor(const float& Y, const float& PGA, const float& Per) {
    if (Per >= 0.0f && Per <= T_pga_floor && Y < PGA) return PGA;
    return Y;
}

// Alpha: derivative of the nonlinear site term with respect to ln A_1100.
float nonlinear_site_slope(const cb08_row& r, const float& Vs30, const float& A_1100) {
    if (Vs30 >= r.k1) return 0.0f;
    return r.k2 * A_1100 *
           (1.0f / (A_1100 + r.c * math::pow(Vs30 / r.k1, r.n)) - 1.0f / (A_1100 + r.c));
}

struct cb08_deviations {
    float Sigma, Tau, SigArb, SigT;
};

// The standard deviations of ln Y: the intra-event part of the row and of PGA
// on rock without site amplification, recombined through the site nonlinearity.
cb08_deviations standard_deviations(const cb08_row& r, const float& slnPGA, const float& Alpha) {
    const float slnYB = std::sqrt(r.slnY * r.slnY - r.slnAF * r.slnAF);
    const float slnAB = std::sqrt(slnPGA * slnPGA - r.slnAF * r.slnAF);
    cb08_deviations d{};
    d.Sigma = std::sqrt(slnYB * slnYB + r.slnAF * r.slnAF + Alpha * Alpha * slnAB * slnAB +
                        2.0f * Alpha * r.rho * slnYB * slnAB);
    d.Tau = r.tlnY;
    d.SigT = std::sqrt(d.Sigma * d.Sigma + d.Tau * d.Tau);
    d.SigArb = std::sqrt(d.SigT * d.SigT + r.sigC * r.sigC);
    return d;
}

// The standard deviations take square roots of slnY^2 - slnAF^2, for the row's
// own slnY and for the PGA row's: a table where slnAF exceeds either is refused.
void check_site_amplification_deviations(const cb08_rows& table) {
    const cb08_row& pga = table.at(cb08_pga_row);
    for (int iper = 1; iper <= table.nper; ++iper) {
        const cb08_row& r = table.at(iper);
        if (r.slnY >= r.slnAF && pga.slnY >= r.slnAF) continue;
        throw fatal_error(" ERROR: coefficient file " + table.file_name + " row " +
                          std::to_string(iper) +
                          ": slnAF exceeds slnY of the row or of the PGA row; QUITTING!");
    }
}


}  // namespace

cb08_table read_cb08_table(const std::string& name) {
    auto rows = read_model_rows<cb08_rows>(name, 5, cb08_columns, cb08_pga_row);
    check_site_amplification_deviations(*rows);
    for (int i = 1; i <= rows->nper; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        rows->f_site_rock[k] = rock_site_term(rows->at(i));
        rows->deep_basin[k] = deep_basin_factor(rows->at(i));
    }
    return cb08_table(std::move(rows));
}

cb08_table load_cb08_table(const std::string& directory) {
    return read_cb08_table(file_in_directory(directory, cb08_file_name));
}

cb08_outputs cb08_evaluate(const cb08_table& cb08, const cb08_inputs& in, const float& Per) {
    const cb08_rows& table = rows_of(cb08);
    const int iper = find_period_row(table, Per, "CB08");
    const cb08_row& rowT = table.at(iper);
    const cb08_row& row22 = table.at(cb08_pga_row);
    const cb08_scenario s{in.Mw, in.Rrup, in.Rjb, in.Frv, in.Fnm, in.Ztor, in.Dip, in.Vs30, in.Z25};
    const float& Vs30 = in.Vs30;
    const hanging_wall_factors h = hanging_wall_tapers(s);

    const float& f_site_rock22 = table.f_site_rock_of(cb08_pga_row);
    const float A_1100 = median(source_path(table, cb08_pga_row, s, h), f_site_rock22);
    const float PGA = site_pga(row22, f_site_rock22, Vs30, A_1100);
    const float f_site = site_term(rowT, table.f_site_rock_of(iper), Vs30, A_1100);
    const float Y_median = median(source_path(table, iper, s, h), f_site);

    const float Alpha = nonlinear_site_slope(rowT, Vs30, A_1100);
    const float slnPGA = row22.slnY;
    const cb08_deviations d = standard_deviations(rowT, slnPGA, Alpha);

    return {.Y = pga_floor(Y_median, PGA, Per),
            .Sigma = d.Sigma,
            .Tau = d.Tau,
            .SigArb = d.SigArb,
            .SigT = d.SigT};
}

}  // namespace kestrelshake
