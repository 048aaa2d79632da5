// Evaluation of the four models at any period: the fixed period tables, model
// set-up, classification and bracketing of a period, and interpolation between
// the two tabulated periods that bracket it (log median against log period,
// standard deviation against log period).
#pragma once

#include <array>
#include <string>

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

void model_setup(std::string& path_nga_gmpe_coeff_files,
                 const float* per_as_in, const int& nper_as_in, int& indx_permin_as,
                 int& indx_permax_as, int& indx_pgv_as, int& indx_pga_as,
                 const float* per_ba_in, const int& nper_ba_in, int& indx_permin_ba,
                 int& indx_permax_ba, int& indx_pgv_ba, int& indx_pga_ba,
                 const float* per_cb_in, const int& nper_cb_in, int& indx_permin_cb,
                 int& indx_permax_cb, int& indx_pgv_cb, int& indx_pga_cb,
                 const float* per_cy_in, const int& nper_cy_in, int& indx_permin_cy,
                 int& indx_permax_cy, int& indx_pgv_cy, int& indx_pga_cy);

void get_indices(const float* per_gmpe, const int& nper_gmpe, int& indx_permin, int& indx_permax,
                 int& indx_pgv, int& indx_pga);

void get_y_type(const float& per, std::string& y_type);

void trap_per_outside_range(const float& per, const float* per_gmpe, const int& nper_gmpe,
                            const int& indx_permin, const int& indx_permax);

void get_period_interval(const float& per, const float* per_gmpe, const int& nper_gmpe,
                         float& per1, float& per2);

void interpolate(const float& y1, const float& y2, const float& x1, const float& x2,
                 const float& x, float& y);

// developer: 4-character model code ("AS08", "BA08", "CB08", "CY08"), any case.
void evaluate_nga08_gmpes(std::string& developer, const float& M, const float& AS,
                          const float& Dip, const float& W, const float& Ztor, const float& U,
                          const float& SS, const float& NS, const float& RS, const float& Frv,
                          const float& Fnm, const float& Rrup, const float& Rjb, const float& Rx,
                          const float& Fhw, const float& Vs30, const float& Zsed1p0,
                          const float& Zsed2p5_km, const float& T, float& Y, float& Sig1,
                          float& Sig2, float& Tau1, float& Tau2, float& SigT1, float& SigT2);

void get_nga08_gm(std::string& developer, const float* per, const int& nper,
                  const int& indx_permin, const int& indx_permax, const float& M, const float& AS,
                  const float& Dip, const float& W, const float& Ztor, const float& U,
                  const float& SS, const float& NS, const float& RS, const float& Frv,
                  const float& Fnm, const float& Rrup, const float& Rjb, const float& Rx,
                  const float& Fhw, const float& Vs30, const float& Zsed1p0,
                  const float& Zsed2p5_km, const float& T, float& Y, float& Sig1, float& Sig2,
                  float& Tau1, float& Tau2, float& SigT1, float& SigT2, const float& ynull,
                  const bool& absrake_gt_180);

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
