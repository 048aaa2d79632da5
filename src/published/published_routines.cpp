// The routines under their published argument lists, over the struct interface.
#include "kestrelshake/published_routines.hpp"

#include <cmath>
#include <ostream>
#include <string_view>

#include "kestrelshake/error.hpp"
#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/missing.hpp"
#include "kestrelshake/models.hpp"
#include "kestrelshake/scenario.hpp"
#include "models/coefficient_files.hpp"
#include "math/float_math.hpp"
#include "text/console.hpp"
#include "text/fixed_text.hpp"

namespace kestrelshake {

namespace {

// The directory setting, trimmed in place, joined straight onto the file name.
std::string setting_joined(std::string& setting, std::string_view file_name) {
    int nchar = 0;
    trim_c(setting, nchar);
    // Only the first nchar characters enter the name, so padding behind them stays out of the
    // path. No separator is added: the setting has to end in its own slash when it names a
    // directory.
    std::string name(leading(setting, nchar));
    name += file_name;
    return name;
}

// The seven result slots of one evaluation.
struct slots {
    // The member order is a contract, because the results are assigned as positional brace lists:
    // swapping two members would still compile and silently exchange outputs. A slots object left
    // as constructed means that the model gives no value, since each member starts as
    // missing_mark.
    float Y = missing_mark, Sig1 = missing_mark, Sig2 = missing_mark, Tau1 = missing_mark,
          Tau2 = missing_mark, SigT1 = missing_mark, SigT2 = missing_mark;
};

// Runs only once a complete slots object exists, so an evaluation that throws leaves the caller's
// seven results as they were.
void put(const slots& s, float& Y, float& Sig1, float& Sig2, float& Tau1, float& Tau2,
         float& SigT1, float& SigT2) {
    Y = s.Y;
    Sig1 = s.Sig1;
    Sig2 = s.Sig2;
    Tau1 = s.Tau1;
    Tau2 = s.Tau2;
    SigT1 = s.SigT1;
    SigT2 = s.SigT2;
}

slots all_slots(const float& value) { return {value, value, value, value, value, value, value}; }

// BA08 and CB08 were fitted to main shocks only: an aftershock has no value.
bool is_aftershock(const float& AS) { return AS == 1.0f; }

// Calls the evaluator named by developer and lays its own output struct out in the seven common
// slots. The comparison is exact and case-sensitive, which is why both callers pass the name
// through upstr first. Arguments that the chosen model does not take are ignored, so callers may
// pass anything there.
slots model_slots(const model_tables& tables, const std::string& developer, const float& M,
                  const float& AS, const float& Dip, const float& W, const float& Ztor,
                  const float& U, const float& SS, const float& NS, const float& RS,
                  const float& Frv, const float& Fnm, const float& Rrup, const float& Rjb,
                  const float& Rx, const float& Fhw, const float& Vs30, const float& Zsed1p0,
                  const float& Zsed2p5_km, const float& T) {
    slots s;
    if (developer == "AS08") {
        // AS08 gets the magnitude of Rx here, so -12 and 12 give it the same distance and the side
        // of the fault reaches it only through Fhw. The CY08 branch below passes Rx with its sign.
        const as08_outputs o = as08_evaluate(
            tables.as08, {M, Rrup, Rjb, std::abs(Rx), Frv, Fnm, Fhw, AS, Ztor, Dip, W, Vs30, Zsed1p0}, T);
        // AS08 has a single Tau, so the Tau2 slot keeps missing_mark.
        s = {o.Y, o.Sigest, o.Sigmea, o.Tau, missing_mark, o.SigTest, o.SigTmea};
    } else if (developer == "BA08") {
        // Returns before the evaluator is called, with all seven slots still at missing_mark. Only
        // an AS of exactly 1 takes this exit.
        if (is_aftershock(AS)) return s;
        const ba08_outputs o = ba08_evaluate(tables.ba08, {M, Rjb, U, SS, NS, RS, Vs30}, T);
        // The _U results go to the first tau and total slots and the _M results to the second.
        // Both taus come before both totals here, unlike the argument list of ba08_model, which
        // pairs each tau with its total.
        s = {o.Y, o.Sigma, missing_mark, o.Tau_U, o.Tau_M, o.Sig_TU, o.Sig_TM};
    } else if (developer == "CB08") {
        if (is_aftershock(AS)) return s;
        const cb08_outputs o =
            cb08_evaluate(tables.cb08, {M, Rrup, Rjb, Frv, Fnm, Ztor, Dip, Vs30, Zsed2p5_km}, T);
        // CB08 has one Sigma and one Tau, but two totals: SigArb takes the first total slot and
        // SigT the second.
        s = {o.Y, o.Sigma, missing_mark, o.Tau, missing_mark, o.SigArb, o.SigT};
    } else if (developer == "CY08") {
        const cy08_outputs o = cy08_evaluate(
            tables.cy08, {M, Rrup, Rjb, Rx, Fhw, Dip, Ztor, Frv, Fnm, AS, Vs30, Zsed1p0}, T);
        // The inferred variants fill the first slot of each pair and the measured ones the second;
        // the single Tau serves both.
        s = {o.Y, o.SigInfer, o.SigMeas, o.Tau, missing_mark, o.SigTinfer, o.SigTmeas};
    } else {
        throw fatal_error(" ERROR: developer = " + developer + "; not valid; QUITTING!!!");
    }
    return s;
}

// Interpolates ln Y against ln T and returns to Y with exp. Where the interpolated log is the mean
// of the two end logs, ends of 0.1 and 0.4 give 0.2, their geometric mean, and not 0.25.
float interpolated_median(const float& Yb, const float& Ye, const period_bracket& p,
                          const float& lnT) {
    // One missing end makes the result missing. Without this test the marker would enter the
    // logarithm as if it were a ground motion.
    if (Yb == missing_mark || Ye == missing_mark) return missing_mark;
    return math::exp(interpolated(math::log(Yb), math::log(Ye), p.lnTb, p.lnTe, lnT));
}

// Only Y is interpolated through its logarithm. The sigma and tau slots are interpolated as they
// stand, though still against ln T.
slots interpolated_slots(const slots& b, const slots& e, const period_bracket& p, const float& lnT) {
    const auto at = [&](const float& yb, const float& ye) {
        return interpolated(yb, ye, p.lnTb, p.lnTe, lnT);
    };
    return {interpolated_median(b.Y, e.Y, p, lnT), at(b.Sig1, e.Sig1), at(b.Sig2, e.Sig2),
            at(b.Tau1, e.Tau1), at(b.Tau2, e.Tau2), at(b.SigT1, e.SigT1), at(b.SigT2, e.SigT2)};
}

// Shortest positive period; left as the caller had it when the table has none.
void find_permin(const float* per_gmpe, const int& nper_gmpe, int& indx_permin) {
    float permin = 9999.9f;
    for (int i = 0; i < nper_gmpe; ++i) {
        // The test for a positive period keeps the PGA and PGV codes, 0 and -1, from winning as
        // the smallest values. The strict comparison keeps the first row when a period occurs
        // twice.
        if (per_gmpe[i] < permin && per_gmpe[i] > 0.0f) {
            permin = per_gmpe[i];
            // Indices count from one: periods of -1, 0, 0.01 and 10 give 3 here.
            indx_permin = i + 1;
        }
    }
}

// Longest period.
void find_permax(const float* per_gmpe, const int& nper_gmpe, int& indx_permax) {
    // Starting from -1 means that a PGV row never wins, so a table with nothing above -1 leaves
    // the index as the caller had it. A PGA row at 0 wins only until a positive period is met.
    float permax = -1.0f;
    for (int i = 0; i < nper_gmpe; ++i) {
        if (per_gmpe[i] > permax) {
            permax = per_gmpe[i];
            indx_permax = i + 1;
        }
    }
}

// First row holding the period code (0 for PGA, -1 for PGV), 0 when none does.
int first_row_of(const float* per_gmpe, const int& nper_gmpe, const float& code) {
    // Exact float comparison is sound here because the codes 0 and -1 are represented exactly.
    // Rows count from one, so 0 is free to mean that none was found.
    for (int i = 0; i < nper_gmpe; ++i) {
        if (per_gmpe[i] == code) return i + 1;
    }
    return 0;
}

}  // namespace

void as08_model_setup(model_tables& tables, std::string& path_nga_gmpe_coeff_files) {
    // The old table is dropped before the read, so a read that throws leaves an empty AS08 table
    // and not the earlier coefficients. The path setting is trimmed in the caller's string as a
    // side effect.
    tables.as08 = as08_table();
    tables.as08 = read_as08_table(setting_joined(path_nga_gmpe_coeff_files, as08_file_name));
}

// Replaces only the BA08 table, in the same order of reset and then read, so the other three
// models keep their coefficients.
void ba08_model_setup(model_tables& tables, std::string& path_nga_gmpe_coeff_files) {
    tables.ba08 = ba08_table();
    tables.ba08 = read_ba08_table(setting_joined(path_nga_gmpe_coeff_files, ba08_file_name));
}

// A failed read leaves CB08 emptied while the rest of the set is unchanged.
void cb08_model_setup(model_tables& tables, std::string& path_nga_gmpe_coeff_files) {
    tables.cb08 = cb08_table();
    tables.cb08 = read_cb08_table(setting_joined(path_nga_gmpe_coeff_files, cb08_file_name));
}

// As with the other three, the reset comes first, so CY08 never keeps old coefficients after a
// failed read.
void cy08_model_setup(model_tables& tables, std::string& path_nga_gmpe_coeff_files) {
    tables.cy08 = cy08_table();
    tables.cy08 = read_cy08_table(setting_joined(path_nga_gmpe_coeff_files, cy08_file_name));
}

// Evaluates at Per directly, with no bracketing or interpolation between table rows. Rx is handed
// on with its sign, unlike the AS08 branch of model_slots, so a caller comparing the two routes
// must allow for a negative Rx.
void as08_model(const model_tables& tables, const float& Mw, const float& Rrup, const float& Rjb,
                const float& Rx, const float& Frv, const float& Fnm, const float& Fhw,
                const float& Fas, const float& Ztor, const float& Dip, const float& W,
                const float& Vs30, const float& Z10, const float& Per, float& Y, float& Sigest,
                float& Sigmea, float& Tau, float& SigTest, float& SigTmea) {
    const as08_outputs o =
        as08_evaluate(tables.as08, {Mw, Rrup, Rjb, Rx, Frv, Fnm, Fhw, Fas, Ztor, Dip, W, Vs30, Z10}, Per);
    Y = o.Y, Sigest = o.Sigest, Sigmea = o.Sigmea, Tau = o.Tau, SigTest = o.SigTest, SigTmea = o.SigTmea;
}

// This argument list has no aftershock flag, so the exit that model_slots makes for aftershocks
// does not exist here; the caller has to decide whether a BA08 value is meaningful.
void ba08_model(const model_tables& tables, const float& Mw, const float& Rjb, const float& U,
                const float& SS, const float& NS, const float& RS, const float& Vs30,
                const float& Per, float& Y, float& Sigma, float& Tau_U, float& Sig_TU,
                float& Tau_M, float& Sig_TM) {
    const ba08_outputs o = ba08_evaluate(tables.ba08, {Mw, Rjb, U, SS, NS, RS, Vs30}, Per);
    // Copied by name because the arguments alternate tau and total. They are all float references,
    // so a wrong order would compile.
    Y = o.Y, Sigma = o.Sigma, Tau_U = o.Tau_U, Sig_TU = o.Sig_TU, Tau_M = o.Tau_M, Sig_TM = o.Sig_TM;
}

// Like ba08_model, it receives no aftershock flag and so evaluates every record it is given. Z25
// goes where model_slots passes Zsed2p5_km, so both must be in the same unit.
void cb08_model(const model_tables& tables, const float& Mw, const float& Rrup, const float& Rjb,
                const float& Frv, const float& Fnm, const float& Ztor, const float& Dip,
                const float& Vs30, const float& Z25, const float& Per, float& Y, float& Sigma,
                float& Tau, float& SigArb, float& SigT) {
    const cb08_outputs o =
        cb08_evaluate(tables.cb08, {Mw, Rrup, Rjb, Frv, Fnm, Ztor, Dip, Vs30, Z25}, Per);
    Y = o.Y, Sigma = o.Sigma, Tau = o.Tau, SigArb = o.SigArb, SigT = o.SigT;
}

// The outputs run Tau, the inferred pair, then the measured pair, which differs from the slot
// order used by get_nga08_gm. Callers moving between the two must reorder their arguments.
void cy08_model(const model_tables& tables, const float& Mw, const float& Rrup, const float& Rjb,
                const float& Rx, const float& Fhw, const float& Dip, const float& Ztor,
                const float& Frv, const float& Fnm, const float& AS, const float& Vs30,
                const float& Z10, const float& Per, float& Y, float& Tau, float& SigInfer,
                float& SigTinfer, float& SigMeas, float& SigTmeas) {
    const cy08_outputs o =
        cy08_evaluate(tables.cy08, {Mw, Rrup, Rjb, Rx, Fhw, Dip, Ztor, Frv, Fnm, AS, Vs30, Z10}, Per);
    Y = o.Y, Tau = o.Tau, SigInfer = o.SigInfer, SigTinfer = o.SigTinfer, SigMeas = o.SigMeas,
    SigTmeas = o.SigTmeas;
}

// Loads the four tables first and then locates the special rows of each period array. There is no
// rollback: when a step throws, tables already replaced stay replaced and the indices of later
// models are not set.
void model_setup(model_tables& tables, std::string& path_nga_gmpe_coeff_files,
                 const float* per_as_in, const int& nper_as_in, int& indx_permin_as,
                 int& indx_permax_as, int& indx_pgv_as, int& indx_pga_as,
                 const float* per_ba_in, const int& nper_ba_in, int& indx_permin_ba,
                 int& indx_permax_ba, int& indx_pgv_ba, int& indx_pga_ba,
                 const float* per_cb_in, const int& nper_cb_in, int& indx_permin_cb,
                 int& indx_permax_cb, int& indx_pgv_cb, int& indx_pga_cb,
                 const float* per_cy_in, const int& nper_cy_in, int& indx_permin_cy,
                 int& indx_permax_cy, int& indx_pgv_cy, int& indx_pga_cy) {
    as08_model_setup(tables, path_nga_gmpe_coeff_files);
    ba08_model_setup(tables, path_nga_gmpe_coeff_files);
    cb08_model_setup(tables, path_nga_gmpe_coeff_files);
    cy08_model_setup(tables, path_nga_gmpe_coeff_files);
    // The indices describe the period arrays passed by the caller, not the tables just loaded, so
    // those arrays must be filled before the call.
    get_indices(per_as_in, nper_as_in, indx_permin_as, indx_permax_as, indx_pgv_as, indx_pga_as);
    get_indices(per_ba_in, nper_ba_in, indx_permin_ba, indx_permax_ba, indx_pgv_ba, indx_pga_ba);
    get_indices(per_cb_in, nper_cb_in, indx_permin_cb, indx_permax_cb, indx_pgv_cb, indx_pga_cb);
    get_indices(per_cy_in, nper_cy_in, indx_permin_cy, indx_permax_cy, indx_pgv_cy, indx_pga_cy);
}

// Finds the four special rows of one period array, counted from one. Periods of -1, 0, 0.01 and 10
// give permin 3, permax 4, pgv 1 and pga 2.
void get_indices(const float* per_gmpe, const int& nper_gmpe, int& indx_permin, int& indx_permax,
                 int& indx_pgv, int& indx_pga) {
    find_permin(per_gmpe, nper_gmpe, indx_permin);
    find_permax(per_gmpe, nper_gmpe, indx_permax);
    // A table has to hold both a PGV and a PGA row. On failure the index concerned has already
    // been set to 0, and permin and permax have been written too.
    indx_pgv = first_row_of(per_gmpe, nper_gmpe, -1.0f);
    if (indx_pgv == 0) throw fatal_error(" ERROR; coefficients for pgv not found; QUIT");
    indx_pga = first_row_of(per_gmpe, nper_gmpe, 0.0f);
    if (indx_pga == 0) throw fatal_error(" ERROR; coefficients for pga not found; QUIT");
}

// Sorts a period into a code or a true spectral period: 0 and -1 give "PGVorPGA", 0.2 gives "PSA".
// The text is laid over a blank field of fixed length, so a reader should test its beginning, as
// get_nga08_gm does, and not compare the whole string.
void get_y_type(const float& per, std::string& y_type) {
    y_type = blank_text(len_y_type);
    set_text(y_type, per <= 0.0f ? "PGVorPGA" : "PSA");
}

void trap_per_outside_range(const float& per, const float* per_gmpe, const int& nper_gmpe,
                            const int& indx_permin, const int& indx_permax) {
    // The indices are the one-based rows that get_indices finds, and they must belong to this same
    // array.
    require_inside_table(per, {per_gmpe, nper_gmpe, indx_permin, indx_permax});
}

void get_period_interval(const float& per, const float* per_gmpe, const int& nper_gmpe,
                         float& per1, float& per2) {
    // The zeros fill the places of the shortest and longest row, which this argument list does not
    // receive. No range check is made here, whereas get_nga08_gm calls require_inside_table before
    // it brackets a period.
    const period_bracket b = bracket_period(per, {per_gmpe, nper_gmpe, 0, 0});
    per1 = b.Tb;
    per2 = b.Te;
}

// Takes no logarithms itself: a caller who wants the scheme of get_nga08_gm must pass ln T values
// for x and, for the median, ln Y values for y, then apply exp to the result.
void interpolate(const float& y1, const float& y2, const float& x1, const float& x2,
                 const float& x, float& y) {
    y = interpolated(y1, y2, x1, x2, x);
}

// Hands T straight to the chosen model, with no period table, range check or interpolation. There
// is no ynull either, so a BA08 or CB08 aftershock comes back as missing_mark. The developer
// string is changed in place by upstr.
void evaluate_nga08_gmpes(const model_tables& tables, std::string& developer, const float& M,
                          const float& AS, const float& Dip, const float& W, const float& Ztor,
                          const float& U, const float& SS, const float& NS, const float& RS,
                          const float& Frv, const float& Fnm, const float& Rrup, const float& Rjb,
                          const float& Rx, const float& Fhw, const float& Vs30,
                          const float& Zsed1p0, const float& Zsed2p5_km, const float& T, float& Y,
                          float& Sig1, float& Sig2, float& Tau1, float& Tau2, float& SigT1,
                          float& SigT2) {
    upstr(developer);
    put(model_slots(tables, developer, M, AS, Dip, W, Ztor, U, SS, NS, RS, Frv, Fnm, Rrup, Rjb, Rx,
                    Fhw, Vs30, Zsed1p0, Zsed2p5_km, T),
        Y, Sig1, Sig2, Tau1, Tau2, SigT1, SigT2);
}

// Takes one of three routes: ynull in all results when the rake is unusable, a single evaluation
// for PGA or PGV, or two evaluations at the neighbouring table periods with interpolation between
// them. An aftershock under BA08 or CB08 still yields missing_mark and not ynull.
void get_nga08_gm(const model_tables& tables, std::string& developer, const float* per,
                  const int& nper, const int& indx_permin, const int& indx_permax, const float& M,
                  const float& AS, const float& Dip, const float& W, const float& Ztor,
                  const float& U, const float& SS, const float& NS, const float& RS,
                  const float& Frv, const float& Fnm, const float& Rrup, const float& Rjb,
                  const float& Rx, const float& Fhw, const float& Vs30, const float& Zsed1p0,
                  const float& Zsed2p5_km, const float& T, float& Y, float& Sig1, float& Sig2,
                  float& Tau1, float& Tau2, float& SigT1, float& SigT2, const float& ynull,
                  const bool& absrake_gt_180) {
    upstr(developer);
    // Only BA08 does without the style of faulting.
    if (developer != "BA08" && absrake_gt_180) {
        // This exit precedes the period check, so a T outside the table raises no error here.
        put(all_slots(ynull), Y, Sig1, Sig2, Tau1, Tau2, SigT1, SigT2);
        return;
    }
    // Fixes everything but the period, so both ends of a bracket are evaluated for the same
    // scenario.
    const auto at = [&](const float& period) {
        return model_slots(tables, developer, M, AS, Dip, W, Ztor, U, SS, NS, RS, Frv, Fnm, Rrup,
                           Rjb, Rx, Fhw, Vs30, Zsed1p0, Zsed2p5_km, period);
    };
    std::string y_type;
    get_y_type(T, y_type);
    // Zero and negative T are codes and not periods, so they must leave before the logarithm of T
    // is taken below.
    if (y_type.starts_with("PGVorPGA")) {
        put(at(T), Y, Sig1, Sig2, Tau1, Tau2, SigT1, SigT2);
        return;
    }
    const period_table table{per, nper, indx_permin, indx_permax};
    // The range check has to come before the bracketing, which needs a table period on either side
    // of T.
    require_inside_table(T, table);
    const period_bracket b = bracket_period(T, table);
    // With T = 0.12 bracketed by 0.1 and 0.15, the model runs once at each of these two periods
    // and never at 0.12 itself.
    const slots sb = at(b.Tb);
    const slots se = at(b.Te);
    put(interpolated_slots(sb, se, b, math::log(T)), Y, Sig1, Sig2, Tau1, Tau2, SigT1, SigT2);
}

// Runs the four models one after another for the same record, each with its own period array,
// flags and outputs. A throw from one model stops the rest: results already written stay, and
// those of later models are untouched.
void get_gm_for_as08_ba08_cb08_cy08(
    const model_tables& tables,
    const float& M, const float& AS, const float& Dip, const float& W, const float& Ztor,
    const float& Vs30, const float& Rrup, const float& Rjb, const float& Rx, const float& Fhw,
    const float& T,
    const float* per_as_in, const int& nper_as_in, const int& indx_permin_as, const int& indx_permax_as,
    const float* per_ba_in, const int& nper_ba_in, const int& indx_permin_ba, const int& indx_permax_ba,
    const float* per_cb_in, const int& nper_cb_in, const int& indx_permin_cb, const int& indx_permax_cb,
    const float* per_cy_in, const int& nper_cy_in, const int& indx_permin_cy, const int& indx_permax_cy,
    const float& Zsed1p0_AS08, const float& Zsed1p0_CY08, const float& Zsed2p5_km,
    const float& Frv_AS08, const float& Fnm_AS08, const float& U, const float& SS,
    const float& NS, const float& RS, const float& Frv_cb08, const float& Fnm_cb08,
    const float& Frv_cy08, const float& Fnm_cy08,
    float& Y_AS08, float& Sigest_as08, float& Sigmea_as08, float& Tau_as08, float& SigTest_as08,
    float& SigTmea_as08,
    float& Y_BA08, float& Sigma_ba08, float& Tau_U_ba08, float& Tau_M_ba08, float& Sig_TU_ba08,
    float& Sig_TM_ba08,
    float& Y_CB08, float& Sigma_cb08, float& Tau_cb08, float& SigmaArb_cb08, float& SigT_cb08,
    float& Y_CY08, float& SigInfer_cy08, float& SigMeas_cy08, float& Tau_cy08,
    float& SigTinfer_cy08, float& SigTmeas_cy08,
    const float& ynull, const bool& absrake_gt_180) {
    // Slots a model has no output for; never read.
    float discarded_Sig2 = 0.0f;
    float discarded_Tau2 = 0.0f;

    // Has to be a modifiable string, because get_nga08_gm passes it through upstr.
    std::string developer = "AS08";
    get_nga08_gm(tables, developer, per_as_in, nper_as_in, indx_permin_as, indx_permax_as, M,
                 AS, Dip, W, Ztor, U, SS, NS, RS, Frv_AS08, Fnm_AS08, Rrup, Rjb, Rx, Fhw, Vs30,
                 Zsed1p0_AS08, Zsed2p5_km, T, Y_AS08, Sigest_as08, Sigmea_as08, Tau_as08,
                 discarded_Tau2, SigTest_as08, SigTmea_as08, ynull, absrake_gt_180);

    developer = "BA08";
    // The Frv, Fnm and Zsed1p0 arguments are only placeholders in this call: the BA08 branch works
    // from U, SS, NS and RS. It is also the one model still evaluated when absrake_gt_180 is true.
    get_nga08_gm(tables, developer, per_ba_in, nper_ba_in, indx_permin_ba, indx_permax_ba, M,
                 AS, Dip, W, Ztor, U, SS, NS, RS, Frv_AS08, Fnm_AS08, Rrup, Rjb, Rx, Fhw, Vs30,
                 Zsed1p0_AS08, Zsed2p5_km, T, Y_BA08, Sigma_ba08, discarded_Sig2, Tau_U_ba08,
                 Tau_M_ba08, Sig_TU_ba08, Sig_TM_ba08, ynull, absrake_gt_180);

    developer = "CB08";
    // CB08 reads Zsed2p5_km for the basin depth, so the Zsed1p0 value passed here has no effect.
    get_nga08_gm(tables, developer, per_cb_in, nper_cb_in, indx_permin_cb, indx_permax_cb, M,
                 AS, Dip, W, Ztor, U, SS, NS, RS, Frv_cb08, Fnm_cb08, Rrup, Rjb, Rx, Fhw, Vs30,
                 Zsed1p0_AS08, Zsed2p5_km, T, Y_CB08, Sigma_cb08, discarded_Sig2, Tau_cb08,
                 discarded_Tau2, SigmaArb_cb08, SigT_cb08, ynull, absrake_gt_180);

    developer = "CY08";
    // CY08 needs its own Zsed1p0 value; the AS08 one must not be reused here.
    get_nga08_gm(tables, developer, per_cy_in, nper_cy_in, indx_permin_cy, indx_permax_cy, M,
                 AS, Dip, W, Ztor, U, SS, NS, RS, Frv_cy08, Fnm_cy08, Rrup, Rjb, Rx, Fhw, Vs30,
                 Zsed1p0_CY08, Zsed2p5_km, T, Y_CY08, SigInfer_cy08, SigMeas_cy08, Tau_cy08,
                 discarded_Tau2, SigTinfer_cy08, SigTmeas_cy08, ynull, absrake_gt_180);
}

void rjb2rrup(std::string& fault_type, const float& m, const float& rjb, float& rrup,
              std::string& path_rjb2rrup_coeff_files) {
    int nc_path_rjb2rrup_coeff_files = 0;
    trim_c(path_rjb2rrup_coeff_files, nc_path_rjb2rrup_coeff_files);
    // The cache lives for this call alone, so nothing is carried from one call to the next. Code
    // that converts many records can keep one cache and call the overload that takes it.
    rjb2rrup_cache once;
    rjb2rrup(fault_type, m, rjb, rrup, path_rjb2rrup_coeff_files, once);
}

// Wraps derive_scenario in the long argument list: the inputs are gathered into a record, the
// scenario is derived, and its fields are copied out. Az_in is both read and overwritten.
void assign_parameters(const float& M, const float& Fhw_in, float& Az_in, const float& Rjb,
                       const float& Rrup_in, const float& Zhyp_in, const float& rake,
                       const float& Dip_in, const float& W_in, const float& Ztor_in,
                       const float& Vs30, const float& Zsed1p0_in, const float& Zsed2p5_in,
                       float& zhyp, float& w, float& dip, float& ztor, float& az,
                       std::string& path_rjb2rrup_coeff_files, float& Fhw, float& Rx,
                       float& Rrup_calc, float& Rrup_scherbaum, float& Rrup,
                       float& Zsed1p0_AS08, float& Zsed1p0_CY08, float& Zsed2p5_km,
                       float& Fnm_as08, float& Frv_as08, float& U, float& SS, float& NS,
                       float& RS, float& Fnm_cb08, float& Frv_cb08, float& Fnm_cy08,
                       float& Frv_cy08, const float& ynull) {
    int nc_path_rjb2rrup_coeff_files = 0;
    trim_c(path_rjb2rrup_coeff_files, nc_path_rjb2rrup_coeff_files);
    record_inputs in;
    // Every input is copied before any output is written, so writing Az_in back later cannot
    // disturb the derivation.
    in.M = M, in.Fhw_in = Fhw_in, in.Az_in = Az_in, in.Rjb = Rjb, in.Rrup_in = Rrup_in;
    in.Zhyp_in = Zhyp_in, in.rake = rake, in.Dip_in = Dip_in, in.W_in = W_in, in.Ztor_in = Ztor_in;
    in.Vs30 = Vs30, in.Zsed1p0_in = Zsed1p0_in, in.Zsed2p5_in = Zsed2p5_in;
    const auto note = [] { console() << azimuth_reset_note << "\n"; };
    rjb2rrup_cache once;
    derived_scenario d;
    try {
        d = derive_scenario(in, path_rjb2rrup_coeff_files, once);
    } catch (...) {
        // When derive_scenario throws, d was never assigned and its azimuth_reset says nothing.
        // The test is therefore made on Az_in, which still holds the caller's value, so the note
        // appears on failure as well; the exception then goes on unchanged.
        if (azimuth_is_reset(Az_in)) note();
        throw;
    }
    if (d.azimuth_reset) note();
    // An unspecified rake turns the AS08, CB08 and CY08 flags into ynull. U, SS, NS and RS below
    // are copied unfiltered, because BA08 can be evaluated without a style of faulting.
    const auto flag = [&](const float& value) { return d.rake_unspecified ? ynull : value; };
    Az_in = d.Az_in, zhyp = d.Zhyp, w = d.W, dip = d.Dip, ztor = d.Ztor, az = d.Az_use;
    Fhw = d.Fhw, Rx = d.Rx, Rrup_calc = d.Rrup_calc, Rrup_scherbaum = d.Rrup_scherbaum, Rrup = d.Rrup;
    Zsed1p0_AS08 = d.Zsed1p0_AS08, Zsed1p0_CY08 = d.Zsed1p0_CY08, Zsed2p5_km = d.Zsed2p5_km;
    Fnm_as08 = flag(d.Fnm_as08), Frv_as08 = flag(d.Frv_as08);
    U = d.U, SS = d.SS, NS = d.NS, RS = d.RS;
    Fnm_cb08 = flag(d.Fnm_cb08), Frv_cb08 = flag(d.Frv_cb08);
    Fnm_cy08 = flag(d.Fnm_cy08), Frv_cy08 = flag(d.Frv_cy08);
}

}  // namespace kestrelshake
