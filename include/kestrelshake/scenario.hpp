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

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "kestrelshake/missing.hpp"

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
// with its error. One cache may be shared by many threads; it synchronises
// its own loading.
class rjb2rrup_cache {
public:
    rjb2rrup_cache();
    ~rjb2rrup_cache();
    rjb2rrup_cache(const rjb2rrup_cache&) = delete;
    rjb2rrup_cache& operator=(const rjb2rrup_cache&) = delete;

    // Reads every conversion file of a directory setting (the classes GEN,
    // SS and SHD in turn, each in its two magnitude ranges) that is not read
    // yet, so that a bad file is refused now and no later call reads a file.
    void read_all(const std::string& path_rjb2rrup_coeff_files);

    struct tables;

private:
    std::unique_ptr<tables> tables_;
    friend void rjb2rrup(std::string&, const float&, const float&, float&, const std::string&,
                         rjb2rrup_cache&);
};

// A second estimate of Rrup (km) from magnitude m and Rjb (km), by the
// tabulated polynomial of a fault class and magnitude range (m <= 6.75 or
// above), with the coefficients of the directory setting
// path_rjb2rrup_coeff_files (read as trimmed, joined straight onto the file
// name) taken from the cache, read into it on first use. -999 for Rjb beyond
// 100 km. fault_type: 10-character blank-padded class text ("GEN", "SS",
// "SHD"), trimmed and upper-cased in place; any other class is a fatal error.
void rjb2rrup(std::string& fault_type, const float& m, const float& rjb, float& rrup,
              const std::string& path_rjb2rrup_coeff_files, rjb2rrup_cache& cache);

// The fifteen values of a scenario record line, in its order. A negative
// value is unspecified for the inputs that may be derived (as the name "_in"
// marks them), a rake or azimuth of magnitude beyond 180 too.
struct record_inputs {
    float T = 0.0f;           // period of PSA, s; 0 = PGA, -1 = PGV
    float M = 0.0f;           // moment magnitude
    float Fhw_in = 0.0f;      // hanging-wall flag: 1 hanging wall, 0 footwall
    float Az_in = 0.0f;       // source-to-site azimuth from strike, degrees
    float Rjb = 0.0f;         // distance to the surface projection of the rupture, km
    float Rrup_in = 0.0f;     // distance to the rupture, km
    float Zhyp_in = 0.0f;     // hypocentral depth, km
    float rake = 0.0f;        // degrees
    float Dip_in = 0.0f;      // degrees
    float W_in = 0.0f;        // down-dip rupture width, km
    float Ztor_in = 0.0f;     // depth to the top of the rupture, km
    float Vs30 = 0.0f;        // shear-wave velocity of the top 30 m, m/s
    float Zsed1p0_in = 0.0f;  // depth to shear-wave velocity 1.0 km/s, m
    float Zsed2p5_in = 0.0f;  // depth to shear-wave velocity 2.5 km/s, m
    float AS = 0.0f;          // aftershock flag: 1 aftershock, 0 main shock
};

// An azimuth or rake beyond +-180: the mark a record holds when it leaves one unspecified.
inline constexpr float angle_unspecified = 999.0f;

// What becomes of an input left out: derived from the others (a record holds
// the unspecified mark), refused by the record checks as unspecified (M, Rjb,
// Vs30; the period, whose mark is no valid period), or its default (a main
// shock).
enum class when_left_out { derived, refused, default_value };

// One input of a record line: its name (as the record and the long form name
// it), the short name of the command line, where the record holds it, the
// mark a record holds for it when it is unspecified, what a left-out input
// becomes and its default.
struct record_input {
    std::string_view name;
    std::string_view short_name;
    float record_inputs::*value;
    float unspecified;
    when_left_out left_out;
    float default_value = 0.0f;

    // The value a record holds for the input left out.
    constexpr float left_out_value() const {
        return left_out == when_left_out::default_value ? default_value : unspecified;
    }
};

// The fifteen inputs in record order.
inline constexpr std::array<record_input, 15> record_input_list{{
    {"T", "T", &record_inputs::T, missing_mark, when_left_out::refused},
    {"M", "M", &record_inputs::M, missing_mark, when_left_out::refused},
    {"Fhw_in", "Fhw", &record_inputs::Fhw_in, missing_mark, when_left_out::derived},
    {"Az_in", "Az", &record_inputs::Az_in, angle_unspecified, when_left_out::derived},
    {"Rjb", "Rjb", &record_inputs::Rjb, missing_mark, when_left_out::refused},
    {"Rrup_in", "Rrup", &record_inputs::Rrup_in, missing_mark, when_left_out::derived},
    {"Zhyp_in", "Zhyp", &record_inputs::Zhyp_in, missing_mark, when_left_out::derived},
    {"rake", "rake", &record_inputs::rake, angle_unspecified, when_left_out::derived},
    {"Dip_in", "Dip", &record_inputs::Dip_in, missing_mark, when_left_out::derived},
    {"W_in", "W", &record_inputs::W_in, missing_mark, when_left_out::derived},
    {"Ztor_in", "Ztor", &record_inputs::Ztor_in, missing_mark, when_left_out::derived},
    {"Vs30", "Vs30", &record_inputs::Vs30, missing_mark, when_left_out::refused},
    {"Zsed1p0_in", "Z1p0", &record_inputs::Zsed1p0_in, missing_mark, when_left_out::derived},
    {"Zsed2p5_in", "Z2p5", &record_inputs::Zsed2p5_in, missing_mark, when_left_out::derived},
    {"AS", "AS", &record_inputs::AS, missing_mark, when_left_out::default_value, 0.0f},
}};

// The position of an input in record order.
constexpr std::size_t input_position(float record_inputs::*value) {
    std::size_t i = 0;
    while (i < record_input_list.size() && record_input_list[i].value != value) ++i;
    return i;
}

// Whether the derivation takes a record's azimuth as +180: -180 and +180 both
// lie along strike, and the geometry takes +180.
bool azimuth_is_reset(const float& Az_in);

// The console note of a record whose azimuth -180 is taken as +180 (no line end).
inline constexpr std::string_view azimuth_reset_note = " az_in=-180, resetting to +180";

// What the derivation settles for a record: the values the models receive.
struct derived_scenario {
    float Az_in = 0.0f;           // the azimuth after derivation (-180 becomes 180; 90 above the rupture)
    float Az_use = 0.0f;          // azimuth used by the geometry
    float Fhw = 0.0f;             // hanging-wall flag used
    float Rx = 0.0f;              // distance from the top edge, perpendicular to strike, signed
    float Rrup_calc = 0.0f;       // rupture distance from the geometry
    float Rrup_scherbaum = 0.0f;  // rupture distance from the conversion tables (-999 beyond 100 km)
    float Rrup = 0.0f;            // rupture distance used
    float Zhyp = 0.0f, W = 0.0f, Dip = 0.0f, Ztor = 0.0f;  // rupture used
    float Zsed1p0_AS08 = 0.0f, Zsed1p0_CY08 = 0.0f;  // depth to 1.0 km/s used by AS08, CY08, m
    float Zsed2p5_km = 0.0f;      // depth to 2.5 km/s used by CB08, km
    // Style-of-faulting flags in each model's form (the missing mark when the
    // rake is unspecified): AS08 normal for rake -120..-60 and reverse 30..150;
    // BA08 exactly one of U, SS, NS, RS; CB08 normal -150..-30 and reverse
    // 30..150, ends excluded; CY08 as AS08.
    float Fnm_as08 = 0.0f, Frv_as08 = 0.0f, U = 0.0f, SS = 0.0f, NS = 0.0f, RS = 0.0f,
          Fnm_cb08 = 0.0f, Frv_cb08 = 0.0f, Fnm_cy08 = 0.0f, Frv_cy08 = 0.0f;
    bool rake_unspecified = false;  // |rake| > 180
    bool azimuth_reset = false;     // the azimuth -180 was taken as +180 (azimuth_reset_note)
};

// Every parameter the four models need for one record: the rupture's depth,
// width, dip and top where not given (by the mechanism's defaults), the side
// of the fault and the azimuth (a site with Rjb = 0 is on the hanging wall at
// 90), Rx and Rrup by the geometry (Rrup_in is used where given and the site
// is not on the footwall), the conversion estimate of Rrup (with the
// coefficients of path_rjb2rrup_coeff_files from the cache), the sediment
// depths (each model's median for Vs30 where not given) and the flags.
derived_scenario derive_scenario(const record_inputs& in,
                                 const std::string& path_rjb2rrup_coeff_files,
                                 rjb2rrup_cache& cache);

}  // namespace kestrelshake
