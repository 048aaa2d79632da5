// Evaluation of the four models at any period: the fixed period tables, model
// set-up, classification and bracketing of a period, and interpolation between
// the two tabulated periods that bracket it (log median against log period,
// standard deviation against log period).
//
// Inputs are single-precision values that the routines never change (except
// the developer code, which is upper-cased in place); units as in models.hpp:
// magnitudes as moment magnitude, distances, depths and widths in km, dips in
// degrees, Vs30 in m/s, Zsed1p0 (depth to 1.0 km/s) in m, Zsed2p5_km (depth to
// 2.5 km/s) in km, periods in s (0 = PGA, -1 = PGV). Medians are linear, in g
// for PSA and PGA and cm/s for PGV; standard deviations are of the natural
// logarithm. Rx is signed, positive on the hanging-wall side: AS08 is given its
// magnitude |Rx|, CY08 the signed value. The flags are those the scenario
// derivation sets (scenario.hpp): Frv/Fnm per model, U/SS/NS/RS for BA08.
//
// Every evaluation routine comes in two forms: one that takes the tables to
// evaluate (a model_tables of model_tables.hpp, loaded by the caller), and one
// under the published argument list that evaluates the default set. With
// loaded tables any number of threads may evaluate at once.
//
// A fatal error (kestrelshake::fatal_error) ends an evaluation: a period
// outside a model's table, a tabulated period the model's file lacks, a
// developer code other than the four.
#pragma once

#include <array>
#include <string>

#include "kestrelshake/model_tables.hpp"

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

// Length of the ground-motion type text: "PGVorPGA" or "PSA", blank-padded.
inline constexpr std::size_t len_y_type = 10;

// Start-up of a run: the four set-up routines of models.hpp in the order AS08,
// BA08, CB08, CY08 (filling the default set of tables from the directory
// setting, trimmed in place and joined straight onto the file names), then
// get_indices for each model's period table (per_*_in, nper_*_in) in the same
// order. Returns each table's rows (counted from 1) of the shortest and the
// longest positive period, of PGV and of PGA.
void model_setup(std::string& path_nga_gmpe_coeff_files,
                 const float* per_as_in, const int& nper_as_in, int& indx_permin_as,
                 int& indx_permax_as, int& indx_pgv_as, int& indx_pga_as,
                 const float* per_ba_in, const int& nper_ba_in, int& indx_permin_ba,
                 int& indx_permax_ba, int& indx_pgv_ba, int& indx_pga_ba,
                 const float* per_cb_in, const int& nper_cb_in, int& indx_permin_cb,
                 int& indx_permax_cb, int& indx_pgv_cb, int& indx_pga_cb,
                 const float* per_cy_in, const int& nper_cy_in, int& indx_permin_cy,
                 int& indx_permax_cy, int& indx_pgv_cy, int& indx_pga_cy);

// The special rows (counted from 1) of a period table: the shortest positive
// period (left as the caller had it when there is none), the longest period,
// the first -1 (PGV) and the first 0 (PGA). A table without -1 or 0 ends with
// a fatal error.
void get_indices(const float* per_gmpe, const int& nper_gmpe, int& indx_permin, int& indx_permax,
                 int& indx_pgv, int& indx_pga);

// y_type (10 characters, blank-padded): "PGVorPGA" for per <= 0, else "PSA".
void get_y_type(const float& per, std::string& y_type);

// Returns for PGA, PGV and a spectral period between the table's shortest and
// longest (both included); a fatal error listing the table otherwise.
void trap_per_outside_range(const float& per, const float* per_gmpe, const int& nper_gmpe,
                            const int& indx_permin, const int& indx_permax);

// The two tabulated periods per1 < per2 that bracket a spectral period: a
// tabulated period is the lower end of its interval, except the longest, which
// is the upper end of the last one. A fatal error when none brackets it.
void get_period_interval(const float& per, const float* per_gmpe, const int& nper_gmpe,
                         float& per1, float& per2);

// y on the straight line through (x1, y1) and (x2, y2) at x.
void interpolate(const float& y1, const float& y2, const float& x1, const float& x2,
                 const float& x, float& y);

// One model at a tabulated period T, its outputs in seven common slots.
// developer: the 4-character model code ("AS08", "BA08", "CB08", "CY08", any
// case; upper-cased in place). Slots (-9.99 where the model has no output):
//   slot   AS08     BA08    CB08    CY08
//   Y      median   median  median  median
//   Sig1   Sigest   Sigma   Sigma   SigInfer
//   Sig2   Sigmea   -9.99   -9.99   SigMeas
//   Tau1   Tau      Tau_U   Tau     Tau
//   Tau2   -9.99    Tau_M   -9.99   -9.99
//   SigT1  SigTest  Sig_TU  SigArb  SigTinfer
//   SigT2  SigTmea  Sig_TM  SigT    SigTmeas
// AS08 is given |Rx| and CY08 the signed Rx; Zsed1p0 (m) is the Z10 of AS08
// and CY08, Zsed2p5_km the Z25 of CB08. BA08 and CB08 were fitted to main
// shocks only: for AS = 1 every slot of theirs is -9.99.
void evaluate_nga08_gmpes(const model_tables& tables, std::string& developer, const float& M,
                          const float& AS, const float& Dip, const float& W, const float& Ztor,
                          const float& U, const float& SS, const float& NS, const float& RS,
                          const float& Frv, const float& Fnm, const float& Rrup, const float& Rjb,
                          const float& Rx, const float& Fhw, const float& Vs30,
                          const float& Zsed1p0, const float& Zsed2p5_km, const float& T, float& Y,
                          float& Sig1, float& Sig2, float& Tau1, float& Tau2, float& SigT1,
                          float& SigT2);
void evaluate_nga08_gmpes(std::string& developer, const float& M, const float& AS,
                          const float& Dip, const float& W, const float& Ztor, const float& U,
                          const float& SS, const float& NS, const float& RS, const float& Frv,
                          const float& Fnm, const float& Rrup, const float& Rjb, const float& Rx,
                          const float& Fhw, const float& Vs30, const float& Zsed1p0,
                          const float& Zsed2p5_km, const float& T, float& Y, float& Sig1,
                          float& Sig2, float& Tau1, float& Tau2, float& SigT1, float& SigT2);

// One model at any period T of its period table per (nper entries, with its
// shortest and longest rows from get_indices): PGA and PGV directly, a spectral
// period from the two tabulated periods that bracket it (the median linear in
// ln Y against ln T, each standard deviation linear against ln T; a median
// that is -9.99 at the bracket stays -9.99). Slots as for evaluate_nga08_gmpes.
// absrake_gt_180 (the rake is unspecified): every model but BA08 then gets
// ynull in all seven slots.
void get_nga08_gm(const model_tables& tables, std::string& developer, const float* per,
                  const int& nper, const int& indx_permin, const int& indx_permax, const float& M,
                  const float& AS, const float& Dip, const float& W, const float& Ztor,
                  const float& U, const float& SS, const float& NS, const float& RS,
                  const float& Frv, const float& Fnm, const float& Rrup, const float& Rjb,
                  const float& Rx, const float& Fhw, const float& Vs30, const float& Zsed1p0,
                  const float& Zsed2p5_km, const float& T, float& Y, float& Sig1, float& Sig2,
                  float& Tau1, float& Tau2, float& SigT1, float& SigT2, const float& ynull,
                  const bool& absrake_gt_180);
void get_nga08_gm(std::string& developer, const float* per, const int& nper,
                  const int& indx_permin, const int& indx_permax, const float& M, const float& AS,
                  const float& Dip, const float& W, const float& Ztor, const float& U,
                  const float& SS, const float& NS, const float& RS, const float& Frv,
                  const float& Fnm, const float& Rrup, const float& Rjb, const float& Rx,
                  const float& Fhw, const float& Vs30, const float& Zsed1p0,
                  const float& Zsed2p5_km, const float& T, float& Y, float& Sig1, float& Sig2,
                  float& Tau1, float& Tau2, float& SigT1, float& SigT2, const float& ynull,
                  const bool& absrake_gt_180);

// The four models in the order AS08, BA08, CB08, CY08 at the period T of a
// scenario, each through get_nga08_gm with its own period table, flags and
// sediment depth: AS08 takes Frv_AS08, Fnm_AS08 and Zsed1p0_AS08; BA08 U, SS,
// NS, RS; CB08 Frv_cb08, Fnm_cb08 and Zsed2p5_km; CY08 Frv_cy08, Fnm_cy08 and
// Zsed1p0_CY08. Each model's outputs go to the arguments named after it.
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
    const float& ynull, const bool& absrake_gt_180);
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
    const float& ynull, const bool& absrake_gt_180);

}  // namespace kestrelshake
