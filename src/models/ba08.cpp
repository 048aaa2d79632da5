// The BA08 ground-motion model: the median from magnitude, the horizontal
// distance Rjb, the style of faulting and Vs30, with a nonlinear site term
// driven by the PGA on reference rock (Vs30 = 760 m/s); the standard
// deviations are the tabulated values of the period.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "kestrelshake/models.hpp"
#include "math/float_math.hpp"
#include "models/coefficient_files.hpp"
#include "models/coefficient_table.hpp"

namespace kestrelshake {

namespace {

// The coefficients of one row, in file order: the one list that names them.
#define KESTRELSHAKE_BA08_COEFFICIENTS(X)                                                    \
    X(T) X(e1) X(e2) X(e3) X(e4) X(e5) X(e6) X(e7) X(Mh) X(c1) X(c2) X(c3) X(Mref) X(Rref) X(h) \
    X(blin) X(Vref) X(b1) X(b2) X(V1) X(V2) X(a1) X(pga_low) X(a2) X(sig) X(tauU) X(sigTU)    \
    X(tauM) X(sigTM)

// One row of the table, as one evaluation uses it.
struct ba08_row {
    KESTRELSHAKE_BA08_COEFFICIENTS(KESTRELSHAKE_COEFFICIENT_MEMBER)
};

#define KESTRELSHAKE_BA08_COLUMN(name) &ba08_row::name,
constexpr std::array ba08_columns{KESTRELSHAKE_BA08_COEFFICIENTS(KESTRELSHAKE_BA08_COLUMN)};
#undef KESTRELSHAKE_BA08_COLUMN
static_assert(ba08_columns.size() == 29);

// The reference-rock motion pga4nl always comes from the PGA row.
constexpr int ba08_pga_row = 22;

// Vs30 (m/s) of the reference rock on which pga4nl is computed.
constexpr float Vs30_rock = 760.0f;

// Acceleration (g) against which the nonlinear site term takes its logarithm.
constexpr float pga_nl_ref = 0.1f;

}  // namespace

namespace {

// The logarithms of each row that depend on the row alone, found at load.
struct ba08_row_logs {
    float F_LIN_rock;      // the linear site term on reference rock, blin ln(760/Vref)
    float ln_a2_a1;        // ln(a2/a1), the width of the nonlinear transition
    float ln_a2_pga_low;   // ln(a2/pga_low)
    float ln_pga_low_ref;  // ln(pga_low/0.1), the nonlinear term below a1 per unit bnl
    float ln_V1_V2;        // ln(V1/V2) and ln(V2/Vref), the spans of the slope's tapers
    float ln_V2_Vref;
};

}  // namespace

// The rows behind the public ba08_table, in file order, with their logarithms.
struct detail::ba08_rows : coefficient_rows<ba08_row> {
    std::array<ba08_row_logs, max_coefficient_rows> logs{};

    const ba08_row_logs& logs_of(const int& iper) const {
        return logs[static_cast<std::size_t>(iper - 1)];
    }
};

namespace {

using ba08_rows = detail::ba08_rows;

// Style-of-faulting flags; each multiplies its constant term.
struct fault_flags {
    float U, SS, NS, RS;
};

// F_M: fault-type constant plus magnitude scaling, quadratic up to the hinge
// magnitude Mh and linear above it.
float magnitude_term(const ba08_row& r, const float& Mw, const fault_flags& f) {
    const float dM = Mw - r.Mh;
    if (Mw <= r.Mh) {
        return r.e1 * f.U + r.e2 * f.SS + r.e3 * f.NS + r.e4 * f.RS + r.e5 * dM +
               r.e6 * dM * dM;
    }
    return r.e1 * f.U + r.e2 * f.SS + r.e3 * f.NS + r.e4 * f.RS + r.e7 * dM;
}

// R: distance (km) from Rjb with the depth term h.
float distance_R(const ba08_row& r, const float& Rjb) { return std::sqrt(Rjb * Rjb + r.h * r.h); }

// F_D: magnitude-dependent geometric spreading plus anelastic attenuation.
float distance_term(const ba08_row& r, const float& Mw, const float& R) {
    return (r.c1 + r.c2 * (Mw - r.Mref)) * math::log(R / r.Rref) + r.c3 * (R - r.Rref);
}

// F_LIN: linear site amplification relative to Vref.
float linear_site_term(const ba08_row& r, const float& Vs30) {
    return r.blin * math::log(Vs30 / r.Vref);
}

// The logarithms of a row.
ba08_row_logs row_logs(const ba08_row& r) {
    return {.F_LIN_rock = linear_site_term(r, Vs30_rock),
            .ln_a2_a1 = math::log(r.a2 / r.a1),
            .ln_a2_pga_low = math::log(r.a2 / r.pga_low),
            .ln_pga_low_ref = math::log(r.pga_low / pga_nl_ref),
            .ln_V1_V2 = math::log(r.V1 / r.V2),
            .ln_V2_Vref = math::log(r.V2 / r.Vref)};
}

// pga4nl: PGA (g) on reference rock, from the PGA row.
float reference_rock_pga(const ba08_row& pga, const ba08_row_logs& g, const float& Mw,
                         const float& Rjb, const fault_flags& f) {
    const float F_M = magnitude_term(pga, Mw, f);
    const float R = distance_R(pga, Rjb);
    const float F_D = distance_term(pga, Mw, R);
    return math::exp(F_M + F_D + g.F_LIN_rock);
}

// bnl: slope of the nonlinear site term, b1 on soft soil tapering to 0 at Vref.
float nonlinear_slope(const ba08_row& r, const ba08_row_logs& g, const float& Vs30) {
    if (Vs30 <= r.V1) return r.b1;
    if (Vs30 <= r.V2) return (r.b1 - r.b2) * math::log(Vs30 / r.V2) / g.ln_V1_V2 + r.b2;
    if (Vs30 < r.Vref) return r.b2 * math::log(Vs30 / r.Vref) / g.ln_V2_Vref;
    return 0.0f;
}

// Coefficients of the cubic that joins the constant and the logarithmic parts
// of the nonlinear site term between a1 and a2 with matching value and slope.
struct transition {
    float dx, dy, c, d;
};

transition transition_coefficients(const ba08_row_logs& g, const float& bnl) {
    transition t{};
    t.dx = g.ln_a2_a1;
    t.dy = bnl * g.ln_a2_pga_low;
    t.c = (3.0f * t.dy - bnl * t.dx) / (t.dx * t.dx);
    t.d = -(2.0f * t.dy - bnl * t.dx) / (t.dx * t.dx * t.dx);
    return t;
}

// F_NL: nonlinear site term, constant below a1, logarithmic in pga4nl above a2.
float nonlinear_site_term(const ba08_row& r, const ba08_row_logs& g, const float& bnl,
                          const float& pga4nl) {
    if (pga4nl <= r.a1) return bnl * g.ln_pga_low_ref;
    if (pga4nl <= r.a2) {
        const transition t = transition_coefficients(g, bnl);
        const float x = math::log(pga4nl / r.a1);
        return bnl * g.ln_pga_low_ref + t.c * x * x + t.d * x * x * x;
    }
    return bnl * math::log(pga4nl / pga_nl_ref);
}


}  // namespace

ba08_table read_ba08_table(const std::string& name) {
    auto rows = read_model_rows<ba08_rows>(name, 4, ba08_columns, ba08_pga_row);
    for (int i = 1; i <= rows->nper; ++i) rows->logs[static_cast<std::size_t>(i - 1)] = row_logs(rows->at(i));
    return ba08_table(std::move(rows));
}

ba08_table load_ba08_table(const std::string& directory) {
    return read_ba08_table(file_in_directory(directory, ba08_file_name));
}

ba08_outputs ba08_evaluate(const ba08_table& ba08, const ba08_inputs& in, const float& Per) {
    const ba08_rows& table = rows_of(ba08);
    const int iper = find_period_row(table, Per, "BA08");
    const ba08_row& rowT = table.at(iper);
    const fault_flags flags{in.U, in.SS, in.NS, in.RS};
    const float& Mw = in.Mw;
    const float& Rjb = in.Rjb;
    const float& Vs30 = in.Vs30;

    const ba08_row_logs& logsT = table.logs_of(iper);
    const float pga4nl = reference_rock_pga(table.at(ba08_pga_row), table.logs_of(ba08_pga_row),
                                            Mw, Rjb, flags);
    const float F_M = magnitude_term(rowT, Mw, flags);
    const float R = distance_R(rowT, Rjb);
    const float F_D = distance_term(rowT, Mw, R);
    const float F_LIN = linear_site_term(rowT, Vs30);
    const float bnl = nonlinear_slope(rowT, logsT, Vs30);
    const float F_NL = nonlinear_site_term(rowT, logsT, bnl, pga4nl);

    return {.Y = math::exp(F_M + F_D + F_LIN + F_NL),
            .Sigma = rowT.sig,
            .Tau_U = rowT.tauU,
            .Sig_TU = rowT.sigTU,
            .Tau_M = rowT.tauM,
            .Sig_TM = rowT.sigTM};
}

float ba08_small_magnitude_factor(const float& Mw, const float& Rjb) {
    const float distance = Rjb + 10.0f;
    const float exponent = std::max(0.0f, 3.888f - 0.674f * Mw) -
                           std::max(0.0f, 2.933f - 0.51f * Mw) * std::log10(distance);
    return math::pow(10.0f, exponent);
}

}  // namespace kestrelshake
