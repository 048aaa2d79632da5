// Rx and Rrup of a site from its Rjb, the rupture plane (depth to top ztor,
// down-dip width w, dip) and the source-to-site azimuth, the rupture being a
// plane rectangle. Distances in km, angles in degrees.
#include <cmath>

#include "kestrelshake/error.hpp"
#include "kestrelshake/scenario.hpp"
#include "models/angles.hpp"
#include "text/numbers.hpp"

namespace kestrelshake {

namespace {

// The azimuth runs from -180 to 180 degrees from the strike direction.
void check_azimuth(const float& azimuth) {
    if (std::abs(azimuth) > 180.0f) {
        throw fatal_error(" Invalid azimuth (= " + free_format(azimuth) +
                          ") for this call to rx_calc; QUITTING!");
    }
}

// A site on the surface projection whose rupture distance is known: the closest
// point is the top edge when rrup is short of the top edge's slant distance,
// otherwise a point inside the plane.
float rx_from_given_rrup(const float& rrup, const float& ztor, const float& d) {
    if (rrup < ztor / std::cos(d)) {
        const float squares = rrup * rrup - ztor * ztor;
        return std::sqrt(squares);
    }
    return rrup / std::sin(d) - ztor / std::tan(d);
}

// A site perpendicular to strike on the hanging wall (azimuth 90) or on the
// surface projection (rjb 0).
float rx_perpendicular(const float& rjb, const float& ztor, const float& w, const float& d,
                       const float& rrup) {
    if (rjb > 0.0f) return rjb + w * std::cos(d);
    if (rrup >= 0.0f) return rx_from_given_rrup(rrup, ztor, d);
    // Rrup unknown: the middle of the surface projection.
    return w * std::cos(d) / 2.0f;
}

// A hanging-wall site off the perpendicular: within the strip of the surface
// projection extended along strike Rx is rjb*|tan a|; beyond it the closest
// point of the projection is its far corner.
float rx_oblique(const float& rjb, const float& w, const float& d, const float& a) {
    const float t = rjb * std::abs(std::tan(a));
    const float projection_width = w * std::cos(d);
    if (t <= projection_width) return t;
    const float sine_to_corner = projection_width * std::cos(a) / rjb;
    const float angle_off_corner = a - std::asin(sine_to_corner);
    return rjb * std::tan(a) * std::cos(angle_off_corner);
}

// Distance to the rupture in the vertical section perpendicular to strike.
float rrup_prime(const float& rx, const float& ztor, const float& w, const float& dip,
                 const float& d) {
    const float top_edge_squares = rx * rx + ztor * ztor;
    if (dip == 90.0f) return std::sqrt(top_edge_squares);
    if (rx < ztor * std::tan(d)) return std::sqrt(top_edge_squares);
    if (rx <= ztor * std::tan(d) + w / std::cos(d)) return rx * std::sin(d) + ztor * std::cos(d);
    // Bottom edge: w*cos(d) out from the top edge and w*sin(d) below it.
    const float horizontal = rx - w * std::cos(d);
    const float vertical = ztor + w * std::sin(d);
    const float bottom_edge_squares = horizontal * horizontal + vertical * vertical;
    return std::sqrt(bottom_edge_squares);
}

// Horizontal offset of the site along strike.
float ry_along_strike(const float& rjb, const float& rx, const float& azimuth, const float& a) {
    if (std::abs(azimuth) == 90.0f) return 0.0f;
    if (azimuth == 0.0f || std::abs(azimuth) == 180.0f) return rjb;
    return std::abs(rx / std::tan(a));
}

}  // namespace

void rx_calc_sub(float& rx, const float& rjb, const float& ztor, const float& w, const float& dip,
                 const float& azimuth, const float& rrup) {
    check_azimuth(azimuth);
    const float d = deg_to_rad(dip);
    const float a = deg_to_rad(azimuth);
    if (azimuth < 0.0f) {
        // Footwall: negative, measured from the top edge.
        rx = rjb * std::sin(a);
    } else if (rjb == 0.0f && dip == 90.0f) {
        // On the trace of a vertical fault.
        rx = 0.0f;
    } else if (azimuth == 90.0f || rjb == 0.0f) {
        rx = rx_perpendicular(rjb, ztor, w, d, rrup);
    } else {
        rx = rx_oblique(rjb, w, d, a);
    }
}

void rrup_calc_sub(float& rrup, const float& rjb, const float& rx, const float& ztor,
                   const float& w, const float& dip, const float& azimuth) {
    check_azimuth(azimuth);
    const float d = deg_to_rad(dip);
    const float a = deg_to_rad(azimuth);
    const float Rrup_prime = rrup_prime(rx, ztor, w, dip, d);
    const float Ry = ry_along_strike(rjb, rx, azimuth, a);
    const float squares = Rrup_prime * Rrup_prime + Ry * Ry;
    rrup = std::sqrt(squares);
}

}  // namespace kestrelshake
