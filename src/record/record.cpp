// The record checks, the derivation and the evaluation of one scenario record.
#include "record/record.hpp"

#include <cmath>

#include "kestrelshake/error.hpp"
#include "kestrelshake/models.hpp"

namespace kestrelshake {

void set_record_inputs(const float* v, record_inputs& in) {
    for (std::size_t i = 0; i < record_input_list.size(); ++i) in.*record_input_list[i].value = v[i];
}

namespace {

// The models take AS and Fhw as weights of their aftershock and hanging-wall
// terms: anything but 0 or 1 would scale those terms (a negative Fhw_in stands
// for unspecified).
const char* flag_fault(const record_inputs& r) {
    if (r.AS != 0.0f && r.AS != 1.0f)
        return " ERROR: AS is neither 0 nor 1, not a valid aftershock flag, SKIP TO NEXT RECORD!!!";
    if (r.Fhw_in > 0.0f && r.Fhw_in != 1.0f)
        return " ERROR: Fhw_in is neither negative, 0 nor 1, not a valid hanging-wall flag, SKIP TO NEXT RECORD!!!";
    return nullptr;
}

// The derivation takes a given Rrup_in as the rupture distance on the hanging
// wall, and for Rx on the surface projection (where the site is on the hanging wall).
bool uses_rrup_in(const scenario_record& r) {
    return r.in.Rrup_in >= 0.0f && (r.derived.Fhw != 0.0f || r.in.Rjb == 0.0f);
}

}  // namespace

const char* record_fault(const record_inputs& r) {
    if (r.T < 0.0f && r.T != -1.0f) return " ERROR: T<0 and T/=-1, not a valid entry, SKIP TO NEXT RECORD!!!";
    if (r.M < 0.0f) return " ERROR: M is unspecified, SKIP TO NEXT RECORD!!!";
    if (r.Rjb < 0.0f) return " ERROR: Rjb is unspecified, SKIP TO NEXT RECORD!!!";
    if (r.Fhw_in < 0.0f && std::abs(r.Az_in) > 180.0f)
        return " ERROR: Both Fhw_in and az_in are undefined, SKIP TO NEXT RECORD!!!";
    if (r.Vs30 <= 0.0f) return " ERROR: Vs30 is unspecified, SKIP TO NEXT RECORD!!!";
    if (r.Fhw_in == 0.0f && r.Az_in >= 0.0f && r.Az_in <= 180.0f)
        return " ERROR: Inconsistent values of Fhw_in (0) and az_in (>= 0.0); SKIP TO NEXT RECORD!!!";
    if (r.Fhw_in == 1.0f && r.Az_in > -180.0f && r.Az_in < 0.0f)
        return " ERROR: Inconsistent values of Fhw_in (1) and az_in (< 0.0); SKIP TO NEXT RECORD!!!";
    // A plane rupture needs 0 < dip <= 90 (a negative dip stands for unspecified).
    if (r.Dip_in == 0.0f || r.Dip_in > 90.0f)
        return " ERROR: Dip_in = 0 or Dip_in > 90, not a valid dip, SKIP TO NEXT RECORD!!!";
    return flag_fault(r);
}

// The rupture's closest point lies no shallower than its top and no nearer
// horizontally than Rjb, so a given rupture distance is at least
// sqrt(Rjb^2 + Ztor^2), formed as the CY08 hanging-wall taper forms it; on the
// surface projection (Rjb = 0) that is Ztor itself.
const char* geometry_fault(const scenario_record& r) {
    if (!uses_rrup_in(r)) return nullptr;
    const float squares = r.in.Rjb * r.in.Rjb + r.derived.Ztor * r.derived.Ztor;
    if (!(r.in.Rrup_in < std::sqrt(squares))) return nullptr;
    if (r.in.Rjb == 0.0f)
        return " ERROR: Rjb = 0 and Rrup_in < Ztor, no closest point on the rupture, SKIP TO NEXT RECORD!!!";
    return " ERROR: Rrup_in < sqrt(Rjb^2+Ztor^2), nearer than any point of the rupture, SKIP TO NEXT RECORD!!!";
}

const char* check_and_derive_record(const std::string& path_rjb2rrup_coeff_files,
                                    scenario_record& r, rjb2rrup_cache& cache) {
    if (const char* fault = record_fault(r.in)) return fault;
    r.derived = derive_scenario(r.in, path_rjb2rrup_coeff_files, cache);
    return geometry_fault(r);
}

bool azimuth_reset_by_derivation(const record_inputs& in) {
    return record_fault(in) == nullptr && azimuth_is_reset(in.Az_in);
}

model_inputs model_inputs_of(const scenario_record& r) {
    const record_inputs& in = r.in;
    const derived_scenario& d = r.derived;
    model_inputs m;
    m.T = in.T;
    m.rake_unspecified = d.rake_unspecified;
    m.aftershock = in.AS == 1.0f;
    // AS08 takes the distance from the top edge without its side.
    m.as08 = {.Mw = in.M, .Rrup = d.Rrup, .Rjb = in.Rjb, .Rx = std::abs(d.Rx), .Frv = d.Frv_as08,
              .Fnm = d.Fnm_as08, .Fhw = d.Fhw, .Fas = in.AS, .Ztor = d.Ztor, .Dip = d.Dip,
              .W = d.W, .Vs30 = in.Vs30, .Z10 = d.Zsed1p0_AS08};
    m.ba08 = {.Mw = in.M, .Rjb = in.Rjb, .U = d.U, .SS = d.SS, .NS = d.NS, .RS = d.RS,
              .Vs30 = in.Vs30};
    m.cb08 = {.Mw = in.M, .Rrup = d.Rrup, .Rjb = in.Rjb, .Frv = d.Frv_cb08, .Fnm = d.Fnm_cb08,
              .Ztor = d.Ztor, .Dip = d.Dip, .Vs30 = in.Vs30, .Z25 = d.Zsed2p5_km};
    m.cy08 = {.Mw = in.M, .Rrup = d.Rrup, .Rjb = in.Rjb, .Rx = d.Rx, .Fhw = d.Fhw, .Dip = d.Dip,
              .Ztor = d.Ztor, .Frv = d.Frv_cy08, .Fnm = d.Fnm_cy08, .AS = in.AS, .Vs30 = in.Vs30,
              .Z10 = d.Zsed1p0_CY08};
    return m;
}

void evaluate_record(const model_tables& tables, scenario_record& r) {
    r.motion = evaluate_models(tables, model_inputs_of(r));
}

float f_ba08_of(const scenario_record& r) { return ba08_small_magnitude_factor(r.in.M, r.in.Rjb); }

}  // namespace kestrelshake
