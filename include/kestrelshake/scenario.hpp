// Scenario parameters: what a record leaves unspecified is derived here, with
// the rupture treated as a plane rectangle. Distances, depths and widths in km,
// angles in degrees, Vs30 in m/s, sediment depths in m (Zsed2p5_km in km).
#pragma once

#include <string>

namespace kestrelshake {

void rx_calc_sub(float& rx, const float& rjb, const float& ztor, const float& w, const float& dip,
                 const float& azimuth, const float& rrup);

void rrup_calc_sub(float& rrup, const float& rjb, const float& rx, const float& ztor,
                   const float& w, const float& dip, const float& azimuth);

// fault_type: 10-character blank-padded class text ("GEN", "SS", "SHD");
// path_rjb2rrup_coeff_files: 150-character blank-padded directory setting.
void rjb2rrup(std::string& fault_type, const float& m, const float& rjb, float& rrup,
              std::string& path_rjb2rrup_coeff_files);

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
