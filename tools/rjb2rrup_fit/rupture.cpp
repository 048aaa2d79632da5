#include "rupture.hpp"

#include <algorithm>
#include <cmath>

#include "exact_math.hpp"

namespace kestrelshake::conversion_fit {

namespace {

// Magnitude to subsurface rupture length, by mechanism and for all mechanisms together.
constexpr log_linear length_ss{-2.57, 0.62};
constexpr log_linear length_reverse{-2.42, 0.58};
constexpr log_linear length_normal{-1.88, 0.50};
constexpr log_linear length_all{-2.44, 0.59};

// Magnitude to down-dip width, the relations the program uses for a missing width.
constexpr log_linear width_general{-1.01, 0.32};
constexpr log_linear width_ss{-0.76, 0.27};
constexpr log_linear width_normal{-1.14, 0.35};
constexpr log_linear width_reverse{-1.61, 0.41};

double size_from(const log_linear& rel, double magnitude) {
    return pow10(rel.a + rel.b * magnitude);
}

// The mechanism of one rupture of a class: a general class mixes all three in
// equal shares, the dip-slip class reverse and normal in equal shares.
mechanism draw_mechanism(fault_class cls, xoshiro256ss& rng) {
    switch (cls) {
    case fault_class::strike_slip:
        return mechanism::strike_slip;
    case fault_class::dip_slip:
        return rng.uniform() < 0.5 ? mechanism::reverse : mechanism::normal;
    case fault_class::general:
        break;
    }
    const double u = 3.0 * rng.uniform();
    if (u < 1.0) return mechanism::strike_slip;
    return u < 2.0 ? mechanism::reverse : mechanism::normal;
}

double clamp_unit(double t, double hi) { return std::min(std::max(t, 0.0), hi); }

// The point at angle phi (0 to pi/2) along the quarter circle of radius d
// round corner number `corner` (0 to 3, anticlockwise from (length, 0)) at (cx, cy).
void corner_arc(double cx, double cy, double d, double phi, int corner, double& x, double& y) {
    const double s = quarter_sin(phi);
    const double c = quarter_cos(phi);
    switch (corner) {
    case 0:  // round the corner (length, 0): from straight footwall-side to straight along-strike
        x = cx + d * s;
        y = cy - d * c;
        return;
    case 1:  // corner (length, projected width)
        x = cx + d * c;
        y = cy + d * s;
        return;
    case 2:  // corner (0, projected width)
        x = cx - d * s;
        y = cy + d * c;
        return;
    default:  // corner (0, 0)
        x = cx - d * c;
        y = cy - d * s;
        return;
    }
}

}  // namespace

log_linear width_relation(fault_class cls, mechanism mech) {
    if (cls == fault_class::general) return width_general;
    switch (mech) {
    case mechanism::strike_slip:
        return width_ss;
    case mechanism::reverse:
        return width_reverse;
    case mechanism::normal:
        break;
    }
    return width_normal;
}

log_linear length_relation(fault_class cls, mechanism mech) {
    if (cls == fault_class::general) return length_all;
    switch (mech) {
    case mechanism::strike_slip:
        return length_ss;
    case mechanism::reverse:
        return length_reverse;
    case mechanism::normal:
        break;
    }
    return length_normal;
}

log_linear hypocentral_depth_relation(fault_class cls) {
    switch (cls) {
    case fault_class::strike_slip:
        return {5.63, 0.68};
    case fault_class::dip_slip:
        return {11.24, -0.20};
    case fault_class::general:
        break;
    }
    return {7.08, 0.61};
}

void dip_range(mechanism mech, double& lo, double& hi) {
    switch (mech) {
    case mechanism::strike_slip:
        lo = 80.0;
        hi = 90.0;
        return;
    case mechanism::reverse:
        lo = 30.0;
        hi = 50.0;
        return;
    case mechanism::normal:
        lo = 45.0;
        hi = 65.0;
        return;
    }
}

rupture place_rupture(double magnitude, double length, double width, double dip_deg, double zhyp) {
    rupture r{};
    r.magnitude = magnitude;
    r.length = length;
    r.sin_dip = quarter_sin(dip_deg * deg2rad);
    r.cos_dip = quarter_cos(dip_deg * deg2rad);
    r.ztor = std::max(zhyp - hypocentre_fraction * width * r.sin_dip, 0.0);
    const double deepest_width = (seismogenic_depth - r.ztor) / r.sin_dip;
    r.width = std::min(width, deepest_width);
    return r;
}

rupture draw_rupture(fault_class cls, double magnitude, xoshiro256ss& rng) {
    const mechanism mech = draw_mechanism(cls, rng);
    double dip_lo = 0.0;
    double dip_hi = 0.0;
    dip_range(mech, dip_lo, dip_hi);
    const double dip = rng.uniform(dip_lo, dip_hi);
    const log_linear depth = hypocentral_depth_relation(cls);
    const double zhyp = depth.a + depth.b * magnitude + rng.uniform(-zhyp_scatter, zhyp_scatter);
    return place_rupture(magnitude, size_from(length_relation(cls, mech), magnitude),
                         size_from(width_relation(cls, mech), magnitude), dip, zhyp);
}

double distance_jb(const rupture& r, double x, double y) {
    const double dx = std::max({0.0, -x, x - r.length});
    const double dy = std::max({0.0, -y, y - r.projected_width()});
    return std::sqrt(dx * dx + dy * dy);
}

// The rupture is the set (s, t cos(dip), ztor + t sin(dip)) for 0 <= s <= length
// and 0 <= t <= width; the squared distance separates into a part in s and a
// part in t, each least at its unconstrained minimiser clamped to its interval.
double distance_rup(const rupture& r, double x, double y) {
    const double dx = std::max({0.0, -x, x - r.length});
    const double t = clamp_unit(y * r.cos_dip - r.ztor * r.sin_dip, r.width);
    const double ey = y - t * r.cos_dip;
    const double ez = r.ztor + t * r.sin_dip;
    return std::sqrt(dx * dx + ey * ey + ez * ez);
}

// The curve is four straight pieces parallel to the edges and four quarter
// circles round the corners, walked anticlockwise from (0, -rjb).
void site_at_distance(const rupture& r, double rjb, double u, double& x, double& y) {
    const double wh = r.projected_width();
    const double arc = 0.5 * pi * rjb;
    const double pieces[8] = {r.length, arc, wh, arc, r.length, arc, wh, arc};
    double perimeter = 0.0;
    for (const double p : pieces) perimeter += p;
    double s = u * perimeter;
    int k = 0;
    while (k < 7 && s >= pieces[k]) {
        s -= pieces[k];
        ++k;
    }
    switch (k) {
    case 0:
        x = s;
        y = -rjb;
        return;
    case 1:
        corner_arc(r.length, 0.0, rjb, std::min(s / rjb, 0.5 * pi), 0, x, y);
        return;
    case 2:
        x = r.length + rjb;
        y = s;
        return;
    case 3:
        corner_arc(r.length, wh, rjb, std::min(s / rjb, 0.5 * pi), 1, x, y);
        return;
    case 4:
        x = r.length - s;
        y = wh + rjb;
        return;
    case 5:
        corner_arc(0.0, wh, rjb, std::min(s / rjb, 0.5 * pi), 2, x, y);
        return;
    case 6:
        x = -rjb;
        y = wh - s;
        return;
    default:
        corner_arc(0.0, 0.0, rjb, std::min(s / rjb, 0.5 * pi), 3, x, y);
        return;
    }
}

}  // namespace kestrelshake::conversion_fit
