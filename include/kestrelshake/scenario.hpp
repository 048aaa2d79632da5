// Scenario parameters: what a record leaves unspecified is derived here, with
// the rupture treated as a plane rectangle. Distances, depths and widths in km,
// angles in degrees, Vs30 in m/s, sediment depths in m (Zsed2p5_km in km).
//
// Signs: Rx is signed, positive on the hanging-wall side and negative on the
// footwall side; the azimuth runs from -180 to 180 degrees from the strike
// direction, 0 to 180 on the hanging-wall side, 90 perpendicular to strike.
// An input is "unspecified" when it is negative (0 is a given value); a rake
// or azimuth is unspecified when its magnitude is above 180.
#pragma once

#include <memory>
#include <string>

namespace kestrelshake {

// Rx (km, signed) from Rjb, the rupture's top depth ztor, down-dip width w,
// dip and the source-to-site azimuth. rrup is the record's rupture distance
// (negative when not given); it is used only for a site above the rupture
// (rjb = 0). An azimuth of magnitude above 180 is a fatal error.
void rx_calc_sub(float& rx, const float& rjb, const float& ztor, const float& w, const float& dip,
                 const float& azimuth, const float& rrup);

// Rrup (km), the closest distance to the rupture plane, from Rjb, the signed
// Rx, ztor, w, dip and azimuth: to the top edge, into the plane or to the
// bottom edge in the section perpendicular to strike, combined with the offset
// along strike. An azimuth of magnitude above 180 is a fatal error.
void rrup_calc_sub(float& rrup, const float& rjb, const float& rx, const float& ztor,
                   const float& w, const float& dip, const float& azimuth);

// The Rjb-to-Rrup coefficient files of a run, each read on its first use and
// kept for the run (the files are not expected to change while it runs). A
// file that is missing or short is not kept: every call that needs it ends
// with its error, as a call without a cache does. One cache may be shared by
// many threads; it synchronises its own loading.
class rjb2rrup_cache {
public:
    rjb2rrup_cache();
    ~rjb2rrup_cache();
    rjb2rrup_cache(const rjb2rrup_cache&) = delete;
    rjb2rrup_cache& operator=(const rjb2rrup_cache&) = delete;

    struct tables;

private:
    std::unique_ptr<tables> tables_;
    friend void rjb2rrup(std::string&, const float&, const float&, float&, const std::string&,
                         rjb2rrup_cache&);
};

// A second estimate of Rrup (km) from magnitude m and Rjb (km), by the
// tabulated polynomial of a fault class and magnitude range (m <= 6.75 or
// above), read from the directory setting path_rjb2rrup_coeff_files (a
// 150-character blank-padded text, trimmed in place and joined straight onto
// the file name). -999 for Rjb beyond 100 km.
// fault_type: 10-character blank-padded class text ("GEN", "SS", "SHD"),
// trimmed and upper-cased in place; any other class is a fatal error.
// Reads the coefficient file on every call.
void rjb2rrup(std::string& fault_type, const float& m, const float& rjb, float& rrup,
              std::string& path_rjb2rrup_coeff_files);
// The same, with the coefficients taken from the cache (read into it on first
// use); the directory setting is read as trimmed but left as it is.
void rjb2rrup(std::string& fault_type, const float& m, const float& rjb, float& rrup,
              const std::string& path_rjb2rrup_coeff_files, rjb2rrup_cache& cache);

// Every parameter the four models need for one record.
// Given: M; Fhw_in (1 hanging wall, 0 footwall, negative unspecified); Az_in
// (degrees; -180 becomes +180 with a console line, and a site with Rjb = 0 gets
// 90, both written back); Rjb (km); Rrup_in, Zhyp_in, Dip_in, W_in, Ztor_in
// (negative: derived); rake (magnitude above 180: unspecified mechanism);
// Vs30 (m/s); Zsed1p0_in, Zsed2p5_in (m, negative: from Vs30 or Zsed1p0_in);
// path_rjb2rrup_coeff_files as for rjb2rrup; ynull, the value for flags that
// cannot be formed (-9.99, missing.hpp).
// Returns the values in use: zhyp, w, dip, ztor (km, degrees); az (degrees);
// Fhw; Rx (km, signed); Rrup_calc (the geometric Rrup); Rrup_scherbaum (the
// rjb2rrup estimate, reported only); Rrup (the one the models take: Rrup_in
// where given and Fhw is not 0, else Rrup_calc); Zsed1p0_AS08, Zsed1p0_CY08
// (m, each model's own median for Vs30 when not given); Zsed2p5_km (km); the
// style-of-faulting flags of each model: Fnm_as08/Frv_as08 (normal for rake
// -120..-60, reverse 30..150), U/SS/NS/RS of BA08 (exactly one is 1),
// Fnm_cb08/Frv_cb08 (normal -150..-30 and reverse 30..150, ends excluded),
// Fnm_cy08/Frv_cy08 (as AS08); ynull in the AS08, CB08 and CY08 flags for an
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
// The same, with the conversion coefficients taken from a run's cache; the
// directory setting is left as it is.
void assign_parameters(const float& M, const float& Fhw_in, float& Az_in, const float& Rjb,
                       const float& Rrup_in, const float& Zhyp_in, const float& rake,
                       const float& Dip_in, const float& W_in, const float& Ztor_in,
                       const float& Vs30, const float& Zsed1p0_in, const float& Zsed2p5_in,
                       float& zhyp, float& w, float& dip, float& ztor, float& az,
                       const std::string& path_rjb2rrup_coeff_files, float& Fhw, float& Rx,
                       float& Rrup_calc, float& Rrup_scherbaum, float& Rrup,
                       float& Zsed1p0_AS08, float& Zsed1p0_CY08, float& Zsed2p5_km,
                       float& Fnm_as08, float& Frv_as08, float& U, float& SS, float& NS,
                       float& RS, float& Fnm_cb08, float& Frv_cb08, float& Fnm_cy08,
                       float& Frv_cy08, const float& ynull, rjb2rrup_cache& cache);

}  // namespace kestrelshake
