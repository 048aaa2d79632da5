// The AS08 ground-motion model: a magnitude and distance term with a hinge,
// style-of-faulting, aftershock, hanging-wall, depth-to-top and large-distance
// terms, a site term that turns nonlinear below Vlin (driven by the PGA on
// reference rock of 1100 m/s), a soil-depth term in Z1.0, and beyond the
// constant-displacement period Td a (Td/T)^2 scaling of the rock spectrum.
// The standard deviations couple each period's scatter to that of reference-rock
// PGA through the slope of the nonlinear site term.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "kestrelshake/error.hpp"
#include "kestrelshake/models.hpp"
#include "math/float_math.hpp"
#include "models/angles.hpp"
#include "models/coefficient_files.hpp"
#include "models/coefficient_table.hpp"

namespace kestrelshake {

float as08_median_Z10(const float& Vs30) {
    if (Vs30 < 180.0f) return math::exp(6.745f);
    if (Vs30 <= 500.0f) return math::exp(6.745f - 1.35f * math::log(Vs30 / 180.0f));
    return math::exp(5.394f - 4.48f * math::log(Vs30 / 500.0f));
}

namespace {

// The coefficients of one row, in file order: the one list that names them.
#define KESTRELSHAKE_AS08_COEFFICIENTS(X)                                                   \
    X(T) X(c1) X(c4) X(a3) X(a4) X(a5) X(n) X(c) X(c2) X(Vlin) X(b) X(a1) X(a2) X(a8) X(a10) \
    X(a12) X(a13) X(a14) X(a15) X(a16) X(a18) X(s1est) X(s2est) X(s1mea) X(s2mea) X(s3)      \
    X(s4) X(rho)

// One row of the table, as one evaluation uses it.
struct as08_row {
    KESTRELSHAKE_AS08_COEFFICIENTS(KESTRELSHAKE_COEFFICIENT_MEMBER)
};

#define KESTRELSHAKE_AS08_COLUMN(name) &as08_row::name,
constexpr std::array as08_columns{KESTRELSHAKE_AS08_COEFFICIENTS(KESTRELSHAKE_AS08_COLUMN)};
#undef KESTRELSHAKE_AS08_COLUMN
static_assert(as08_columns.size() == 28);

// The reference-rock PGA always comes from this row, the PGA row.
constexpr int as08_pga_row = 23;

// Vs30 (m/s) of the reference rock on which PGA_1100 is computed.
constexpr float V_rock = 1100.0f;

// Standard deviation of the site amplification, the same for every period.
constexpr float slnAF = 0.3f;

}  // namespace

// The rows behind the public as08_table, in file order, and the reference-rock
// site term f_5 of each row, which depends on the row alone: found at load.
struct detail::as08_rows : coefficient_rows<as08_row> {
    std::array<float, max_coefficient_rows> rock_f_5{};

    const float& rock_f_5_of(const int& iper) const {
        return rock_f_5[static_cast<std::size_t>(iper - 1)];
    }
};

namespace {

using as08_rows = detail::as08_rows;

// The scenario values that enter the rock exponent of every row.
struct as08_scenario {
    float Mw, Rrup, Frv, Fnm, Fhw, Fas, Ztor;
};

// The five hanging-wall tapers and the large-distance magnitude taper.
struct as08_tapers {
    float T1, T2, T3, T4, T5, T6;
};

// RxTest: horizontal projection (km) of the down-dip width.
float width_projection(const float& W, const float& Dip) {
    return W * std::cos(deg_to_rad_pi_first(Dip));
}

// T1: the hanging-wall effect fades out by Rjb = 30 km.
float taper_T1(const float& Rjb) {
    if (Rjb < 30.0f) return 1.0f - Rjb / 30.0f;
    return 0.0f;
}

// T2: half the effect at the top edge, full beyond the surface projection of the
// rupture. A rupture of no horizontal extent seen from its top edge (RxTest and
// Rx both 0) takes the top-edge value.
float taper_T2(const float& Rx, const float& RxTest, const float& Dip) {
    if (Rx > RxTest || Dip == 90.0f) return 1.0f;
    if (RxTest == 0.0f && Rx == 0.0f) return 0.5f;
    return 0.5f + Rx / (2.0f * RxTest);
}

// T3: the effect grows from the top edge out to a distance Ztor.
float taper_T3(const float& Rx, const float& Ztor) {
    if (Rx < Ztor) return Rx / Ztor;
    return 1.0f;
}

// T4: no hanging-wall effect up to Mw 6, full from Mw 7.
float taper_T4(const float& Mw) {
    if (Mw <= 6.0f) return 0.0f;
    if (Mw < 7.0f) return Mw - 6.0f;
    return 1.0f;
}

// T5: full effect for shallow dips, none for a vertical fault.
float taper_T5(const float& Dip) {
    if (Dip < 30.0f) return 1.0f;
    return 1.0f - (Dip - 30.0f) / 60.0f;
}

// T6: magnitude taper of the large-distance attenuation.
float taper_T6(const float& Mw) {
    if (Mw < 5.5f) return 1.0f;
    if (Mw <= 6.5f) return 0.5f * (6.5f - Mw) + 0.5f;
    return 0.5f;
}

// The tapers of one scenario; they use no coefficient.
as08_tapers scenario_tapers(const float& Mw, const float& Rjb, const float& Rx,
                            const float& Ztor, const float& Dip, const float& W) {
    const float RxTest = width_projection(W, Dip);
    return {.T1 = taper_T1(Rjb),
            .T2 = taper_T2(Rx, RxTest, Dip),
            .T3 = taper_T3(Rx, Ztor),
            .T4 = taper_T4(Mw),
            .T5 = taper_T5(Dip),
            .T6 = taper_T6(Mw)};
}

// V1 (m/s): the velocity above which the site amplification no longer grows.
float velocity_V1(const float& p) {
    if (p == -1.0f) return 862.0f;
    if (p <= 0.5f) return 1500.0f;
    if (p <= 1.0f) return math::exp(8.0f - 0.795f * math::log(p / 0.21f));
    if (p < 2.0f) return math::exp(6.76f - 0.297f * math::log(p));
    return 700.0f;
}

// R: distance (km) to the rupture with the fictitious depth c4.
float distance_R(const as08_row& r, const float& Rrup) {
    return std::sqrt(Rrup * Rrup + r.c4 * r.c4);
}

// f_1: magnitude scaling with slope a4 up to the hinge c1 and a5 above it, the
// quadratic (8.5 - Mw) term, and magnitude-dependent geometric spreading.
float magnitude_distance_f_1(const as08_row& r, const float& Mw, const float& R) {
    const float slope = Mw <= r.c1 ? r.a4 : r.a5;
    return r.a1 + slope * (Mw - r.c1) + r.a8 * (8.5f - Mw) * (8.5f - Mw) +
           (r.a2 + r.a3 * (Mw - r.c1)) * math::log(R);
}

// f_4: hanging-wall term, a14 times the five tapers.
float hanging_wall_f_4(const as08_row& r, const as08_tapers& t) {
    return r.a14 * t.T1 * t.T2 * t.T3 * t.T4 * t.T5;
}

// V30 of the reference rock: 1100 m/s, or V1 where that is lower.
float rock_V30(const float& V1) {
    if (V1 <= V_rock) return V1;
    return V_rock;
}

// f_5 on reference rock: the linear site term, since 1100 m/s is above every Vlin.
float rock_site_f_5(const as08_row& r, const float& V30) {
    return (r.a10 + r.b * r.n) * math::log(V30 / r.Vlin);
}

// f_6: deeper ruptures radiate more, up to a Ztor of 10 km.
float depth_to_top_f_6(const as08_row& r, const float& Ztor) {
    if (Ztor < 10.0f) return r.a16 * Ztor / 10.0f;
    return r.a16;
}

// f_8: extra attenuation beyond 100 km.
float large_distance_f_8(const as08_row& r, const float& Rrup, const float& T6) {
    if (Rrup < 100.0f) return 0.0f;
    return r.a18 * (Rrup - 100.0f) * T6;
}

// The terms of the rock exponent of one row and their sum, ln of the motion on
// reference rock.
struct rock_terms {
    float R, f_1, f_4, f_5, f_6, f_8, exponent;
};

// The rock exponent of a row: f_1 + a12 Frv + a13 Fnm + a15 Fas + f_5 (on
// rock) + Fhw f_4 + f_6 + f_8, summed in that order.
rock_terms rock_exponent(const as08_rows& table, const int& iper, const as08_scenario& s,
                         const as08_tapers& t) {
    const as08_row& r = table.at(iper);
    rock_terms k{};
    k.R = distance_R(r, s.Rrup);
    k.f_1 = magnitude_distance_f_1(r, s.Mw, k.R);
    k.f_4 = hanging_wall_f_4(r, t);
    k.f_5 = table.rock_f_5_of(iper);
    k.f_6 = depth_to_top_f_6(r, s.Ztor);
    k.f_8 = large_distance_f_8(r, s.Rrup, t.T6);
    k.exponent = k.f_1 + r.a12 * s.Frv + r.a13 * s.Fnm + r.a15 * s.Fas + k.f_5 +
                 s.Fhw * k.f_4 + k.f_6 + k.f_8;
    return k;
}

// Td (s): period beyond which the rock spectrum follows constant displacement.
float constant_displacement_period(const float& Mw) {
    return math::pow(10.0f, 0.3f * Mw - 1.25f);
}

// The pair of adjacent spectral rows whose periods bracket Td; the PGA and PGV
// rows at the end of the table take no part. False when no pair brackets Td.
bool bracket_of_Td(const as08_rows& table, const float& Td, int& iTd1, int& iTd2) {
    iTd1 = table.nper - 3;
    iTd2 = table.nper - 2;
    bool found = false;
    for (int i = 1; i <= table.nper - 3; ++i) {
        if (table.at(i).T <= Td && Td < table.at(i + 1).T) {
            iTd1 = i;
            iTd2 = i + 1;
            found = true;
        }
    }
    return found;
}

// Y_1100Td0: the rock spectrum at Td, interpolated log-log between the bracket rows.
float rock_motion_at_Td(const as08_rows& table, const float& Td, const int& iTd1,
                        const int& iTd2, const as08_scenario& s, const as08_tapers& t) {
    const float Y_1100Td1 = math::exp(rock_exponent(table, iTd1, s, t).exponent);
    const float Y_1100Td2 = math::exp(rock_exponent(table, iTd2, s, t).exponent);
    const float T1 = table.at(iTd1).T;
    const float T2 = table.at(iTd2).T;
    return math::exp(math::log(Y_1100Td1) +
                    math::log(Td / T1) * math::log(Y_1100Td2 / Y_1100Td1) / math::log(T2 / T1));
}

// Y_1100Td: the rock motion of the period, beyond Td scaled down by (Td/Per)^2
// from the rock spectrum at Td. Without a bracket of Td no scaling applies.
float scaled_rock_motion(const as08_rows& table, const float& Y_1100, const float& Per,
                         const as08_scenario& s, const as08_tapers& t) {
    const float Td = constant_displacement_period(s.Mw);
    int iTd1 = 0;
    int iTd2 = 0;
    if (!(Per > Td) || !bracket_of_Td(table, Td, iTd1, iTd2)) return Y_1100;
    const float Y_1100Td0 = rock_motion_at_Td(table, Td, iTd1, iTd2, s, t);
    return Y_1100Td0 * (Td / Per) * (Td / Per);
}

// V30 of the site: Vs30, or V1 where that is lower.
float site_V30(const float& Vs30, const float& V1) {
    if (Vs30 < V1) return Vs30;
    return V1;
}

// f_5 for the site: linear in ln(V30/Vlin) at and above Vlin; below it, the
// amplification shrinks as the rock motion PGA_1100 grows.
float site_f_5(const as08_row& r, const float& Vs30, const float& V30, const float& PGA_1100) {
    if (Vs30 < r.Vlin) {
        return r.a10 * math::log(V30 / r.Vlin) - r.b * math::log(PGA_1100 + r.c) +
               r.b * math::log(PGA_1100 + r.c * math::pow(V30 / r.Vlin, r.n));
    }
    return (r.a10 + r.b * r.n) * math::log(V30 / r.Vlin);
}


// e2: soil-depth slope where the linear site term cannot absorb the depth
// effect; PGV is treated as a period of 1 s.
float soil_depth_e2(const float& Per, const float& Vs30) {
    if (Per == -1.0f && Vs30 > 1000.0f) return 0.0f;
    if (Per == -1.0f) return -0.25f * math::log(Vs30 / 1000.0f) * math::log(2.857143f);
    if (Per < 0.35f || Vs30 > 1000.0f) return 0.0f;
    if (Per <= 2.0f) return -0.25f * math::log(Vs30 / 1000.0f) * math::log(Per / 0.35f);
    return -0.25f * math::log(Vs30 / 1000.0f) * math::log(5.714286f);
}

// a22: extra long-period amplification of deep sediments.
float soil_depth_a22(const float& Per) {
    if (Per < 2.0f) return 0.0f;
    return 0.0625f * (Per - 2.0f);
}

// a21 * L: the soil-depth term in ln((Z10 + c2)/(Z10_med + c2)), its slope
// limited so that the depth term never more than cancels the linear site term G.
// Where the slope is -G/L the product is -G, also at L = 0.
float soil_depth_a21_L(const as08_row& r, const float& Per, const float& Vs30,
                       const float& V1, const float& V30, const float& Z10) {
    if (Vs30 >= 1000.0f) return 0.0f;
    const float L = math::log((Z10 + r.c2) / (as08_median_Z10(Vs30) + r.c2));
    const float G = (r.a10 + r.b * r.n) * math::log(V30 / std::min(V1, 1000.0f));
    const float e2 = soil_depth_e2(Per, Vs30);
    const float a21Test = G + e2 * L;
    if (a21Test < 0.0f) return -G;
    return e2 * L;
}

// f_10: soil-depth term, with the deep-sediment part from Z10 = 200 m.
float soil_depth_f_10(const as08_row& r, const float& Per, const float& Vs30, const float& V1,
                      const float& V30, const float& Z10) {
    const float a21_L = soil_depth_a21_L(r, Per, Vs30, V1, V30, Z10);
    if (Z10 >= 200.0f) return a21_L + soil_depth_a22(Per) * math::log(Z10 / 200.0f);
    return a21_L;
}

// Magnitude dependence of a standard deviation: s_lo up to Mw 5, s_hi from
// Mw 7, linear in between.
float magnitude_dependent(const float& s_lo, const float& s_hi, const float& Mw) {
    if (Mw < 5.0f) return s_lo;
    if (Mw <= 7.0f) return s_lo + (Mw - 5.0f) * (s_hi - s_lo) / 2.0f;
    return s_hi;
}

// Alpha: slope of the site term f_5 against ln PGA_1100, zero where linear.
float site_coupling_Alpha(const as08_row& r, const float& Vs30, const float& V30,
                          const float& PGA_1100) {
    if (!(Vs30 < r.Vlin)) return 0.0f;
    return r.b * PGA_1100 *
           (1.0f / (r.c * math::pow(V30 / r.Vlin, r.n) + PGA_1100) - 1.0f / (PGA_1100 + r.c));
}

// sB: intra-event standard deviation without its site-amplification part.
float without_site_amplification(const float& s0) {
    return std::sqrt(s0 * s0 - slnAF * slnAF);
}

// Intra-event standard deviation with the rock-PGA scatter carried through the
// nonlinear site term.
float coupled_intra_event(const float& sBY, const float& sBA, const float& Alpha,
                          const float& rhoT) {
    return std::sqrt(sBY * sBY + slnAF * slnAF + Alpha * Alpha * sBA * sBA +
                     2.0f * Alpha * rhoT * sBY * sBA);
}

// Inter-event standard deviation with the rock-PGA scatter carried through the
// nonlinear site term.
float coupled_inter_event(const float& tau0Y, const float& tauBA, const float& tauBY,
                          const float& Alpha, const float& rhoT) {
    return std::sqrt(tau0Y * tau0Y + Alpha * Alpha * tauBA * tauBA +
                     2.0f * Alpha * rhoT * tauBY * tauBA);
}

// Total standard deviation from the intra- and inter-event parts.
float total_sigma(const float& sigma, const float& tau) {
    return std::sqrt(sigma * sigma + tau * tau);
}

// A row whose intra-event standard deviation is below that of the site
// amplification leaves the site-free part without a value.
void check_sigmas_exceed_slnAF(const as08_rows& table) {
    for (int i = 1; i <= table.nper; ++i) {
        const as08_row& r = table.at(i);
        if (r.s1est < slnAF || r.s2est < slnAF || r.s1mea < slnAF || r.s2mea < slnAF) {
            throw fatal_error(" ERROR: coefficient file " + table.file_name + " row " +
                              std::to_string(i) +
                              " has an intra-event sigma (s1est, s2est, s1mea or s2mea) below" +
                              " slnAF = 0.3; QUITTING!");
        }
    }
}


}  // namespace

as08_table read_as08_table(const std::string& name) {
    auto rows = read_model_rows<as08_rows>(name, 5, as08_columns, as08_pga_row);
    check_sigmas_exceed_slnAF(*rows);
    for (int i = 1; i <= rows->nper; ++i) {
        const as08_row& r = rows->at(i);
        rows->rock_f_5[static_cast<std::size_t>(i - 1)] = rock_site_f_5(r, rock_V30(velocity_V1(r.T)));
    }
    return as08_table(std::move(rows));
}

as08_table load_as08_table(const std::string& directory) {
    return read_as08_table(file_in_directory(directory, as08_file_name));
}

as08_outputs as08_evaluate(const as08_table& as08, const as08_inputs& in, const float& Per) {
    const as08_rows& table = rows_of(as08);
    const float& Mw = in.Mw;
    const float& Vs30 = in.Vs30;
    const int iper = find_period_row(table, Per, "AS08");
    const as08_row& rowT = table.at(iper);
    const as08_row& row23 = table.at(as08_pga_row);
    const as08_scenario scen{Mw, in.Rrup, in.Frv, in.Fnm, in.Fhw, in.Fas, in.Ztor};
    const as08_tapers tapers = scenario_tapers(Mw, in.Rjb, in.Rx, in.Ztor, in.Dip, in.W);

    // Median: the rock motion, its reference-rock site term replaced by the site's.
    const float PGA_1100 = math::exp(rock_exponent(table, as08_pga_row, scen, tapers).exponent);
    const rock_terms rock = rock_exponent(table, iper, scen, tapers);
    const float Y_1100 = math::exp(rock.exponent);
    const float Y_1100Td = scaled_rock_motion(table, Y_1100, Per, scen, tapers);
    as08_outputs out;
    out.Y = math::exp(math::log(Y_1100Td) - rock.f_5);
    const float V1 = velocity_V1(Per);
    const float V30 = site_V30(Vs30, V1);
    const float f_5 = site_f_5(rowT, Vs30, V30, PGA_1100);
    const float f_10 = soil_depth_f_10(rowT, Per, Vs30, V1, V30, in.Z10);
    out.Y = math::exp((math::log(out.Y) + f_5) + f_10);

    // Standard deviations: A for reference-rock PGA (row 23), Y for the period.
    const float Alpha = site_coupling_Alpha(rowT, Vs30, V30, PGA_1100);
    const float s0Aest = magnitude_dependent(row23.s1est, row23.s2est, Mw);
    const float s0Yest = magnitude_dependent(rowT.s1est, rowT.s2est, Mw);
    const float s0Amea = magnitude_dependent(row23.s1mea, row23.s2mea, Mw);
    const float s0Ymea = magnitude_dependent(rowT.s1mea, rowT.s2mea, Mw);
    const float sBAest = without_site_amplification(s0Aest);
    const float sBYest = without_site_amplification(s0Yest);
    const float sBAmea = without_site_amplification(s0Amea);
    const float sBYmea = without_site_amplification(s0Ymea);
    const float tau0A = magnitude_dependent(row23.s3, row23.s4, Mw);
    const float tau0Y = magnitude_dependent(rowT.s3, rowT.s4, Mw);
    out.Tau = coupled_inter_event(tau0Y, tau0A, tau0Y, Alpha, rowT.rho);
    out.Sigest = coupled_intra_event(sBYest, sBAest, Alpha, rowT.rho);
    out.SigTest = total_sigma(out.Sigest, out.Tau);
    out.Sigmea = coupled_intra_event(sBYmea, sBAmea, Alpha, rowT.rho);
    out.SigTmea = total_sigma(out.Sigmea, out.Tau);
    return out;
}

}  // namespace kestrelshake
