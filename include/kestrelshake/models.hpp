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
// and write only their result arguments, so any number of threads may
// evaluate the same loaded table at once (model_tables.hpp). The routines
// with the published argument lists (*_model_setup, *_model) work on the
// default set of default_model_tables(): set it up first, then evaluate from
// as many threads as you like.
#pragma once

#include <string>

#include "kestrelshake/model_tables.hpp"

namespace kestrelshake {

// Load operations of the default set. Each trims its argument of blanks and
// tabs in place (it is the blank-padded directory setting of a control file)
// and joins the trimmed setting straight onto the file name: "coeffs/" finds
// coeffs/AS08_COEFS.TXT, "coeffs" looks for coeffsAS08_COEFS.TXT. A missing
// file ends with the fatal error " ******* FILE <name>DOES NOT EXIST ******* ";
// a refused file (model_tables.hpp) with a message naming it.
void as08_model_setup(std::string& path_nga_gmpe_coeff_files);
void ba08_model_setup(std::string& path_nga_gmpe_coeff_files);
void cb08_model_setup(std::string& path_nga_gmpe_coeff_files);
void cy08_model_setup(std::string& path_nga_gmpe_coeff_files);

// AS08 at period Per of its table.
// Given: Mw; Rrup (km) closest distance to the rupture; Rjb (km) closest
// horizontal distance to its surface projection; Rx (km) horizontal distance
// from the top edge of the rupture perpendicular to strike, NOT signed: the
// model takes its magnitude |Rx| (the side of the site is told by Fhw), and a
// negative Rx gives wrong hanging-wall tapers (evaluate_nga08_gmpes passes
// |Rx|); Frv, Fnm reverse and normal flags; Fhw 1 for a site on the hanging
// wall; Fas 1 for an aftershock; Ztor (km); Dip (degrees); W (km) down-dip
// width; Vs30 (m/s); Z10 (m).
// Returns: Y the median; Sigest and Sigmea the intra-event standard deviations
// for an estimated and a measured Vs30; Tau the inter-event standard
// deviation; SigTest and SigTmea the total standard deviations for an
// estimated and a measured Vs30. The median is the sum of the terms f_1
// (magnitude and distance), a12 Frv + a13 Fnm (style of faulting), a15 Fas
// (aftershock), Fhw f_4 (hanging wall with tapers T1-T5), f_5 (site, nonlinear
// in the rock PGA_1100 below Vlin), f_6 (depth to top), f_8 (large distance,
// taper T6) and f_10 (soil depth), with the rock spectrum scaled by (Td/T)^2
// beyond Td = 10^(0.3 Mw - 1.25) s; the standard deviations carry the scatter
// of PGA_1100 through the slope of f_5.
void as08_evaluate(const as08_table& table, const float& Mw, const float& Rrup, const float& Rjb,
                   const float& Rx, const float& Frv, const float& Fnm, const float& Fhw,
                   const float& Fas, const float& Ztor, const float& Dip, const float& W,
                   const float& Vs30, const float& Z10, const float& Per, float& Y,
                   float& Sigest, float& Sigmea, float& Tau, float& SigTest, float& SigTmea);

// BA08 at period Per of its table. No depth, dip, width, Rrup or Rx enters.
// Given: Mw; Rjb (km); U, SS, NS, RS flags for an unspecified, strike-slip,
// normal and reverse fault type (one of them 1); Vs30 (m/s).
// Returns: Y the median; Sigma the intra-event standard deviation; Tau_U and
// Sig_TU the inter-event and total standard deviations for an unspecified
// fault type; Tau_M and Sig_TM those for a specified one. The median is
// exp(F_M + F_D + F_LIN + F_NL): magnitude with hinge Mh, distance, linear and
// nonlinear site terms, the last driven by the PGA pga4nl on 760 m/s rock.
// The standard deviations are the tabulated values of the period.
void ba08_evaluate(const ba08_table& table, const float& Mw, const float& Rjb, const float& U,
                   const float& SS, const float& NS, const float& RS, const float& Vs30,
                   const float& Per, float& Y, float& Sigma, float& Tau_U, float& Sig_TU,
                   float& Tau_M, float& Sig_TM);

// CB08 at period Per of its table. No Rx enters: the hanging-wall term tapers
// with Rrup and Rjb.
// Given: Mw; Rrup (km); Rjb (km); Frv, Fnm reverse and normal factors; Ztor
// (km); Dip (degrees); Vs30 (m/s); Z25 (km).
// Returns: Y the median; Sigma the intra-event and Tau the inter-event
// standard deviation; SigArb the total standard deviation of an arbitrary
// horizontal component; SigT the total of the geometric mean. The median is
// exp(f_mag + f_dis + f_flt + f_hng + f_site + f_sed), f_site nonlinear in the
// PGA A_1100 on 1100 m/s rock; PSA at periods up to 0.25 s is not allowed
// below the site's PGA.
void cb08_evaluate(const cb08_table& table, const float& Mw, const float& Rrup, const float& Rjb,
                   const float& Frv, const float& Fnm, const float& Ztor, const float& Dip,
                   const float& Vs30, const float& Z25, const float& Per, float& Y, float& Sigma,
                   float& Tau, float& SigArb, float& SigT);

// CY08 at period Per of its table.
// Given: Mw; Rrup (km); Rjb (km); Rx (km) SIGNED, positive on the hanging-wall
// side (the hanging-wall term grows with tanh(Rx cos^2(Dip)/c9a)); Fhw 1 for
// a site on the hanging wall; Dip (degrees); Ztor (km); Frv, Fnm reverse and
// normal flags; AS 1 for an aftershock; Vs30 (m/s); Z10 (m).
// Returns: Y the median; Tau the inter-event standard deviation; SigInfer and
// SigTinfer the intra-event and total standard deviations for an inferred
// Vs30; SigMeas and SigTmeas those for a measured Vs30. The median is the
// reference-rock median Yref = exp(f_mag + f_flt + f_dis + f_hng) with the
// site term f_site (nonlinear in Yref) and the sediment term f_sed in Z10.
void cy08_evaluate(const cy08_table& table, const float& Mw, const float& Rrup, const float& Rjb,
                   const float& Rx, const float& Fhw, const float& Dip, const float& Ztor,
                   const float& Frv, const float& Fnm, const float& AS, const float& Vs30,
                   const float& Z10, const float& Per, float& Y, float& Tau, float& SigInfer,
                   float& SigTinfer, float& SigMeas, float& SigTmeas);

// The same four evaluations with the default set's tables, under their
// published argument lists. Before the default table of a model is set up,
// every period is unsupported.
void as08_model(const float& Mw, const float& Rrup, const float& Rjb, const float& Rx,
                const float& Frv, const float& Fnm, const float& Fhw, const float& Fas,
                const float& Ztor, const float& Dip, const float& W, const float& Vs30,
                const float& Z10, const float& Per, float& Y, float& Sigest, float& Sigmea,
                float& Tau, float& SigTest, float& SigTmea);

void ba08_model(const float& Mw, const float& Rjb, const float& U, const float& SS,
                const float& NS, const float& RS, const float& Vs30, const float& Per, float& Y,
                float& Sigma, float& Tau_U, float& Sig_TU, float& Tau_M, float& Sig_TM);

void cb08_model(const float& Mw, const float& Rrup, const float& Rjb, const float& Frv,
                const float& Fnm, const float& Ztor, const float& Dip, const float& Vs30,
                const float& Z25, const float& Per, float& Y, float& Sigma, float& Tau,
                float& SigArb, float& SigT);

void cy08_model(const float& Mw, const float& Rrup, const float& Rjb, const float& Rx,
                const float& Fhw, const float& Dip, const float& Ztor, const float& Frv,
                const float& Fnm, const float& AS, const float& Vs30, const float& Z10,
                const float& Per, float& Y, float& Tau, float& SigInfer, float& SigTinfer,
                float& SigMeas, float& SigTmeas);

}  // namespace kestrelshake
