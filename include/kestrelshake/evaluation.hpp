// Evaluation of the four models at any period: the fixed period tables, the
// bracketing of a spectral period, and interpolation between the two
// tabulated periods that bracket it (log median against log period, standard
// deviation against log period).
//
// Units as in models.hpp: magnitudes as moment magnitude, distances, depths
// and widths in km, dips in degrees, Vs30 in m/s, Z10 in m, Z25 in km, periods
// in s (0 = PGA, -1 = PGV). Medians are linear, in g for PSA and PGA and cm/s
// for PGV; standard deviations are of the natural logarithm.
//
// A fatal error (kestrelshake::fatal_error) ends an evaluation: a spectral
// period outside the tables, or a tabulated period a model's file lacks. With
// loaded tables any number of threads may evaluate at once.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "kestrelshake/model_names.hpp"
#include "kestrelshake/model_tables.hpp"
#include "kestrelshake/models.hpp"

namespace kestrelshake {

// Period tables (s): spectral periods in increasing order, then 0 (PGA) and -1 (PGV).
inline constexpr int nper_as = 24;
inline constexpr int nper_ba = 23;
inline constexpr int nper_cb = 23;
inline constexpr int nper_cy = 24;
inline constexpr std::array<float, nper_as> per_as{
    0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.075f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.4f,
    0.5f,  0.75f, 1.0f,  1.5f,  2.0f,  3.0f,   4.0f, 5.0f,  7.5f, 10.0f, 0.0f, -1.0f};
inline constexpr std::array<float, nper_ba> per_ba{
    0.01f, 0.02f, 0.03f, 0.05f, 0.075f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f,  0.4f, 0.5f,
    0.75f, 1.0f,  1.5f,  2.0f,  3.0f,   4.0f, 5.0f,  7.5f, 10.0f, 0.0f, -1.0f};
inline constexpr std::array<float, nper_cb> per_cb = per_ba;
inline constexpr std::array<float, nper_cy> per_cy = per_as;

// A period table with the rows (counted from 1) of its shortest and longest
// spectral period; every table ends with the rows of PGA and PGV.
struct period_table {
    const float* periods = nullptr;
    int count = 0;
    int shortest_row = 0;
    int longest_row = 0;

    // The period of row i, counted from 1.
    constexpr float at(const int& i) const { return periods[i - 1]; }
};

namespace detail {
template <std::size_t N>
constexpr period_table make_period_table(const std::array<float, N>& periods) {
    period_table table{periods.data(), static_cast<int>(N), 0, 0};
    for (int i = 1; i <= table.count; ++i) {
        const float T = table.at(i);
        if (T > 0.0f && (table.shortest_row == 0 || T < table.at(table.shortest_row))) table.shortest_row = i;
        if (table.longest_row == 0 || T > table.at(table.longest_row)) table.longest_row = i;
    }
    return table;
}
}  // namespace detail

// The tables of AS08 and CY08 (with 0.04 s) and of BA08 and CB08 (without).
inline constexpr period_table as08_periods = detail::make_period_table(per_as);
inline constexpr period_table ba08_periods = detail::make_period_table(per_ba);
inline constexpr period_table cb08_periods = detail::make_period_table(per_cb);
inline constexpr period_table cy08_periods = detail::make_period_table(per_cy);
static_assert(as08_periods.shortest_row == 1 && as08_periods.longest_row == 22);
static_assert(ba08_periods.shortest_row == 1 && ba08_periods.longest_row == 21);
static_assert(per_as[nper_as - 2] == 0.0f && per_as[nper_as - 1] == -1.0f);
static_assert(per_ba[nper_ba - 2] == 0.0f && per_ba[nper_ba - 1] == -1.0f);

// The two tabulated periods Tb < Te that bracket a spectral period, with their
// natural logarithms.
struct period_bracket {
    float Tb = 0.0f, Te = 0.0f;
    float lnTb = 0.0f, lnTe = 0.0f;
};

// The message with which a spectral period T outside a table ends an
// evaluation (" ERROR: per = ... is outside the tabulated range ...", the
// table listed), or an empty text for PGA, PGV and a period between the
// table's shortest and longest (both included).
std::string period_outside_table(const float& T, const period_table& table);

// Ends with period_outside_table's message (throws) when it is not empty.
void require_inside_table(const float& T, const period_table& table);

// The bracket of a spectral period T: a tabulated period is the lower end of
// its interval, except the longest, which is the upper end of the last one
// (the rows before the table's last two, PGA and PGV). A period that no
// interval holds ends with " ERROR: could not find per = ...".
period_bracket bracket_period(const float& T, const period_table& table);

// y on the straight line through (x1, y1) and (x2, y2) at x.
float interpolated(const float& y1, const float& y2, const float& x1, const float& x2,
                   const float& x);

// Which standard deviation is each model's total sigma:
//   AS08 SigTest (inferred Vs30) or SigTmea (measured); BA08 Sig_TM with a
//   rake, Sig_TU without; CB08 SigT (geometric mean) or SigArb (arbitrary
//   component); CY08 SigTinfer or SigTmeas.
struct sigma_kind {
    bool vs30_measured = false;        // AS08 and CY08 for measured Vs30 (default inferred)
    bool arbitrary_component = false;  // CB08 for an arbitrary horizontal component (default geometric mean)
};

// Whether a model gives values for a scenario: BA08 and CB08 were fitted to
// main shocks only, and every model but BA08 needs the style of faulting.
// A model that does not apply holds the missing mark (missing.hpp) in every
// output.
constexpr bool model_applies(const model_code& model, const bool& rake_unspecified,
                             const bool& aftershock) {
    if (model != model_code::ba08 && rake_unspecified) return false;
    if ((model == model_code::ba08 || model == model_code::cb08) && aftershock) return false;
    return true;
}

// What the four models read of one scenario at its period T.
struct model_inputs {
    float T = 0.0f;                 // s; 0 = PGA, -1 = PGV
    bool rake_unspecified = false;  // no style of faulting: only BA08 applies
    bool aftershock = false;        // BA08 and CB08 do not apply
    as08_inputs as08;               // Rx as |Rx|
    ba08_inputs ba08;
    cb08_inputs cb08;
    cy08_inputs cy08;               // Rx signed
};

// What the four models give for one scenario.
struct ground_motion {
    as08_outputs as08;
    ba08_outputs ba08;
    cb08_outputs cb08;
    cy08_outputs cy08;
};

// The four models in the order AS08, BA08, CB08, CY08 at the period T, each
// with its own period table: PGA and PGV directly, a spectral period from the
// two tabulated periods that bracket it (the median linear in ln Y against
// ln T, each standard deviation linear against ln T). A model that does not
// apply (model_applies) gets the missing mark in every output.
ground_motion evaluate_models(const model_tables& tables, const model_inputs& in);

// The message with which evaluate_models would end for a spectral period
// outside the tables (period_outside_table of the first model it evaluates:
// AS08, or BA08 for an unspecified rake), or an empty text.
std::string period_fault(const float& T, const bool& rake_unspecified);

}  // namespace kestrelshake
