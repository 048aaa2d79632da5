// Fills in what a scenario record leaves unspecified: the rupture's depth,
// width, dip and top, the site's side of the fault and azimuth, the distances
// Rx and Rrup, the sediment depths and each model's style-of-faulting flags.
// A negative depth, width, dip, distance, flag or sediment depth is
// unspecified; so are a rake and an azimuth of magnitude beyond 180.
#include <array>
#include <cmath>
#include <string>

#include "kestrelshake/missing.hpp"
#include "kestrelshake/models.hpp"
#include "kestrelshake/scenario.hpp"
#include "math/float_math.hpp"
#include "models/angles.hpp"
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

// What a record leaves unspecified about its rupture, by class: the
// hypocentral depth zhyp_a + zhyp_b M (km), the down-dip width
// 10^(width_a + width_b M) (km), the typical dip (degrees) and the class of
// the Rjb-to-Rrup conversion.
struct mechanism_defaults {
    float zhyp_a, zhyp_b;
    float width_a, width_b;
    float dip;
    const char* conversion_class;
};

// By fault_class: unspecified, strike-slip, normal, reverse.
constexpr std::array<mechanism_defaults, 4> defaults_by_class{{
    {7.08f, 0.61f, -1.01f, 0.32f, 45.0f, "GEN"},
    {5.63f, 0.68f, -0.76f, 0.27f, 90.0f, "SS"},
    {11.24f, -0.20f, -1.14f, 0.35f, 55.0f, "SHD"},
    {11.24f, -0.20f, -1.61f, 0.41f, 40.0f, "SHD"},
}};

const mechanism_defaults& defaults_of(const fault_class& cls) {
    return defaults_by_class[static_cast<std::size_t>(cls)];
}

// Hypocentral depth (km) growing linearly with magnitude.
float hypocentral_depth(const mechanism_defaults& d, const float& M) {
    return d.zhyp_a + d.zhyp_b * M;
}

// Down-dip rupture width (km), log-linear in magnitude.
float rupture_width(const mechanism_defaults& d, const float& M) {
    const float exponent = d.width_a + d.width_b * M;
    return math::pow(10.0f, exponent);
}

// The hypocentre lies 0.6 of the width down dip from the top edge; a top edge
// above the surface is put at the surface.
float top_of_rupture(const float& zhyp, const float& w, const float& dip) {
    const float dip_rad = deg_to_rad(dip);
    const float ztor = zhyp - 0.6f * w * std::sin(dip_rad);
    return ztor > 0.0f ? ztor : 0.0f;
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
void as08_cy08_flags(const float& rake, float& Fnm, float& Frv) {
    if (!rake_is_given(rake)) {
        Fnm = missing_mark;
        Frv = missing_mark;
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
void cb08_flags(const float& rake, float& Fnm, float& Frv) {
    if (!rake_is_given(rake)) {
        Fnm = missing_mark;
        Frv = missing_mark;
        return;
    }
    Fnm = flag(rake > -150.0f && rake < -30.0f);
    Frv = flag(rake > 30.0f && rake < 150.0f);
}

// The side of the fault and the azimuth of the geometry. A site on the
// surface projection is on the hanging wall, straight above the rupture; an
// unspecified azimuth is 50 degrees off strike on the site's side.
void site_side(const record_inputs& in, derived_scenario& d) {
    d.azimuth_reset = azimuth_is_reset(in.Az_in);
    d.Az_in = d.azimuth_reset ? 180.0f : in.Az_in;
    d.Fhw = is_given(in.Fhw_in) ? in.Fhw_in : flag(d.Az_in >= 0.0f);
    if (in.Rjb == 0.0f) {
        d.Fhw = 1.0f;
        d.Az_in = 90.0f;
    }
    if (std::abs(d.Az_in) <= 180.0f) {
        d.Az_use = d.Az_in;
    } else {
        d.Az_use = d.Fhw == 0.0f ? -50.0f : 50.0f;
    }
}

// The distances: Rx and Rrup by the geometry, the one in use (a footwall site
// always takes the geometric one) and the conversion's estimate.
void distances(const record_inputs& in, const mechanism_defaults& defaults,
               const std::string& path_rjb2rrup_coeff_files, rjb2rrup_cache& cache,
               derived_scenario& d) {
    rx_calc_sub(d.Rx, in.Rjb, d.Ztor, d.W, d.Dip, d.Az_use, in.Rrup_in);
    rrup_calc_sub(d.Rrup_calc, in.Rjb, d.Rx, d.Ztor, d.W, d.Dip, d.Az_use);
    d.Rrup = (d.Fhw == 0.0f || !is_given(in.Rrup_in)) ? d.Rrup_calc : in.Rrup_in;
    std::string fault_type = blank_text(len_fault_type);
    set_text(fault_type, defaults.conversion_class);
    rjb2rrup(fault_type, in.M, in.Rjb, d.Rrup_scherbaum, path_rjb2rrup_coeff_files, cache);
}

void sediment_depths(const record_inputs& in, derived_scenario& d) {
    if (is_given(in.Zsed1p0_in)) {
        d.Zsed1p0_AS08 = in.Zsed1p0_in;
        d.Zsed1p0_CY08 = in.Zsed1p0_in;
    } else {
        d.Zsed1p0_AS08 = as08_median_Z10(in.Vs30);
        d.Zsed1p0_CY08 = zsed1p0_cy08(in.Vs30);
    }
    d.Zsed2p5_km = zsed2p5_km(in.Zsed1p0_in, in.Zsed2p5_in);
}

}  // namespace

bool azimuth_is_reset(const float& Az_in) { return Az_in == -180.0f; }

derived_scenario derive_scenario(const record_inputs& in,
                                 const std::string& path_rjb2rrup_coeff_files,
                                 rjb2rrup_cache& cache) {
    const fault_class cls = classify(in.rake);
    const mechanism_defaults& defaults = defaults_of(cls);
    derived_scenario d;
    d.Zhyp = is_given(in.Zhyp_in) ? in.Zhyp_in : hypocentral_depth(defaults, in.M);
    d.W = is_given(in.W_in) ? in.W_in : rupture_width(defaults, in.M);
    d.Dip = is_given(in.Dip_in) ? in.Dip_in : defaults.dip;
    d.Ztor = is_given(in.Ztor_in) ? in.Ztor_in : top_of_rupture(d.Zhyp, d.W, d.Dip);
    site_side(in, d);
    distances(in, defaults, path_rjb2rrup_coeff_files, cache, d);
    sediment_depths(in, d);
    d.rake_unspecified = !rake_is_given(in.rake);
    as08_cy08_flags(in.rake, d.Fnm_as08, d.Frv_as08);
    ba08_flags(in.rake, d.U, d.SS, d.NS, d.RS);
    cb08_flags(in.rake, d.Fnm_cb08, d.Frv_cb08);
    as08_cy08_flags(in.rake, d.Fnm_cy08, d.Frv_cy08);
    return d;
}

}  // namespace kestrelshake
