// Fills in what a scenario record leaves unspecified: the rupture's depth,
// width, dip and top, the site's side of the fault and azimuth, the distances
// Rx and Rrup, the sediment depths and each model's style-of-faulting flags.
// A negative depth, width, dip, distance, flag or sediment depth is
// unspecified; so are a rake and an azimuth of magnitude beyond 180.
#include <cmath>
#include <ostream>

#include "kestrelshake/scenario.hpp"
#include "math/float_math.hpp"
#include "models/angles.hpp"
#include "text/console.hpp"
#include "text/fixed_text.hpp"

namespace kestrelshake {

namespace {

// Fault class from the rake; dip-slip is split into normal and reverse.
enum class fault_class { unspecified, strike_slip, normal, reverse };

constexpr std::size_t len_fault_type = 10;

bool is_given(const float& value) { return value >= 0.0f; }

bool rake_is_given(const float& rake) { return std::abs(rake) <= 180.0f; }

bool is_normal_slip(const float& rake) { return rake >= -150.0f && rake <= -30.0f; }

bool is_reverse_slip(const float& rake) { return rake >= 30.0f && rake <= 150.0f; }

fault_class classify(const float& rake) {
    const float absrake = std::abs(rake);
    if (absrake > 180.0f) return fault_class::unspecified;
    if (absrake < 30.0f || absrake > 150.0f) return fault_class::strike_slip;
    return is_normal_slip(rake) ? fault_class::normal : fault_class::reverse;
}

// Hypocentral depth (km) growing linearly with magnitude, by class
// (unspecified, dip-slip, strike-slip).
float hypocentral_depth(const fault_class& cls, const float& M) {
    constexpr float zhyp_a[3] = {7.08f, 11.24f, 5.63f};
    constexpr float zhyp_b[3] = {0.61f, -0.20f, 0.68f};
    int index_zhyp = 1;
    if (cls == fault_class::strike_slip) {
        index_zhyp = 3;
    } else if (cls != fault_class::unspecified) {
        index_zhyp = 2;
    }
    return zhyp_a[index_zhyp - 1] + zhyp_b[index_zhyp - 1] * M;
}

// Down-dip rupture width (km), log-linear in magnitude.
float rupture_width(const fault_class& cls, const float& M) {
    float a = -1.01f;
    float b = 0.32f;
    if (cls == fault_class::strike_slip) {
        a = -0.76f;
        b = 0.27f;
    } else if (cls == fault_class::normal) {
        a = -1.14f;
        b = 0.35f;
    } else if (cls == fault_class::reverse) {
        a = -1.61f;
        b = 0.41f;
    }
    const float exponent = a + b * M;
    return math::pow(10.0f, exponent);
}

// Typical dip (degrees) of each class.
float typical_dip(const fault_class& cls) {
    switch (cls) {
        case fault_class::strike_slip: return 90.0f;
        case fault_class::normal: return 55.0f;
        case fault_class::reverse: return 40.0f;
        case fault_class::unspecified: break;
    }
    return 45.0f;
}

// The hypocentre lies 0.6 of the width down dip from the top edge; a top edge
// above the surface is put at the surface.
float top_of_rupture(const float& zhyp, const float& w, const float& dip) {
    const float dip_rad = deg_to_rad(dip);
    const float ztor = zhyp - 0.6f * w * std::sin(dip_rad);
    return ztor > 0.0f ? ztor : 0.0f;
}

void set_fault_type(std::string& fault_type, const fault_class& cls) {
    switch (cls) {
        case fault_class::unspecified: set_text(fault_type, "GEN"); break;
        case fault_class::strike_slip: set_text(fault_type, "SS"); break;
        case fault_class::normal:
        case fault_class::reverse: set_text(fault_type, "SHD"); break;
    }
}

// Depth (m) to 1.0 km/s for AS08: constant below Vs30 180 m/s, then falling
// log-linearly with Vs30, more steeply above 500 m/s.
float zsed1p0_as08(const float& Vs30) {
    if (Vs30 < 180.0f) return math::exp(6.745f);
    if (Vs30 <= 500.0f) {
        const float ratio = Vs30 / 180.0f;
        const float exponent = 6.745f - 1.35f * math::log(ratio);
        return math::exp(exponent);
    }
    const float ratio = Vs30 / 500.0f;
    const float exponent = 5.394f - 4.48f * math::log(ratio);
    return math::exp(exponent);
}

// Depth (m) to 1.0 km/s for CY08: a smooth step in Vs30 centred near 379 m/s.
float zsed1p0_cy08(const float& Vs30) {
    const float eighth_powers = math::pow(Vs30, 8.0f) + math::pow(378.7f, 8.0f);
    const float exponent = 28.5f - 0.4775f * math::log(eighth_powers);
    return math::exp(exponent);
}

// Depth (km) to 2.5 km/s for CB08: given, else from the depth to 1.0 km/s, else 2.5 km.
float zsed2p5_km(const float& Zsed1p0_in, const float& Zsed2p5_in) {
    if (is_given(Zsed2p5_in)) return Zsed2p5_in / 1000.0f;
    if (is_given(Zsed1p0_in)) return 0.519f + 3.595f * (Zsed1p0_in / 1000.0f);
    return 2.5f;
}

float flag(const bool& set) { return set ? 1.0f : 0.0f; }

// AS08 and CY08 share their normal range (-120 to -60) and reverse range (30 to 150).
void as08_cy08_flags(const float& rake, const float& ynull, float& Fnm, float& Frv) {
    if (!rake_is_given(rake)) {
        Fnm = ynull;
        Frv = ynull;
        return;
    }
    Fnm = flag(rake >= -120.0f && rake <= -60.0f);
    Frv = flag(is_reverse_slip(rake));
}

// BA08: exactly one of unspecified, strike-slip, normal, reverse.
void ba08_flags(const float& rake, float& U, float& SS, float& NS, float& RS) {
    U = 0.0f;
    SS = 0.0f;
    NS = 0.0f;
    RS = 0.0f;
    if (!rake_is_given(rake)) {
        U = 1.0f;
    } else if (is_normal_slip(rake)) {
        NS = 1.0f;
    } else if (is_reverse_slip(rake)) {
        RS = 1.0f;
    } else {
        SS = 1.0f;
    }
}

// CB08 leaves out the end points of the dip-slip ranges.
void cb08_flags(const float& rake, const float& ynull, float& Fnm, float& Frv) {
    if (!rake_is_given(rake)) {
        Fnm = ynull;
        Frv = ynull;
        return;
    }
    Fnm = flag(rake > -150.0f && rake < -30.0f);
    Frv = flag(rake > 30.0f && rake < 150.0f);
}

}  // namespace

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
                       float& Frv_cy08, const float& ynull, rjb2rrup_cache& cache) {
    const fault_class cls = classify(rake);

    zhyp = is_given(Zhyp_in) ? Zhyp_in : hypocentral_depth(cls, M);
    w = is_given(W_in) ? W_in : rupture_width(cls, M);
    dip = is_given(Dip_in) ? Dip_in : typical_dip(cls);
    ztor = is_given(Ztor_in) ? Ztor_in : top_of_rupture(zhyp, w, dip);

    // Both -180 and +180 lie along strike; the geometry takes +180.
    if (Az_in == -180.0f) {
        Az_in = 180.0f;
        console() << " az_in=-180, resetting to +180\n";
    }
    Fhw = is_given(Fhw_in) ? Fhw_in : flag(Az_in >= 0.0f);
    // A site on the surface projection is on the hanging wall, straight above the rupture.
    if (Rjb == 0.0f) {
        Fhw = 1.0f;
        Az_in = 90.0f;
    }
    if (std::abs(Az_in) <= 180.0f) {
        az = Az_in;
    } else {
        az = Fhw == 0.0f ? -50.0f : 50.0f;
    }

    rx_calc_sub(Rx, Rjb, ztor, w, dip, az, Rrup_in);
    rrup_calc_sub(Rrup_calc, Rjb, Rx, ztor, w, dip, az);
    // A footwall site always takes the geometric distance.
    Rrup = (Fhw == 0.0f || !is_given(Rrup_in)) ? Rrup_calc : Rrup_in;

    std::string fault_type = blank_text(len_fault_type);
    set_fault_type(fault_type, cls);
    rjb2rrup(fault_type, M, Rjb, Rrup_scherbaum, path_rjb2rrup_coeff_files, cache);

    if (is_given(Zsed1p0_in)) {
        Zsed1p0_AS08 = Zsed1p0_in;
        Zsed1p0_CY08 = Zsed1p0_in;
    } else {
        Zsed1p0_AS08 = zsed1p0_as08(Vs30);
        Zsed1p0_CY08 = zsed1p0_cy08(Vs30);
    }
    Zsed2p5_km = zsed2p5_km(Zsed1p0_in, Zsed2p5_in);

    as08_cy08_flags(rake, ynull, Fnm_as08, Frv_as08);
    ba08_flags(rake, U, SS, NS, RS);
    cb08_flags(rake, ynull, Fnm_cb08, Frv_cb08);
    as08_cy08_flags(rake, ynull, Fnm_cy08, Frv_cy08);
}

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
    // The conversion trims the directory setting in place.
    int nc_path_rjb2rrup_coeff_files = 0;
    trim_c(path_rjb2rrup_coeff_files, nc_path_rjb2rrup_coeff_files);
    rjb2rrup_cache once;
    assign_parameters(M, Fhw_in, Az_in, Rjb, Rrup_in, Zhyp_in, rake, Dip_in, W_in, Ztor_in, Vs30,
                      Zsed1p0_in, Zsed2p5_in, zhyp, w, dip, ztor, az, path_rjb2rrup_coeff_files,
                      Fhw, Rx, Rrup_calc, Rrup_scherbaum, Rrup, Zsed1p0_AS08, Zsed1p0_CY08,
                      Zsed2p5_km, Fnm_as08, Frv_as08, U, SS, NS, RS, Fnm_cb08, Frv_cb08, Fnm_cy08,
                      Frv_cy08, ynull, once);
}

}  // namespace kestrelshake
