// The routines of the four models, the period tables and the scenario
// derivation under their published argument lists, for C++ code written
// against them: positional single-precision arguments, results in the
// trailing reference arguments. Each routine is a thin layer over the struct
// interface of models.hpp, evaluation.hpp and scenario.hpp and computes the
// same bytes; the program itself does not use them.
//
// There is no process-wide set of tables: the set-up routines load into a
// model_tables the caller owns, and every evaluation is given the set to
// read. Once loaded, a set may be evaluated from any number of threads.
//
// Units as in models.hpp: magnitudes as moment magnitude; distances, depths
// and widths in km; dips and angles in degrees; Vs30 in m/s; Z10 and Zsed1p0
// in m; Z25 and Zsed2p5_km in km; periods in s (0 = PGA, -1 = PGV). Medians
// are linear (g for PSA and PGA, cm/s for PGV); standard deviations of ln Y.
// Flags are 1 or 0; ynull is the value of a result or flag that cannot be
// formed (the missing mark -9.99 of missing.hpp). A fatal error throws
// kestrelshake::fatal_error.
#pragma once

#include <cstddef>
#include <string>

#include "kestrelshake/model_tables.hpp"

namespace kestrelshake {

// Load operations. Each trims its argument of blanks and tabs in place (it is
// the blank-padded directory setting of a control file) and joins the trimmed
// setting straight onto the file name: "coeffs/" finds coeffs/AS08_COEFS.TXT,
// "coeffs" looks for coeffsAS08_COEFS.TXT; the model's table of tables is
// replaced (emptied first, so a refused file leaves it empty). A missing file
// ends with " ******* FILE <name>DOES NOT EXIST ******* ".
void as08_model_setup(model_tables& tables, std::string& path_nga_gmpe_coeff_files);
void ba08_model_setup(model_tables& tables, std::string& path_nga_gmpe_coeff_files);
void cb08_model_setup(model_tables& tables, std::string& path_nga_gmpe_coeff_files);
void cy08_model_setup(model_tables& tables, std::string& path_nga_gmpe_coeff_files);

// The four models at a period Per of their tables (models.hpp): AS08 with
// |Rx|, CY08 with Rx signed.
void as08_model(const model_tables& tables, const float& Mw, const float& Rrup, const float& Rjb,
                const float& Rx, const float& Frv, const float& Fnm, const float& Fhw,
                const float& Fas, const float& Ztor, const float& Dip, const float& W,
                const float& Vs30, const float& Z10, const float& Per, float& Y, float& Sigest,
                float& Sigmea, float& Tau, float& SigTest, float& SigTmea);
void ba08_model(const model_tables& tables, const float& Mw, const float& Rjb, const float& U,
                const float& SS, const float& NS, const float& RS, const float& Vs30,
                const float& Per, float& Y, float& Sigma, float& Tau_U, float& Sig_TU,
                float& Tau_M, float& Sig_TM);
void cb08_model(const model_tables& tables, const float& Mw, const float& Rrup, const float& Rjb,
                const float& Frv, const float& Fnm, const float& Ztor, const float& Dip,
                const float& Vs30, const float& Z25, const float& Per, float& Y, float& Sigma,
                float& Tau, float& SigArb, float& SigT);
void cy08_model(const model_tables& tables, const float& Mw, const float& Rrup, const float& Rjb,
                const float& Rx, const float& Fhw, const float& Dip, const float& Ztor,
                const float& Frv, const float& Fnm, const float& AS, const float& Vs30,
                const float& Z10, const float& Per, float& Y, float& Tau, float& SigInfer,
                float& SigTinfer, float& SigMeas, float& SigTmeas);

// Start-up: the four set-up routines in the order AS08, BA08, CB08, CY08 into
// tables, then get_indices for each model's period table (per_*_in,
// nper_*_in) in the same order.
void model_setup(model_tables& tables, std::string& path_nga_gmpe_coeff_files,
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

// Length of the ground-motion type text of get_y_type.
inline constexpr std::size_t len_y_type = 10;

// y_type (10 characters, blank-padded): "PGVorPGA" for per <= 0, else "PSA".
void get_y_type(const float& per, std::string& y_type);

// Returns for PGA, PGV and a spectral period between the table's shortest and
// longest (both included); a fatal error listing the table otherwise.
void trap_per_outside_range(const float& per, const float* per_gmpe, const int& nper_gmpe,
                            const int& indx_permin, const int& indx_permax);

// The two tabulated periods per1 < per2 that bracket a spectral period
// (evaluation.hpp's bracket_period). A fatal error when none brackets it.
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
// and CY08, Zsed2p5_km the Z25 of CB08. For AS = 1 every slot of BA08 and
// CB08 is -9.99. Another developer code is a fatal error.
void evaluate_nga08_gmpes(const model_tables& tables, std::string& developer, const float& M,
                          const float& AS, const float& Dip, const float& W, const float& Ztor,
                          const float& U, const float& SS, const float& NS, const float& RS,
                          const float& Frv, const float& Fnm, const float& Rrup, const float& Rjb,
                          const float& Rx, const float& Fhw, const float& Vs30,
                          const float& Zsed1p0, const float& Zsed2p5_km, const float& T, float& Y,
                          float& Sig1, float& Sig2, float& Tau1, float& Tau2, float& SigT1,
                          float& SigT2);

// One model at any period T of its period table per (nper entries, with its
// shortest and longest rows from get_indices): PGA and PGV directly, a
// spectral period interpolated between the two tabulated periods that bracket
// it. Slots as for evaluate_nga08_gmpes. absrake_gt_180 (the rake is
// unspecified): every model but BA08 then gets ynull in all seven slots.
void get_nga08_gm(const model_tables& tables, std::string& developer, const float* per,
                  const int& nper, const int& indx_permin, const int& indx_permax, const float& M,
                  const float& AS, const float& Dip, const float& W, const float& Ztor,
                  const float& U, const float& SS, const float& NS, const float& RS,
                  const float& Frv, const float& Fnm, const float& Rrup, const float& Rjb,
                  const float& Rx, const float& Fhw, const float& Vs30, const float& Zsed1p0,
                  const float& Zsed2p5_km, const float& T, float& Y, float& Sig1, float& Sig2,
                  float& Tau1, float& Tau2, float& SigT1, float& SigT2, const float& ynull,
                  const bool& absrake_gt_180);

// The four models in the order AS08, BA08, CB08, CY08 at the period T of a
// scenario, each through get_nga08_gm with its own period table, flags and
// sediment depth; each model's outputs go to the arguments named after it.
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

// The Rjb-to-Rrup estimate of scenario.hpp's rjb2rrup, reading the
// coefficient file on every call; the directory setting (a 150-character
// blank-padded text) is trimmed in place.
void rjb2rrup(std::string& fault_type, const float& m, const float& rjb, float& rrup,
              std::string& path_rjb2rrup_coeff_files);

// Every parameter the four models need for one record (derive_scenario of
// scenario.hpp), the conversion file read on every call and its directory
// setting trimmed in place. Az_in is written back as the derivation leaves it
// (-180 becomes +180, with the line " az_in=-180, resetting to +180" on the
// console of text/console; 90 for a site with Rjb = 0); az is the azimuth of
// the geometry. ynull goes into the AS08, CB08 and CY08 flags for an
// unspecified rake.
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
                       float& Frv_cy08, const float& ynull);

}  // namespace kestrelshake
