// Evaluation of the four models for one scenario: one model at one tabulated
// period, one model at any period (interpolating between the two tabulated
// periods that bracket it), and the four models in turn.
#include <cmath>
#include <string>

#include "kestrelshake/error.hpp"
#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/missing.hpp"
#include "kestrelshake/models.hpp"
#include "math/float_math.hpp"
#include "text/fixed_text.hpp"

namespace kestrelshake {

namespace {

// The seven result slots of one evaluation: median and standard deviations of ln(Y).
struct gm_slots {
    float Y = 0.0f;
    float Sig1 = 0.0f;
    float Sig2 = 0.0f;
    float Tau1 = 0.0f;
    float Tau2 = 0.0f;
    float SigT1 = 0.0f;
    float SigT2 = 0.0f;
};

void set_all_slots(const float& value, float& Y, float& Sig1, float& Sig2, float& Tau1,
                   float& Tau2, float& SigT1, float& SigT2) {
    Y = value;
    Sig1 = value;
    Sig2 = value;
    Tau1 = value;
    Tau2 = value;
    SigT1 = value;
    SigT2 = value;
}

// BA08 and CB08 were fitted to main shocks only: an aftershock has no value.
bool is_aftershock(const float& AS) { return AS == 1.0f; }

// PGA (T = 0) and PGV (T = -1): the type "PGVorPGA" of get_y_type, without its text.
bool is_peak_motion(const float& T) { return T <= 0.0f; }

// Median between two tabulated periods, linear in ln(Y) against ln(T); a
// median missing at the bracketing periods stays missing.
void interpolate_median(const float& Yb, const float& Ye, const float& lnTb, const float& lnTe,
                        const float& lnT, float& Y) {
    if (Yb == missing_mark || Ye == missing_mark) {
        Y = missing_mark;
        return;
    }
    const float lnYb = math::log(Yb);
    const float lnYe = math::log(Ye);
    float alogy = 0.0f;
    interpolate(lnYb, lnYe, lnTb, lnTe, lnT, alogy);
    Y = math::exp(alogy);
}

// Slots at a spectral period from the slots at its bracketing periods Tb and Te:
// standard deviations linear in the value against ln(T).
void interpolate_slots(const gm_slots& b, const gm_slots& e, const float& Tb, const float& Te,
                       const float& T, float& Y, float& Sig1, float& Sig2, float& Tau1,
                       float& Tau2, float& SigT1, float& SigT2) {
    const float lnTb = math::log(Tb);
    const float lnTe = math::log(Te);
    // At a tabulated period (the lower end of its interval) ln T is ln Tb.
    const float lnT = T == Tb ? lnTb : math::log(T);
    interpolate_median(b.Y, e.Y, lnTb, lnTe, lnT, Y);
    interpolate(b.Sig1, e.Sig1, lnTb, lnTe, lnT, Sig1);
    interpolate(b.Sig2, e.Sig2, lnTb, lnTe, lnT, Sig2);
    interpolate(b.Tau1, e.Tau1, lnTb, lnTe, lnT, Tau1);
    interpolate(b.Tau2, e.Tau2, lnTb, lnTe, lnT, Tau2);
    interpolate(b.SigT1, e.SigT1, lnTb, lnTe, lnT, SigT1);
    interpolate(b.SigT2, e.SigT2, lnTb, lnTe, lnT, SigT2);
}

}  // namespace

void interpolate(const float& y1, const float& y2, const float& x1, const float& x2,
                 const float& x, float& y) {
    const float slope = (y2 - y1) / (x2 - x1);
    y = slope * (x - x1) + y1;
}

void evaluate_nga08_gmpes(const model_tables& tables, std::string& developer, const float& M,
                          const float& AS, const float& Dip, const float& W, const float& Ztor,
                          const float& U, const float& SS, const float& NS, const float& RS,
                          const float& Frv, const float& Fnm, const float& Rrup, const float& Rjb,
                          const float& Rx, const float& Fhw, const float& Vs30,
                          const float& Zsed1p0, const float& Zsed2p5_km, const float& T, float& Y,
                          float& Sig1, float& Sig2, float& Tau1, float& Tau2, float& SigT1,
                          float& SigT2) {
    upstr(developer);
    if (developer == "AS08") {
        // AS08 takes the distance from the top edge without its side.
        const float Rx_abs = std::abs(Rx);
        as08_evaluate(tables.as08, M, Rrup, Rjb, Rx_abs, Frv, Fnm, Fhw, AS, Ztor, Dip, W, Vs30,
                      Zsed1p0, T, Y, Sig1, Sig2, Tau1, SigT1, SigT2);
        Tau2 = missing_mark;
    } else if (developer == "BA08") {
        if (is_aftershock(AS)) {
            set_all_slots(missing_mark, Y, Sig1, Sig2, Tau1, Tau2, SigT1, SigT2);
            return;
        }
        ba08_evaluate(tables.ba08, M, Rjb, U, SS, NS, RS, Vs30, T, Y, Sig1, Tau1, SigT1, Tau2,
                      SigT2);
        Sig2 = missing_mark;
    } else if (developer == "CB08") {
        if (is_aftershock(AS)) {
            set_all_slots(missing_mark, Y, Sig1, Sig2, Tau1, Tau2, SigT1, SigT2);
            return;
        }
        cb08_evaluate(tables.cb08, M, Rrup, Rjb, Frv, Fnm, Ztor, Dip, Vs30, Zsed2p5_km, T, Y,
                      Sig1, Tau1, SigT1, SigT2);
        Sig2 = missing_mark;
        Tau2 = missing_mark;
    } else if (developer == "CY08") {
        cy08_evaluate(tables.cy08, M, Rrup, Rjb, Rx, Fhw, Dip, Ztor, Frv, Fnm, AS, Vs30, Zsed1p0,
                      T, Y, Tau1, Sig1, SigT1, Sig2, SigT2);
        Tau2 = missing_mark;
    } else {
        throw fatal_error(" ERROR: developer = " + developer + "; not valid; QUITTING!!!");
    }
}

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
        set_all_slots(ynull, Y, Sig1, Sig2, Tau1, Tau2, SigT1, SigT2);
        return;
    }
    if (is_peak_motion(T)) {
        evaluate_nga08_gmpes(tables, developer, M, AS, Dip, W, Ztor, U, SS, NS, RS, Frv, Fnm,
                             Rrup, Rjb, Rx, Fhw, Vs30, Zsed1p0, Zsed2p5_km, T, Y, Sig1, Sig2,
                             Tau1, Tau2, SigT1, SigT2);
        return;
    }
    trap_per_outside_range(T, per, nper, indx_permin, indx_permax);
    float Tb = 0.0f;
    float Te = 0.0f;
    get_period_interval(T, per, nper, Tb, Te);
    gm_slots b;
    gm_slots e;
    evaluate_nga08_gmpes(tables, developer, M, AS, Dip, W, Ztor, U, SS, NS, RS, Frv, Fnm, Rrup,
                         Rjb, Rx, Fhw, Vs30, Zsed1p0, Zsed2p5_km, Tb, b.Y, b.Sig1, b.Sig2, b.Tau1,
                         b.Tau2, b.SigT1, b.SigT2);
    evaluate_nga08_gmpes(tables, developer, M, AS, Dip, W, Ztor, U, SS, NS, RS, Frv, Fnm, Rrup,
                         Rjb, Rx, Fhw, Vs30, Zsed1p0, Zsed2p5_km, Te, e.Y, e.Sig1, e.Sig2, e.Tau1,
                         e.Tau2, e.SigT1, e.SigT2);
    interpolate_slots(b, e, Tb, Te, T, Y, Sig1, Sig2, Tau1, Tau2, SigT1, SigT2);
}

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

    std::string developer = "AS08";
    get_nga08_gm(tables, developer, per_as_in, nper_as_in, indx_permin_as, indx_permax_as, M,
                 AS, Dip, W, Ztor, U, SS, NS, RS, Frv_AS08, Fnm_AS08, Rrup, Rjb, Rx, Fhw, Vs30,
                 Zsed1p0_AS08, Zsed2p5_km, T, Y_AS08, Sigest_as08, Sigmea_as08, Tau_as08,
                 discarded_Tau2, SigTest_as08, SigTmea_as08, ynull, absrake_gt_180);

    developer = "BA08";
    get_nga08_gm(tables, developer, per_ba_in, nper_ba_in, indx_permin_ba, indx_permax_ba, M,
                 AS, Dip, W, Ztor, U, SS, NS, RS, Frv_AS08, Fnm_AS08, Rrup, Rjb, Rx, Fhw, Vs30,
                 Zsed1p0_AS08, Zsed2p5_km, T, Y_BA08, Sigma_ba08, discarded_Sig2, Tau_U_ba08,
                 Tau_M_ba08, Sig_TU_ba08, Sig_TM_ba08, ynull, absrake_gt_180);

    developer = "CB08";
    get_nga08_gm(tables, developer, per_cb_in, nper_cb_in, indx_permin_cb, indx_permax_cb, M,
                 AS, Dip, W, Ztor, U, SS, NS, RS, Frv_cb08, Fnm_cb08, Rrup, Rjb, Rx, Fhw, Vs30,
                 Zsed1p0_AS08, Zsed2p5_km, T, Y_CB08, Sigma_cb08, discarded_Sig2, Tau_cb08,
                 discarded_Tau2, SigmaArb_cb08, SigT_cb08, ynull, absrake_gt_180);

    developer = "CY08";
    get_nga08_gm(tables, developer, per_cy_in, nper_cy_in, indx_permin_cy, indx_permax_cy, M,
                 AS, Dip, W, Ztor, U, SS, NS, RS, Frv_cy08, Fnm_cy08, Rrup, Rjb, Rx, Fhw, Vs30,
                 Zsed1p0_CY08, Zsed2p5_km, T, Y_CY08, SigInfer_cy08, SigMeas_cy08, Tau_cy08,
                 discarded_Tau2, SigTinfer_cy08, SigTmeas_cy08, ynull, absrake_gt_180);
}

// The routines under their published argument lists: the default set of tables.

void evaluate_nga08_gmpes(std::string& developer, const float& M, const float& AS,
                          const float& Dip, const float& W, const float& Ztor, const float& U,
                          const float& SS, const float& NS, const float& RS, const float& Frv,
                          const float& Fnm, const float& Rrup, const float& Rjb, const float& Rx,
                          const float& Fhw, const float& Vs30, const float& Zsed1p0,
                          const float& Zsed2p5_km, const float& T, float& Y, float& Sig1,
                          float& Sig2, float& Tau1, float& Tau2, float& SigT1, float& SigT2) {
    evaluate_nga08_gmpes(default_model_tables(), developer, M, AS, Dip, W, Ztor, U, SS, NS, RS,
                         Frv, Fnm, Rrup, Rjb, Rx, Fhw, Vs30, Zsed1p0, Zsed2p5_km, T, Y, Sig1, Sig2,
                         Tau1, Tau2, SigT1, SigT2);
}

void get_nga08_gm(std::string& developer, const float* per, const int& nper,
                  const int& indx_permin, const int& indx_permax, const float& M, const float& AS,
                  const float& Dip, const float& W, const float& Ztor, const float& U,
                  const float& SS, const float& NS, const float& RS, const float& Frv,
                  const float& Fnm, const float& Rrup, const float& Rjb, const float& Rx,
                  const float& Fhw, const float& Vs30, const float& Zsed1p0,
                  const float& Zsed2p5_km, const float& T, float& Y, float& Sig1, float& Sig2,
                  float& Tau1, float& Tau2, float& SigT1, float& SigT2, const float& ynull,
                  const bool& absrake_gt_180) {
    get_nga08_gm(default_model_tables(), developer, per, nper, indx_permin, indx_permax, M, AS,
                 Dip, W, Ztor, U, SS, NS, RS, Frv, Fnm, Rrup, Rjb, Rx, Fhw, Vs30, Zsed1p0,
                 Zsed2p5_km, T, Y, Sig1, Sig2, Tau1, Tau2, SigT1, SigT2, ynull, absrake_gt_180);
}

void get_gm_for_as08_ba08_cb08_cy08(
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
    get_gm_for_as08_ba08_cb08_cy08(
        default_model_tables(), M, AS, Dip, W, Ztor, Vs30, Rrup, Rjb, Rx, Fhw, T,
        per_as_in, nper_as_in, indx_permin_as, indx_permax_as,
        per_ba_in, nper_ba_in, indx_permin_ba, indx_permax_ba,
        per_cb_in, nper_cb_in, indx_permin_cb, indx_permax_cb,
        per_cy_in, nper_cy_in, indx_permin_cy, indx_permax_cy,
        Zsed1p0_AS08, Zsed1p0_CY08, Zsed2p5_km, Frv_AS08, Fnm_AS08, U, SS, NS, RS,
        Frv_cb08, Fnm_cb08, Frv_cy08, Fnm_cy08,
        Y_AS08, Sigest_as08, Sigmea_as08, Tau_as08, SigTest_as08, SigTmea_as08,
        Y_BA08, Sigma_ba08, Tau_U_ba08, Tau_M_ba08, Sig_TU_ba08, Sig_TM_ba08,
        Y_CB08, Sigma_cb08, Tau_cb08, SigmaArb_cb08, SigT_cb08,
        Y_CY08, SigInfer_cy08, SigMeas_cy08, Tau_cy08, SigTinfer_cy08, SigTmeas_cy08,
        ynull, absrake_gt_180);
}

}  // namespace kestrelshake
