// The BA08 ground-motion model: the median from magnitude, the horizontal
// distance Rjb, the style of faulting and Vs30, with a nonlinear site term
// driven by the PGA on reference rock (Vs30 = 760 m/s); the standard
// deviations are the tabulated values of the period.
#include <array>
#include <cmath>
#include <cstddef>

#include "models/coefficient_table.hpp"
#include "kestrelshake/models.hpp"

namespace kestrelshake {

namespace {

// The coefficient table, one column per coefficient in file order.
struct ba08_table {
    coefficient_column T{}, e1{}, e2{}, e3{}, e4{}, e5{}, e6{}, e7{}, Mh{}, c1{}, c2{}, c3{},
        Mref{}, Rref{}, h{}, blin{}, Vref{}, b1{}, b2{}, V1{}, V2{}, a1{}, pga_low{}, a2{}, sig{},
        tauU{}, sigTU{}, tauM{}, sigTM{};
    int nper = 0;
};

ba08_table ba08;

// The reference-rock motion pga4nl always comes from the PGA row.
constexpr int ba08_pga_row = 22;

// Vs30 (m/s) of the reference rock on which pga4nl is computed.
constexpr float Vs30_rock = 760.0f;

// Acceleration (g) against which the nonlinear site term takes its logarithm.
constexpr float pga_nl_ref = 0.1f;

// The median coefficients of one row, as one evaluation uses them.
struct ba08_row {
    float e1T, e2T, e3T, e4T, e5T, e6T, e7T, MhT, c1T, c2T, c3T, MrefT, RrefT, hT, blinT, VrefT,
        b1T, b2T, V1T, V2T, a1T, pga_lowT, a2T;
};

ba08_row row_coefficients(const int& iper) {
    const auto k = static_cast<std::size_t>(iper - 1);
    return {.e1T = ba08.e1[k],
            .e2T = ba08.e2[k],
            .e3T = ba08.e3[k],
            .e4T = ba08.e4[k],
            .e5T = ba08.e5[k],
            .e6T = ba08.e6[k],
            .e7T = ba08.e7[k],
            .MhT = ba08.Mh[k],
            .c1T = ba08.c1[k],
            .c2T = ba08.c2[k],
            .c3T = ba08.c3[k],
            .MrefT = ba08.Mref[k],
            .RrefT = ba08.Rref[k],
            .hT = ba08.h[k],
            .blinT = ba08.blin[k],
            .VrefT = ba08.Vref[k],
            .b1T = ba08.b1[k],
            .b2T = ba08.b2[k],
            .V1T = ba08.V1[k],
            .V2T = ba08.V2[k],
            .a1T = ba08.a1[k],
            .pga_lowT = ba08.pga_low[k],
            .a2T = ba08.a2[k]};
}

// Style-of-faulting flags; each multiplies its constant term.
struct fault_flags {
    float U, SS, NS, RS;
};

// F_M: fault-type constant plus magnitude scaling, quadratic up to the hinge
// magnitude Mh and linear above it.
float magnitude_term(const ba08_row& r, const float& Mw, const fault_flags& f) {
    const float dM = Mw - r.MhT;
    if (Mw <= r.MhT) {
        return r.e1T * f.U + r.e2T * f.SS + r.e3T * f.NS + r.e4T * f.RS + r.e5T * dM +
               r.e6T * dM * dM;
    }
    return r.e1T * f.U + r.e2T * f.SS + r.e3T * f.NS + r.e4T * f.RS + r.e7T * dM;
}

// R: distance (km) from Rjb with the depth term h.
float distance_R(const ba08_row& r, const float& Rjb) { return std::sqrt(Rjb * Rjb + r.hT * r.hT); }

// F_D: magnitude-dependent geometric spreading plus anelastic attenuation.
float distance_term(const ba08_row& r, const float& Mw, const float& R) {
    return (r.c1T + r.c2T * (Mw - r.MrefT)) * std::log(R / r.RrefT) + r.c3T * (R - r.RrefT);
}

// F_LIN: linear site amplification relative to Vref.
float linear_site_term(const ba08_row& r, const float& Vs30) {
    return r.blinT * std::log(Vs30 / r.VrefT);
}

// pga4nl: PGA (g) on reference rock, from the PGA row.
float reference_rock_pga(const ba08_row& pga, const float& Mw, const float& Rjb,
                         const fault_flags& f) {
    const float F_M = magnitude_term(pga, Mw, f);
    const float R = distance_R(pga, Rjb);
    const float F_D = distance_term(pga, Mw, R);
    const float F_LIN = linear_site_term(pga, Vs30_rock);
    return std::exp(F_M + F_D + F_LIN);
}

// bnl: slope of the nonlinear site term, b1 on soft soil tapering to 0 at Vref.
float nonlinear_slope(const ba08_row& r, const float& Vs30) {
    if (Vs30 <= r.V1T) return r.b1T;
    if (Vs30 <= r.V2T) {
        return (r.b1T - r.b2T) * std::log(Vs30 / r.V2T) / std::log(r.V1T / r.V2T) + r.b2T;
    }
    if (Vs30 < r.VrefT) return r.b2T * std::log(Vs30 / r.VrefT) / std::log(r.V2T / r.VrefT);
    return 0.0f;
}

// Coefficients of the cubic that joins the constant and the logarithmic parts
// of the nonlinear site term between a1 and a2 with matching value and slope.
struct transition {
    float dx, dy, c, d;
};

transition transition_coefficients(const ba08_row& r, const float& bnl) {
    transition t{};
    t.dx = std::log(r.a2T / r.a1T);
    t.dy = bnl * std::log(r.a2T / r.pga_lowT);
    t.c = (3.0f * t.dy - bnl * t.dx) / (t.dx * t.dx);
    t.d = -(2.0f * t.dy - bnl * t.dx) / (t.dx * t.dx * t.dx);
    return t;
}

// F_NL: nonlinear site term, constant below a1, logarithmic in pga4nl above a2.
float nonlinear_site_term(const ba08_row& r, const float& bnl, const transition& t,
                          const float& pga4nl) {
    if (pga4nl <= r.a1T) return bnl * std::log(r.pga_lowT / pga_nl_ref);
    if (pga4nl <= r.a2T) {
        const float x = std::log(pga4nl / r.a1T);
        return bnl * std::log(r.pga_lowT / pga_nl_ref) + t.c * x * x + t.d * x * x * x;
    }
    return bnl * std::log(pga4nl / pga_nl_ref);
}

}  // namespace

void ba08_model_setup(std::string& path_nga_gmpe_coeff_files) {
    const std::array<coefficient_column*, 29> columns{
        &ba08.T,    &ba08.e1,   &ba08.e2,    &ba08.e3,   &ba08.e4,      &ba08.e5,
        &ba08.e6,   &ba08.e7,   &ba08.Mh,    &ba08.c1,   &ba08.c2,      &ba08.c3,
        &ba08.Mref, &ba08.Rref, &ba08.h,     &ba08.blin, &ba08.Vref,    &ba08.b1,
        &ba08.b2,   &ba08.V1,   &ba08.V2,    &ba08.a1,   &ba08.pga_low, &ba08.a2,
        &ba08.sig,  &ba08.tauU, &ba08.sigTU, &ba08.tauM, &ba08.sigTM};
    load_coefficient_table(path_nga_gmpe_coeff_files, "BA08_COEFS.TXT", 4, columns, ba08.nper,
                           ba08_pga_row);
}

void ba08_model(const float& Mw, const float& Rjb, const float& U, const float& SS, const float& NS,
                const float& RS, const float& Vs30, const float& Per, float& Y, float& Sigma,
                float& Tau_U, float& Sig_TU, float& Tau_M, float& Sig_TM) {
    const int iper = find_period_row(ba08.T, ba08.nper, Per, "BA08");
    const auto k = static_cast<std::size_t>(iper - 1);
    const ba08_row rowT = row_coefficients(iper);
    const fault_flags flags{U, SS, NS, RS};

    const float pga4nl = reference_rock_pga(row_coefficients(ba08_pga_row), Mw, Rjb, flags);
    const float F_M = magnitude_term(rowT, Mw, flags);
    const float R = distance_R(rowT, Rjb);
    const float F_D = distance_term(rowT, Mw, R);
    const float F_LIN = linear_site_term(rowT, Vs30);
    const float bnl = nonlinear_slope(rowT, Vs30);
    const transition t = transition_coefficients(rowT, bnl);
    const float F_NL = nonlinear_site_term(rowT, bnl, t, pga4nl);

    Y = std::exp(F_M + F_D + F_LIN + F_NL);
    Sigma = ba08.sig[k];
    Tau_U = ba08.tauU[k];
    Sig_TU = ba08.sigTU[k];
    Tau_M = ba08.tauM[k];
    Sig_TM = ba08.sigTM[k];
}

}  // namespace kestrelshake
