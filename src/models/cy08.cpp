// The CY08 ground-motion model: a reference-rock median from magnitude,
// rupture distance, style of faulting, rupture depth and the hanging wall,
// then a site term nonlinear in that median and a sediment-depth term.
// Everything comes from the row of the requested period.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "models/coefficient_table.hpp"
#include "kestrelshake/models.hpp"

namespace kestrelshake {

namespace {

// The coefficient table, one column per coefficient in file order.
struct cy08_table {
    coefficient_column T{}, c2{}, c3{}, c4{}, c4a{}, crb{}, chm{}, cg3{}, c1{}, c1a{}, c1b{},
        cn{}, cm{}, c5{}, c6{}, c7{}, c7a{}, c9{}, c9a{}, c10{}, cg1{}, cg2{}, phi1{}, phi2{},
        phi3{}, phi4{}, phi5{}, phi6{}, phi7{}, phi8{}, tau1{}, tau2{}, sig1{}, sig2{}, sig3{},
        sig4{};
    int nper = 0;
};

cy08_table table;

// The coefficients of one period, copied from its row.
struct cy08_row {
    float c2T, c3T, c4T, c4aT, crbT, chmT, cg3T, c1T, c1aT, c1bT, cnT, cmT, c5T, c6T, c7T, c7aT,
        c9T, c9aT, c10T, cg1T, cg2T, phi1T, phi2T, phi3T, phi4T, phi5T, phi6T, phi7T, phi8T,
        tau1T, tau2T, sig1T, sig2T, sig3T, sig4T;
};

cy08_row select_row(const int& iper) {
    const auto k = static_cast<std::size_t>(iper - 1);
    const cy08_table& t = table;
    return {t.c2[k],   t.c3[k],   t.c4[k],   t.c4a[k],  t.crb[k],  t.chm[k],  t.cg3[k],
            t.c1[k],   t.c1a[k],  t.c1b[k],  t.cn[k],   t.cm[k],   t.c5[k],   t.c6[k],
            t.c7[k],   t.c7a[k],  t.c9[k],   t.c9a[k],  t.c10[k],  t.cg1[k],  t.cg2[k],
            t.phi1[k], t.phi2[k], t.phi3[k], t.phi4[k], t.phi5[k], t.phi6[k], t.phi7[k],
            t.phi8[k], t.tau1[k], t.tau2[k], t.sig1[k], t.sig2[k], t.sig3[k], t.sig4[k]};
}

// Style of faulting and depth to top of rupture (relative to 4 km); an
// aftershock swaps the main-shock terms for its own constant and depth slope.
float f_flt(const cy08_row& r, const float& Frv, const float& Fnm, const float& AS,
            const float& Ztor) {
    const float main_shock = r.c1aT * Frv + r.c1bT * Fnm + r.c7T * (Ztor - 4.0f);
    const float aftershock = r.c10T + r.c7aT * (Ztor - 4.0f);
    return r.c1T + main_shock * (1.0f - AS) + aftershock * AS;
}

// Magnitude scaling: slope c2 above the hinge magnitude cm, c3 below it,
// joined smoothly with sharpness cn.
float f_mag(const cy08_row& r, const float& Mw) {
    const float hinge = std::exp(r.cnT * (r.cmT - Mw));
    return r.c2T * (Mw - 6.0f) + ((r.c2T - r.c3T) / r.cnT) * std::log(1.0f + hinge);
}

// Distance with the constant of the far-field spreading term (km).
float R_of(const cy08_row& r, const float& Rrup) {
    return std::sqrt(Rrup * Rrup + r.crbT * r.crbT);
}

// Near-source geometric spreading, whose saturation distance grows above
// magnitude chm.
float near_source_spreading(const cy08_row& r, const float& Mw, const float& Rrup) {
    const float saturation = r.c5T * std::cosh(r.c6T * std::max(Mw - r.chmT, 0.0f));
    return r.c4T * std::log(Rrup + saturation);
}

// Anelastic attenuation per km; its cg2 part fades above magnitude cg3.
float anelastic_rate(const cy08_row& r, const float& Mw) {
    return r.cg1T + r.cg2T / std::cosh(std::max(Mw - r.cg3T, 0.0f));
}

float f_dis(const cy08_row& r, const float& Mw, const float& Rrup, const float& R) {
    return near_source_spreading(r, Mw, Rrup) + (r.c4aT - r.c4T) * std::log(R) +
           anelastic_rate(r, Mw) * Rrup;
}

// Hanging-wall amplification: grows with Rx scaled by the squared cosine of
// the dip and tapers off as the rupture reaches the site from directly below.
float f_hng(const cy08_row& r, const float& Fhw, const float& Rx, const float& Dip,
            const float& Rjb, const float& Ztor, const float& Rrup, const float& pi) {
    const float dip_rad = Dip * pi / 180.0f;
    const float cos_dip = std::cos(dip_rad);
    const float taper = 1.0f - std::sqrt(Rjb * Rjb + Ztor * Ztor) / (Rrup + 0.001f);
    return r.c9T * Fhw * std::tanh(Rx * cos_dip * cos_dip / r.c9aT) * taper;
}

// Linear part of the site amplification relative to 1130 m/s rock.
float site_a(const cy08_row& r, const float& Vs30) {
    return r.phi1T * std::min(std::log(Vs30 / 1130.0f), 0.0f);
}

// Strength of the nonlinear site response, zero at and above 1130 m/s.
float site_b(const cy08_row& r, const float& Vs30) {
    return r.phi2T *
           (std::exp(r.phi3T * (std::min(Vs30, 1130.0f) - 360.0f)) - std::exp(r.phi3T * 770.0f));
}

float f_site(const float& a, const float& b, const float& c, const float& Yref) {
    return a + b * std::log((Yref + c) / c);
}

// Sediment-depth amplification in Z10 (m): deep basins (phi5 part) and the
// shallow-sediment correction (phi8 part, its cosh argument capped at 45).
float f_sed(const cy08_row& r, const float& Z10) {
    const float deep = r.phi5T * (1.0f - 1.0f / std::cosh(r.phi6T * std::max(Z10 - r.phi7T, 0.0f)));
    const float excess_depth = std::min(std::max(Z10 - 15.0f, 0.0f), 300.0f);
    return deep + r.phi8T / std::cosh(0.15f * excess_depth);
}

// Slope of ln Y against ln Yref from the nonlinear site term.
float NL0_of(const float& b, const float& Yref, const float& c) {
    return b * Yref / (Yref + c);
}

// Magnitude of the standard deviations, held between 5 and 7.
float Mc_of(const float& Mw) {
    return std::min(std::max(Mw, 5.0f), 7.0f);
}

float Tau_of(const cy08_row& r, const float& Mc) {
    return r.tau1T + ((r.tau2T - r.tau1T) / 2.0f) * (Mc - 5.0f);
}

// Intra-event standard deviation; an inferred Vs30 adds the variance sig3,
// a measured one 0.7, and the nonlinear site response scales it by 1 + NL0.
float intra_event_sigma(const cy08_row& r, const float& Mc, const float& AS, const float& NL0,
                        const float& Finferred, const float& Fmeasured) {
    const float base = r.sig1T + ((r.sig2T - r.sig1T) / 2.0f) * (Mc - 5.0f) + AS * r.sig4T;
    const float one_plus_NL0 = 1.0f + NL0;
    return base * std::sqrt(Finferred * r.sig3T + 0.7f * Fmeasured + one_plus_NL0 * one_plus_NL0);
}

float total_sigma(const float& NL0, const float& Tau, const float& sigma) {
    const float one_plus_NL0 = 1.0f + NL0;
    return std::sqrt(one_plus_NL0 * one_plus_NL0 * Tau * Tau + sigma * sigma);
}

}  // namespace

void cy08_model_setup(std::string& path_nga_gmpe_coeff_files) {
    cy08_table& t = table;
    const std::array<coefficient_column*, 36> columns{
        &t.T,    &t.c2,   &t.c3,   &t.c4,   &t.c4a,  &t.crb,  &t.chm,  &t.cg3,  &t.c1,
        &t.c1a,  &t.c1b,  &t.cn,   &t.cm,   &t.c5,   &t.c6,   &t.c7,   &t.c7a,  &t.c9,
        &t.c9a,  &t.c10,  &t.cg1,  &t.cg2,  &t.phi1, &t.phi2, &t.phi3, &t.phi4, &t.phi5,
        &t.phi6, &t.phi7, &t.phi8, &t.tau1, &t.tau2, &t.sig1, &t.sig2, &t.sig3, &t.sig4};
    load_coefficient_table(path_nga_gmpe_coeff_files, "CY08_COEFS.TXT", 5, columns, t.nper, 0);
}

void cy08_model(const float& Mw, const float& Rrup, const float& Rjb, const float& Rx,
                const float& Fhw, const float& Dip, const float& Ztor, const float& Frv,
                const float& Fnm, const float& AS, const float& Vs30, const float& Z10,
                const float& Per, float& Y, float& Tau, float& SigInfer, float& SigTinfer,
                float& SigMeas, float& SigTmeas) {
    const int iper = find_period_row(table.T, table.nper, Per, "CY08");
    const cy08_row r = select_row(iper);

    const float flt = f_flt(r, Frv, Fnm, AS, Ztor);
    const float mag = f_mag(r, Mw);
    const float R = R_of(r, Rrup);
    const float dis = f_dis(r, Mw, Rrup, R);
    const float pi = 4.0f * std::atan(1.0f);
    const float hng = f_hng(r, Fhw, Rx, Dip, Rjb, Ztor, Rrup, pi);
    const float Yref = std::exp(((mag + flt) + dis) + hng);

    const float a = site_a(r, Vs30);
    const float b = site_b(r, Vs30);
    const float c = r.phi4T;
    const float site = f_site(a, b, c, Yref);
    const float sed = f_sed(r, Z10);
    Y = std::exp(std::log(Yref) + site + sed);

    const float NL0 = NL0_of(b, Yref, c);
    const float Mc = Mc_of(Mw);
    Tau = Tau_of(r, Mc);
    SigInfer = intra_event_sigma(r, Mc, AS, NL0, 1.0f, 0.0f);
    SigTinfer = total_sigma(NL0, Tau, SigInfer);
    SigMeas = intra_event_sigma(r, Mc, AS, NL0, 0.0f, 1.0f);
    SigTmeas = total_sigma(NL0, Tau, SigMeas);
}

}  // namespace kestrelshake
