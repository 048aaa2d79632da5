// The CY08 ground-motion model: a reference-rock median from magnitude,
// rupture distance, style of faulting, rupture depth and the hanging wall,
// then a site term nonlinear in that median and a sediment-depth term.
// Everything comes from the row of the requested period.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "kestrelshake/models.hpp"
#include "math/float_math.hpp"
#include "models/angles.hpp"
#include "models/coefficient_files.hpp"
#include "models/coefficient_table.hpp"

namespace kestrelshake {

namespace {

// The coefficients of one row, in file order: the one list that names them.
#define KESTRELSHAKE_CY08_COEFFICIENTS(X)                                                      \
    X(T) X(c2) X(c3) X(c4) X(c4a) X(crb) X(chm) X(cg3) X(c1) X(c1a) X(c1b) X(cn) X(cm) X(c5) X(c6) \
    X(c7) X(c7a) X(c9) X(c9a) X(c10) X(cg1) X(cg2) X(phi1) X(phi2) X(phi3) X(phi4) X(phi5)      \
    X(phi6) X(phi7) X(phi8) X(tau1) X(tau2) X(sig1) X(sig2) X(sig3) X(sig4)

// One row of the table: the coefficients of one period.
struct cy08_row {
    KESTRELSHAKE_CY08_COEFFICIENTS(KESTRELSHAKE_COEFFICIENT_MEMBER)
};

#define KESTRELSHAKE_CY08_COLUMN(name) &cy08_row::name,
constexpr std::array cy08_columns{KESTRELSHAKE_CY08_COEFFICIENTS(KESTRELSHAKE_CY08_COLUMN)};
#undef KESTRELSHAKE_CY08_COLUMN
static_assert(cy08_columns.size() == 36);

}  // namespace

// The rows behind the public cy08_table, in file order.
struct detail::cy08_rows : coefficient_rows<cy08_row> {
    // Of each row, e^(770 phi3): the nonlinear site strength's value at
    // 1130 m/s, which depends on the row alone, found at load.
    std::array<float, max_coefficient_rows> site_b_rock{};

    const float& site_b_rock_of(const int& iper) const {
        return site_b_rock[static_cast<std::size_t>(iper - 1)];
    }
};

namespace {

using cy08_rows = detail::cy08_rows;

// Style of faulting and depth to top of rupture (relative to 4 km); an
// aftershock swaps the main-shock terms for its own constant and depth slope.
float f_flt(const cy08_row& r, const float& Frv, const float& Fnm, const float& AS,
            const float& Ztor) {
    const float main_shock = r.c1a * Frv + r.c1b * Fnm + r.c7 * (Ztor - 4.0f);
    const float aftershock = r.c10 + r.c7a * (Ztor - 4.0f);
    return r.c1 + main_shock * (1.0f - AS) + aftershock * AS;
}

// Magnitude scaling: slope c2 above the hinge magnitude cm, c3 below it,
// joined smoothly with sharpness cn.
float f_mag(const cy08_row& r, const float& Mw) {
    const float hinge = math::exp(r.cn * (r.cm - Mw));
    return r.c2 * (Mw - 6.0f) + ((r.c2 - r.c3) / r.cn) * math::log(1.0f + hinge);
}

// Distance with the constant of the far-field spreading term (km).
float distance_R(const cy08_row& r, const float& Rrup) {
    return std::sqrt(Rrup * Rrup + r.crb * r.crb);
}

// Near-source geometric spreading, whose saturation distance grows above
// magnitude chm.
float near_source_spreading(const cy08_row& r, const float& Mw, const float& Rrup) {
    const float saturation = r.c5 * std::cosh(r.c6 * std::max(Mw - r.chm, 0.0f));
    return r.c4 * math::log(Rrup + saturation);
}

// Anelastic attenuation per km; its cg2 part fades above magnitude cg3.
float anelastic_rate(const cy08_row& r, const float& Mw) {
    return r.cg1 + r.cg2 / std::cosh(std::max(Mw - r.cg3, 0.0f));
}

// f_dis: near-source spreading, far-field spreading beyond crb and anelastic
// attenuation.
float f_dis(const cy08_row& r, const float& Mw, const float& Rrup, const float& R) {
    return near_source_spreading(r, Mw, Rrup) + (r.c4a - r.c4) * math::log(R) +
           anelastic_rate(r, Mw) * Rrup;
}

// Hanging-wall amplification: grows with Rx scaled by the squared cosine of
// the dip and tapers off as the rupture reaches the site from directly below.
float f_hng(const cy08_row& r, const float& Fhw, const float& Rx, const float& Dip,
            const float& Rjb, const float& Ztor, const float& Rrup) {
    const float cos_dip = std::cos(deg_to_rad_pi_first(Dip));
    const float taper = 1.0f - std::sqrt(Rjb * Rjb + Ztor * Ztor) / (Rrup + 0.001f);
    return r.c9 * Fhw * std::tanh(Rx * cos_dip * cos_dip / r.c9a) * taper;
}

// Linear part of the site amplification relative to 1130 m/s rock.
float site_a(const cy08_row& r, const float& Vs30) {
    return r.phi1 * std::min(math::log(Vs30 / 1130.0f), 0.0f);
}

// Strength of the nonlinear site response, zero at and above 1130 m/s.
float site_b(const cy08_row& r, const float& b_rock, const float& Vs30) {
    return r.phi2 * (math::exp(r.phi3 * (std::min(Vs30, 1130.0f) - 360.0f)) - b_rock);
}

// f_site: the linear part a plus the nonlinear part, which grows with the
// reference-rock median Yref against the reference motion c = phi4.
float f_site(const float& a, const float& b, const float& c, const float& Yref) {
    return a + b * math::log((Yref + c) / c);
}

// Sediment-depth amplification in Z10 (m): deep basins (phi5 part) and the
// shallow-sediment correction (phi8 part, its cosh argument capped at 45).
float f_sed(const cy08_row& r, const float& Z10) {
    const float deep = r.phi5 * (1.0f - 1.0f / std::cosh(r.phi6 * std::max(Z10 - r.phi7, 0.0f)));
    const float excess_depth = std::min(std::max(Z10 - 15.0f, 0.0f), 300.0f);
    return deep + r.phi8 / std::cosh(0.15f * excess_depth);
}

// Slope of ln Y against ln Yref from the nonlinear site term.
float nonlinear_slope_NL0(const float& b, const float& Yref, const float& c) {
    return b * Yref / (Yref + c);
}

// Magnitude of the standard deviations, held between 5 and 7.
float magnitude_Mc(const float& Mw) {
    return std::min(std::max(Mw, 5.0f), 7.0f);
}

// Inter-event standard deviation, from tau1 at Mc = 5 to tau2 at Mc = 7.
float inter_event_Tau(const cy08_row& r, const float& Mc) {
    return r.tau1 + ((r.tau2 - r.tau1) / 2.0f) * (Mc - 5.0f);
}

// Intra-event standard deviation; an inferred Vs30 adds the variance sig3,
// a measured one 0.7, and the nonlinear site response scales it by 1 + NL0.
float intra_event_sigma(const cy08_row& r, const float& Mc, const float& AS, const float& NL0,
                        const float& Finferred, const float& Fmeasured) {
    const float base = r.sig1 + ((r.sig2 - r.sig1) / 2.0f) * (Mc - 5.0f) + AS * r.sig4;
    const float one_plus_NL0 = 1.0f + NL0;
    return base * std::sqrt(Finferred * r.sig3 + 0.7f * Fmeasured + one_plus_NL0 * one_plus_NL0);
}

// Total standard deviation: the inter-event part scaled by the nonlinear site
// response, as the intra-event part is.
float total_sigma(const float& NL0, const float& Tau, const float& sigma) {
    const float one_plus_NL0 = 1.0f + NL0;
    return std::sqrt(one_plus_NL0 * one_plus_NL0 * Tau * Tau + sigma * sigma);
}


}  // namespace

cy08_table read_cy08_table(const std::string& name) {
    auto rows = read_model_rows<cy08_rows>(name, 5, cy08_columns, 0);
    for (int i = 1; i <= rows->nper; ++i) {
        rows->site_b_rock[static_cast<std::size_t>(i - 1)] = math::exp(rows->at(i).phi3 * 770.0f);
    }
    return cy08_table(std::move(rows));
}

cy08_table load_cy08_table(const std::string& directory) {
    return read_cy08_table(file_in_directory(directory, cy08_file_name));
}

cy08_outputs cy08_evaluate(const cy08_table& cy08, const cy08_inputs& in, const float& Per) {
    const cy08_rows& table = rows_of(cy08);
    const int iper = find_period_row(table, Per, "CY08");
    const cy08_row& r = table.at(iper);
    const float& Mw = in.Mw;
    const float& Rrup = in.Rrup;
    const float& Ztor = in.Ztor;
    const float& AS = in.AS;
    const float flt = f_flt(r, in.Frv, in.Fnm, AS, Ztor);
    const float mag = f_mag(r, Mw);
    const float R = distance_R(r, Rrup);
    const float dis = f_dis(r, Mw, Rrup, R);
    const float hng = f_hng(r, in.Fhw, in.Rx, in.Dip, in.Rjb, Ztor, Rrup);
    const float Yref = math::exp(((mag + flt) + dis) + hng);

    const float a = site_a(r, in.Vs30);
    const float b = site_b(r, table.site_b_rock_of(iper), in.Vs30);
    const float c = r.phi4;
    const float site = f_site(a, b, c, Yref);
    const float sed = f_sed(r, in.Z10);
    cy08_outputs out;
    out.Y = math::exp(math::log(Yref) + site + sed);

    const float NL0 = nonlinear_slope_NL0(b, Yref, c);
    const float Mc = magnitude_Mc(Mw);
    out.Tau = inter_event_Tau(r, Mc);
    out.SigInfer = intra_event_sigma(r, Mc, AS, NL0, 1.0f, 0.0f);
    out.SigTinfer = total_sigma(NL0, out.Tau, out.SigInfer);
    out.SigMeas = intra_event_sigma(r, Mc, AS, NL0, 0.0f, 1.0f);
    out.SigTmeas = total_sigma(NL0, out.Tau, out.SigMeas);
    return out;
}

}  // namespace kestrelshake
