// Simulated ruptures: plane rectangles whose size, dip and depth follow
// magnitude-scaling relations of their mechanism, and the two distances of a
// site on the ground surface to them. Distances in km, angles in degrees.
//
// Local frame of one rupture: x along strike (the rupture spans 0 <= x <= length),
// y horizontal and perpendicular to strike, positive toward the dip direction
// (the hanging wall), z depth positive down. The top edge lies under y = 0.
#pragma once

#include "prng.hpp"

namespace kestrelshake::conversion_fit {

enum class mechanism { strike_slip, reverse, normal };

// The three classes of the conversion files.
enum class fault_class { general, dip_slip, strike_slip };

// A quantity of a rupture as a + b*M (for sizes, the log10 of the size in km).
struct log_linear {
    double a;
    double b;
};

// Down-dip width and subsurface rupture length of a rupture of a class with a
// mechanism: the general class takes the relations for all mechanisms
// together, the other classes those of the rupture's own mechanism.
log_linear width_relation(fault_class cls, mechanism mech);
log_linear length_relation(fault_class cls, mechanism mech);
// Mean hypocentral depth of a class, km, as a + b*M.
log_linear hypocentral_depth_relation(fault_class cls);
// Lowest and highest dip of a mechanism's ruptures, degrees.
void dip_range(mechanism mech, double& lo, double& hi);

inline constexpr double seismogenic_depth = 20.0;   // base of the seismogenic layer, km
inline constexpr double hypocentre_fraction = 0.6;  // hypocentre below the top edge, in widths
inline constexpr double zhyp_scatter = 3.0;         // half-range of uniform hypocentral-depth scatter, km

struct rupture {
    double magnitude;
    double length;       // along strike
    double width;        // down dip
    double sin_dip;
    double cos_dip;
    double ztor;         // depth to top edge
    double projected_width() const { return width * cos_dip; }
};

// A rectangle from its size, dip and hypocentral depth: the hypocentre sits
// hypocentre_fraction of the width below the top edge, the top edge is raised
// no higher than the surface, and a rupture that would reach below the
// seismogenic layer is narrowed to end at its base.
rupture place_rupture(double magnitude, double length, double width, double dip_deg, double zhyp);

// One random rupture of a class with the given magnitude.
rupture draw_rupture(fault_class cls, double magnitude, xoshiro256ss& rng);

// Closest horizontal distance from the site (x, y) on the surface to the
// surface projection of the rupture.
double distance_jb(const rupture& r, double x, double y);
// Closest distance from the site (x, y) on the surface to the rupture plane.
double distance_rup(const rupture& r, double x, double y);

// A site at horizontal distance rjb > 0 from the surface projection, at
// fraction u (0 <= u < 1) of the way round the curve of all such sites,
// measured by arc length from the footwall end of the top edge's trace.
void site_at_distance(const rupture& r, double rjb, double u, double& x, double& y);

}  // namespace kestrelshake::conversion_fit
