// The CB08 ground-motion model: the median from magnitude, Rrup and Rjb, the
// depth to top of rupture, dip, style of faulting, Vs30 and the depth Z25 to
// the 2.5 km/s horizon, with a nonlinear site term driven by the PGA on
// reference rock (Vs30 = 1100 m/s); the intra-event standard deviation grows
// with the nonlinearity of the site.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include "models/coefficient_table.hpp"
#include "kestrelshake/models.hpp"
#include "text/text.hpp"

namespace kestrelshake {

namespace {

// The coefficient table, one column per coefficient in file order.
struct cb08_table {
    coefficient_column T{}, c0{}, c1{}, c2{}, c3{}, c4{}, c5{}, c6{}, c7{}, c8{}, c9{}, c10{},
        c11{}, c12{}, k1{}, k2{}, k3{}, c{}, n{}, slnY{}, tlnY{}, slnAF{}, sigC{}, rho{};
    int nper = 0;
};

cb08_table cb08;

constexpr const char* cb08_file_name = "CB08_COEFS.TXT";

// The reference-rock and site PGA always come from the PGA row.
constexpr int cb08_pga_row = 22;

// Vs30 (m/s) of the reference rock, also the Vs30 above which the site term stays constant.
constexpr float Vs30_rock = 1100.0f;

// Magnitude hinges of the magnitude scaling.
constexpr float M_hinge_low = 5.5f;
constexpr float M_hinge_high = 6.5f;

// Longest period (s) whose PSA is not allowed below the PGA.
constexpr float T_pga_floor = 0.25f;

// The coefficients of one row, as one evaluation uses them.
struct cb08_row {
    float c0T, c1T, c2T, c3T, c4T, c5T, c6T, c7T, c8T, c9T, c10T, c11T, c12T, k1T, k2T, k3T, cT, nT,
        slnYT, tlnYT, slnAFT, sigCT, rhoT;
};

cb08_row row_coefficients(const int& iper) {
    const auto k = static_cast<std::size_t>(iper - 1);
    return {.c0T = cb08.c0[k],
            .c1T = cb08.c1[k],
            .c2T = cb08.c2[k],
            .c3T = cb08.c3[k],
            .c4T = cb08.c4[k],
            .c5T = cb08.c5[k],
            .c6T = cb08.c6[k],
            .c7T = cb08.c7[k],
            .c8T = cb08.c8[k],
            .c9T = cb08.c9[k],
            .c10T = cb08.c10[k],
            .c11T = cb08.c11[k],
            .c12T = cb08.c12[k],
            .k1T = cb08.k1[k],
            .k2T = cb08.k2[k],
            .k3T = cb08.k3[k],
            .cT = cb08.c[k],
            .nT = cb08.n[k],
            .slnYT = cb08.slnY[k],
            .tlnYT = cb08.tlnY[k],
            .slnAFT = cb08.slnAF[k],
            .sigCT = cb08.sigC[k],
            .rhoT = cb08.rho[k]};
}

// The scenario as the median terms see it.
struct cb08_scenario {
    float Mw, Rrup, Rjb, Frv, Fnm, Ztor, Dip, Vs30, Z25;
};

// f_mag: trilinear magnitude scaling with hinges at 5.5 and 6.5.
float magnitude_term(const cb08_row& r, const float& Mw) {
    if (Mw <= M_hinge_low) return r.c0T + r.c1T * Mw;
    if (Mw <= M_hinge_high) return r.c0T + r.c1T * Mw + r.c2T * (Mw - M_hinge_low);
    return r.c0T + r.c1T * Mw + r.c2T * (Mw - M_hinge_low) + r.c3T * (Mw - M_hinge_high);
}

// R: rupture distance (km) with the near-source saturation term c6.
float distance_R(const cb08_row& r, const float& Rrup) {
    return std::sqrt(Rrup * Rrup + r.c6T * r.c6T);
}

// f_dis: magnitude-dependent geometric spreading.
float distance_term(const cb08_row& r, const float& Mw, const float& R) {
    return (r.c4T + r.c5T * Mw) * std::log(R);
}

// f_fltZ: a reverse rupture buried 1 km or deeper gets the full reverse term.
float faulting_depth_factor(const float& Ztor) { return Ztor < 1.0f ? Ztor : 1.0f; }

// f_flt: reverse and normal style-of-faulting term.
float faulting_term(const cb08_row& r, const cb08_scenario& s, const float& f_fltZ) {
    return r.c7T * s.Frv * f_fltZ + r.c8T * s.Fnm;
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
    return r.c9T * h.f_hngR * h.f_hngM * h.f_hngZ * h.f_hngD;
}

// f_site on reference rock: the linear site term at Vs30 = 1100 m/s.
float rock_site_term(const cb08_row& r) {
    return (r.c10T + r.k2T * r.nT) * std::log(Vs30_rock / r.k1T);
}

// f_site: shallow site response, nonlinear in A_1100 below k1, linear from k1
// to 1100 m/s and constant above.
float site_term(const cb08_row& r, const float& Vs30, const float& A_1100) {
    if (Vs30 < r.k1T) {
        return r.c10T * std::log(Vs30 / r.k1T) +
               r.k2T * (std::log(A_1100 + r.cT * std::pow(Vs30 / r.k1T, r.nT)) -
                        std::log(A_1100 + r.cT));
    }
    if (Vs30 < Vs30_rock) return (r.c10T + r.k2T * r.nT) * std::log(Vs30 / r.k1T);
    return rock_site_term(r);
}

// f_sed: shallow-sediment term below Z25 = 1 km, deep basin term above 3 km.
float sediment_term(const cb08_row& r, const float& Z25) {
    if (Z25 < 1.0f) return r.c11T * (Z25 - 1.0f);
    if (Z25 <= 3.0f) return 0.0f;
    return r.c12T * r.k3T * std::exp(-0.75f) * (1.0f - std::exp(-0.25f * (Z25 - 3.0f)));
}

// The five terms of the median that do not depend on the site response.
struct source_path_terms {
    float f_mag, f_dis, f_flt, f_hng, f_sed;
};

source_path_terms source_path(const cb08_row& r, const cb08_scenario& s,
                              const hanging_wall_factors& h) {
    const float R = distance_R(r, s.Rrup);
    const float f_fltZ = faulting_depth_factor(s.Ztor);
    return {.f_mag = magnitude_term(r, s.Mw),
            .f_dis = distance_term(r, s.Mw, R),
            .f_flt = faulting_term(r, s, f_fltZ),
            .f_hng = hanging_wall_term(r, h),
            .f_sed = sediment_term(r, s.Z25)};
}

// The median: the six terms summed in the model's order.
float median(const source_path_terms& t, const float& f_site) {
    return std::exp(t.f_mag + t.f_dis + t.f_flt + t.f_hng + f_site + t.f_sed);
}

// PGA at the site: the rock PGA with its rock site term replaced by the site's.
float site_pga(const cb08_row& pga, const float& Vs30, const float& A_1100) {
    const float f_site_rock = rock_site_term(pga);
    const float PGA_no_site = std::exp(std::log(A_1100) - f_site_rock);
    const float f_site = site_term(pga, Vs30, A_1100);
    return std::exp(f_site + std::log(PGA_no_site));
}

// Short-period PSA is not allowed below the site PGA; PGV (period -1) is never floored.
float pga_floor(const float& Y, const float& PGA, const float& Per) {
    if (Per >= 0.0f && Per <= T_pga_floor && Y < PGA) return PGA;
    return Y;
}

// Alpha: derivative of the nonlinear site term with respect to ln A_1100.
float nonlinear_site_slope(const cb08_row& r, const float& Vs30, const float& A_1100) {
    if (Vs30 >= r.k1T) return 0.0f;
    return r.k2T * A_1100 *
           (1.0f / (A_1100 + r.cT * std::pow(Vs30 / r.k1T, r.nT)) - 1.0f / (A_1100 + r.cT));
}

struct cb08_deviations {
    float Sigma, Tau, SigArb, SigT;
};

// The standard deviations of ln Y: the intra-event part of the row and of PGA
// on rock without site amplification, recombined through the site nonlinearity.
cb08_deviations standard_deviations(const cb08_row& r, const float& slnPGA, const float& Alpha) {
    const float slnYB = std::sqrt(r.slnYT * r.slnYT - r.slnAFT * r.slnAFT);
    const float slnAB = std::sqrt(slnPGA * slnPGA - r.slnAFT * r.slnAFT);
    cb08_deviations d{};
    d.Sigma = std::sqrt(slnYB * slnYB + r.slnAFT * r.slnAFT + Alpha * Alpha * slnAB * slnAB +
                        2.0f * Alpha * r.rhoT * slnYB * slnAB);
    d.Tau = r.tlnYT;
    d.SigT = std::sqrt(d.Sigma * d.Sigma + d.Tau * d.Tau);
    d.SigArb = std::sqrt(d.SigT * d.SigT + r.sigCT * r.sigCT);
    return d;
}

// The standard deviations take square roots of slnY^2 - slnAF^2, for the row's
// own slnY and for the PGA row's: a table where slnAF exceeds either is refused.
void check_site_amplification_deviations(std::string& path_nga_gmpe_coeff_files) {
    const auto pga = static_cast<std::size_t>(cb08_pga_row - 1);
    for (int iper = 1; iper <= cb08.nper; ++iper) {
        const auto k = static_cast<std::size_t>(iper - 1);
        if (cb08.slnY[k] >= cb08.slnAF[k] && cb08.slnY[pga] >= cb08.slnAF[k]) continue;
        int nc_path_nga_gmpe_coeff_files = 0;
        trim_c(path_nga_gmpe_coeff_files, nc_path_nga_gmpe_coeff_files);
        const std::string name =
            std::string(leading(path_nga_gmpe_coeff_files, nc_path_nga_gmpe_coeff_files)) +
            cb08_file_name;
        cb08.nper = 0;
        throw fatal_error(" ERROR: coefficient file " + name + " row " + std::to_string(iper) +
                          ": slnAF exceeds slnY of the row or of the PGA row; QUITTING!");
    }
}

}  // namespace

void cb08_model_setup(std::string& path_nga_gmpe_coeff_files) {
    const std::array<coefficient_column*, 24> columns{
        &cb08.T,  &cb08.c0, &cb08.c1, &cb08.c2,   &cb08.c3,   &cb08.c4,    &cb08.c5,   &cb08.c6,
        &cb08.c7, &cb08.c8, &cb08.c9, &cb08.c10,  &cb08.c11,  &cb08.c12,   &cb08.k1,   &cb08.k2,
        &cb08.k3, &cb08.c,  &cb08.n,  &cb08.slnY, &cb08.tlnY, &cb08.slnAF, &cb08.sigC, &cb08.rho};
    load_coefficient_table(path_nga_gmpe_coeff_files, cb08_file_name, 5, columns, cb08.nper,
                           cb08_pga_row);
    check_site_amplification_deviations(path_nga_gmpe_coeff_files);
}

void cb08_model(const float& Mw, const float& Rrup, const float& Rjb, const float& Frv,
                const float& Fnm, const float& Ztor, const float& Dip, const float& Vs30,
                const float& Z25, const float& Per, float& Y, float& Sigma, float& Tau,
                float& SigArb, float& SigT) {
    const int iper = find_period_row(cb08.T, cb08.nper, Per, "CB08");
    const cb08_row rowT = row_coefficients(iper);
    const cb08_row row22 = row_coefficients(cb08_pga_row);
    const cb08_scenario s{Mw, Rrup, Rjb, Frv, Fnm, Ztor, Dip, Vs30, Z25};
    const hanging_wall_factors h = hanging_wall_tapers(s);

    const float A_1100 = median(source_path(row22, s, h), rock_site_term(row22));
    const float PGA = site_pga(row22, Vs30, A_1100);
    const float f_site = site_term(rowT, Vs30, A_1100);
    const float Y_median = median(source_path(rowT, s, h), f_site);

    const float Alpha = nonlinear_site_slope(rowT, Vs30, A_1100);
    const float slnPGA = row22.slnYT;
    const cb08_deviations d = standard_deviations(rowT, slnPGA, Alpha);

    Y = pga_floor(Y_median, PGA, Per);
    Sigma = d.Sigma;
    Tau = d.Tau;
    SigArb = d.SigArb;
    SigT = d.SigT;
}

}  // namespace kestrelshake
