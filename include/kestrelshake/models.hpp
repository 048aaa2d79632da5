// The four 2008 ground-motion models, each at one tabulated period.
//
// Each model has a load operation, which reads its coefficient file once, and
// an evaluate operation at one period of its table: a spectral period in s,
// 0 for PGA or -1 for PGV (any other period ends with the fatal error
// "In AS08--ERROR: Period <Per> is not supported; quitting", with the model's
// code). Periods between those of a table are reached by interpolation in
// evaluation.hpp. AS08 and CY08 tabulate 22 spectral periods 0.01, 0.02, 0.03,
// 0.04, 0.05, 0.075, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.75, 1, 1.5, 2, 3, 4,
// 5, 7.5 and 10 s; BA08 and CB08 the same without 0.04 s.
//
// Every routine takes and returns single-precision values. Inputs are never
// changed. Units: magnitudes as moment magnitude; distances, depths to the top
// of rupture and widths in km; dips in degrees; Vs30 in m/s; Z10 (depth to the
// 1.0 km/s shear-wave horizon) in m; Z25 (depth to the 2.5 km/s horizon) in km.
// Medians are linear (not logarithmic), in g for PSA and PGA and in cm/s for
// PGV; standard deviations are of the natural logarithm of the motion. Flags
// are 1 or 0. No input is checked against a range: the models are evaluated
// wherever their formulas give a value.
//
// Ranges the models were fitted to, as their authors state them (outside them
// a model extrapolates; the program still evaluates it):
//   AS08  M 5.0-8.5 strike-slip, 5.0-8.0 reverse or normal; Rrup 0-200 km;
//         Vs30 150-1500 m/s; Ztor 0-15 km; dip 15-90 degrees.
//   BA08  M 5.0-8.0; Rjb 0-200 km; Vs30 180-1300 m/s.
//   CB08  M 4.0-8.5 strike-slip, 4.0-8.0 reverse, 4.0-7.5 normal; Rrup 0-200 km;
//         Vs30 150-1500 m/s; Z25 0-10 km; Ztor 0-15 km; dip 15-90 degrees.
//   CY08  M 4.0-8.5; Rrup 0-200 km; Vs30 150-1500 m/s; Ztor 0-15 km.
//   All four: periods 0.01-10 s, PGA and PGV.
//
// Agreement with independent published verification values (the tables
// under tests/data/verification, computed by software outside this project;
// the model tests compare them):
//   model  medians compared  largest relative   total sigmas compared  largest absolute
//                            difference                                difference
//   AS08   4896              7.6e-6             432 SigTest, SigTmea   6.3e-8
//   BA08   1403              5.3e-3 (1)         1357 Sig_TM            2.5e-8
//   CB08   1544              5.4e-6             736 SigT               5.5e-7
//   CY08   3144              4.7e-4             1632 SigTinfer         5.0e-5
// (1) the BA08 values carry three significant digits. The AS08 tables'
// medians at periods beyond Td = 10^(0.3 M - 1.25) s leave out the model's
// constant-displacement scaling; those 864 are not compared.
//
// Thread safety: the *_evaluate routines read only the table they are given
// and return their result, so any number of threads may evaluate the same
// loaded table at once (model_tables.hpp).
#pragma once

#include <string>

#include "kestrelshake/model_tables.hpp"

namespace kestrelshake {

// What AS08 reads of a scenario.
struct as08_inputs {
    float Mw = 0.0f;    // moment magnitude
    float Rrup = 0.0f;  // closest distance to the rupture, km
    float Rjb = 0.0f;   // closest horizontal distance to its surface projection, km
    // Horizontal distance from the top edge of the rupture perpendicular to
    // strike, km, NOT signed: the model takes its magnitude |Rx| (the side of
    // the site is told by Fhw); a negative Rx gives wrong hanging-wall tapers.
    float Rx = 0.0f;
    float Frv = 0.0f;   // reverse-faulting flag
    float Fnm = 0.0f;   // normal-faulting flag
    float Fhw = 0.0f;   // 1 for a site on the hanging wall
    float Fas = 0.0f;   // 1 for an aftershock
    float Ztor = 0.0f;  // depth to the top of the rupture, km
    float Dip = 0.0f;   // degrees
    float W = 0.0f;     // down-dip rupture width, km
    float Vs30 = 0.0f;  // m/s
    float Z10 = 0.0f;   // depth to the 1.0 km/s horizon, m
};

// What AS08 gives: the median and the standard deviations of ln Y.
struct as08_outputs {
    float Y = 0.0f;        // median
    float Sigest = 0.0f;   // intra-event, estimated Vs30
    float Sigmea = 0.0f;   // intra-event, measured Vs30
    float Tau = 0.0f;      // inter-event
    float SigTest = 0.0f;  // total, estimated Vs30
    float SigTmea = 0.0f;  // total, measured Vs30
};

// What BA08 reads of a scenario: no depth, dip, width, Rrup or Rx enters.
struct ba08_inputs {
    float Mw = 0.0f;    // moment magnitude
    float Rjb = 0.0f;   // km
    float U = 0.0f;     // unspecified fault type flag
    float SS = 0.0f;    // strike-slip flag
    float NS = 0.0f;    // normal flag
    float RS = 0.0f;    // reverse flag (one of the four flags is 1)
    float Vs30 = 0.0f;  // m/s
};

// What BA08 gives.
struct ba08_outputs {
    float Y = 0.0f;       // median
    float Sigma = 0.0f;   // intra-event
    float Tau_U = 0.0f;   // inter-event, fault type unspecified
    float Sig_TU = 0.0f;  // total, fault type unspecified
    float Tau_M = 0.0f;   // inter-event, fault type specified
    float Sig_TM = 0.0f;  // total, fault type specified
};

// What CB08 reads of a scenario: no Rx enters, the hanging-wall term tapers
// with Rrup and Rjb.
struct cb08_inputs {
    float Mw = 0.0f;    // moment magnitude
    float Rrup = 0.0f;  // km
    float Rjb = 0.0f;   // km
    float Frv = 0.0f;   // reverse-faulting factor
    float Fnm = 0.0f;   // normal-faulting factor
    float Ztor = 0.0f;  // km
    float Dip = 0.0f;   // degrees
    float Vs30 = 0.0f;  // m/s
    float Z25 = 0.0f;   // depth to the 2.5 km/s horizon, km
};

// What CB08 gives.
struct cb08_outputs {
    float Y = 0.0f;       // median
    float Sigma = 0.0f;   // intra-event
    float Tau = 0.0f;     // inter-event
    float SigArb = 0.0f;  // total, arbitrary horizontal component
    float SigT = 0.0f;    // total, geometric mean
};

// What CY08 reads of a scenario.
struct cy08_inputs {
    float Mw = 0.0f;    // moment magnitude
    float Rrup = 0.0f;  // km
    float Rjb = 0.0f;   // km
    // km, SIGNED, positive on the hanging-wall side (the hanging-wall term
    // grows with tanh(Rx cos^2(Dip)/c9a)).
    float Rx = 0.0f;
    float Fhw = 0.0f;   // 1 for a site on the hanging wall
    float Dip = 0.0f;   // degrees
    float Ztor = 0.0f;  // km
    float Frv = 0.0f;   // reverse-faulting flag
    float Fnm = 0.0f;   // normal-faulting flag
    float AS = 0.0f;    // 1 for an aftershock
    float Vs30 = 0.0f;  // m/s
    float Z10 = 0.0f;   // depth to the 1.0 km/s horizon, m
};

// What CY08 gives.
struct cy08_outputs {
    float Y = 0.0f;          // median
    float Tau = 0.0f;        // inter-event
    float SigInfer = 0.0f;   // intra-event, inferred Vs30
    float SigTinfer = 0.0f;  // total, inferred Vs30
    float SigMeas = 0.0f;    // intra-event, measured Vs30
    float SigTmeas = 0.0f;   // total, measured Vs30
};

// Z10_med (m): AS08's median depth to the 1.0 km/s horizon for a Vs30 (m/s),
// constant below 180 m/s, then falling log-linearly, more steeply above 500
// m/s. The model's soil-depth term is relative to it, and the derivation takes
// it for a site whose depth is not given.
float as08_median_Z10(const float& Vs30);

// AS08 at period Per (s) of its table. The median is the sum of the terms f_1
// (magnitude and distance), a12 Frv + a13 Fnm (style of faulting), a15 Fas
// (aftershock), Fhw f_4 (hanging wall with tapers T1-T5), f_5 (site, nonlinear
// in the rock PGA_1100 below Vlin), f_6 (depth to top), f_8 (large distance,
// taper T6) and f_10 (soil depth), with the rock spectrum scaled by (Td/T)^2
// beyond Td = 10^(0.3 Mw - 1.25) s; the standard deviations carry the scatter
// of PGA_1100 through the slope of f_5.
as08_outputs as08_evaluate(const as08_table& table, const as08_inputs& in, const float& Per);

// BA08 at period Per (s) of its table. The median is exp(F_M + F_D + F_LIN +
// F_NL): magnitude with hinge Mh, distance, linear and nonlinear site terms,
// the last driven by the PGA pga4nl on 760 m/s rock. The standard deviations
// are the tabulated values of the period.
ba08_outputs ba08_evaluate(const ba08_table& table, const ba08_inputs& in, const float& Per);

// The small-magnitude adjustment of the BA08 median (the table's column
// "Y-bamod" is the median times it): 10^(max(0, 3.888 - 0.674 Mw) -
// max(0, 2.933 - 0.51 Mw) log10(Rjb + 10)); 1 from Mw 5.77 on. Rjb in km.
float ba08_small_magnitude_factor(const float& Mw, const float& Rjb);

// CB08 at period Per (s) of its table. The median is exp(f_mag + f_dis +
// f_flt + f_hng + f_site + f_sed), f_site nonlinear in the PGA A_1100 on
// 1100 m/s rock; PSA at periods up to 0.25 s is not allowed below the site's PGA.
cb08_outputs cb08_evaluate(const cb08_table& table, const cb08_inputs& in, const float& Per);

// CY08 at period Per (s) of its table. The median is the reference-rock median
// Yref = exp(f_mag + f_flt + f_dis + f_hng) with the site term f_site
// (nonlinear in Yref) and the sediment term f_sed in Z10.
cy08_outputs cy08_evaluate(const cy08_table& table, const cy08_inputs& in, const float& Per);

}  // namespace kestrelshake
