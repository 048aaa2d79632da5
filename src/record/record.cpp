// The record checks, the derivation and the evaluation of one scenario record.
#include "record/record.hpp"

#include <algorithm>
#include <cmath>

#include "kestrelshake/error.hpp"
#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/missing.hpp"
#include "kestrelshake/scenario.hpp"
#include "math/float_math.hpp"

namespace kestrelshake {

void set_record_inputs(const float* v, scenario_record& r) {
    r.T = v[0], r.M = v[1], r.Fhw_in = v[2], r.Az_in = v[3], r.Rjb = v[4], r.Rrup_in = v[5];
    r.Zhyp_in = v[6], r.rake = v[7], r.Dip_in = v[8], r.W_in = v[9], r.Ztor_in = v[10];
    r.Vs30 = v[11], r.Zsed1p0_in = v[12], r.Zsed2p5_in = v[13], r.AS = v[14];
}

void set_up_models(std::string& path_nga_gmpe_coeff_files, model_period_rows& rows) {
    period_rows& as = rows.as;
    period_rows& ba = rows.ba;
    period_rows& cb = rows.cb;
    period_rows& cy = rows.cy;
    model_setup(path_nga_gmpe_coeff_files,
                per_as.data(), nper_as, as.indx_permin, as.indx_permax, as.indx_pgv, as.indx_pga,
                per_ba.data(), nper_ba, ba.indx_permin, ba.indx_permax, ba.indx_pgv, ba.indx_pga,
                per_cb.data(), nper_cb, cb.indx_permin, cb.indx_permax, cb.indx_pgv, cb.indx_pga,
                per_cy.data(), nper_cy, cy.indx_permin, cy.indx_permax, cy.indx_pgv, cy.indx_pga);
}

namespace {

// The models take AS and Fhw as weights of their aftershock and hanging-wall
// terms: anything but 0 or 1 would scale those terms (a negative Fhw_in stands
// for unspecified).
const char* flag_fault(const scenario_record& r) {
    if (r.AS != 0.0f && r.AS != 1.0f)
        return " ERROR: AS is neither 0 nor 1, not a valid aftershock flag, SKIP TO NEXT RECORD!!!";
    if (r.Fhw_in > 0.0f && r.Fhw_in != 1.0f)
        return " ERROR: Fhw_in is neither negative, 0 nor 1, not a valid hanging-wall flag, SKIP TO NEXT RECORD!!!";
    return nullptr;
}

// The derivation takes a given Rrup_in as the rupture distance on the hanging
// wall, and for Rx on the surface projection (where the site is on the hanging wall).
bool uses_rrup_in(const scenario_record& r) {
    return r.Rrup_in >= 0.0f && (r.Fhw != 0.0f || r.Rjb == 0.0f);
}

}  // namespace

const char* record_fault(scenario_record& r) {
    if (r.T < 0.0f && r.T != -1.0f) return " ERROR: T<0 and T/=-1, not a valid entry, SKIP TO NEXT RECORD!!!";
    if (r.M < 0.0f) return " ERROR: M is unspecified, SKIP TO NEXT RECORD!!!";
    if (r.Rjb < 0.0f) return " ERROR: Rjb is unspecified, SKIP TO NEXT RECORD!!!";
    if (r.Fhw_in < 0.0f && std::abs(r.Az_in) > 180.0f)
        return " ERROR: Both Fhw_in and az_in are undefined, SKIP TO NEXT RECORD!!!";
    if (r.Vs30 <= 0.0f) return " ERROR: Vs30 is unspecified, SKIP TO NEXT RECORD!!!";
    r.absrake_gt_180 = std::abs(r.rake) > 180.0f;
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
    const float squares = r.Rjb * r.Rjb + r.Ztor * r.Ztor;
    if (!(r.Rrup_in < std::sqrt(squares))) return nullptr;
    if (r.Rjb == 0.0f)
        return " ERROR: Rjb = 0 and Rrup_in < Ztor, no closest point on the rupture, SKIP TO NEXT RECORD!!!";
    return " ERROR: Rrup_in < sqrt(Rjb^2+Ztor^2), nearer than any point of the rupture, SKIP TO NEXT RECORD!!!";
}

void assign_record(const std::string& path_rjb2rrup_coeff_files, scenario_record& r,
                   rjb2rrup_cache& cache) {
    assign_parameters(r.M, r.Fhw_in, r.Az_in, r.Rjb, r.Rrup_in, r.Zhyp_in, r.rake, r.Dip_in, r.W_in,
                      r.Ztor_in, r.Vs30, r.Zsed1p0_in, r.Zsed2p5_in, r.Zhyp, r.W, r.Dip, r.Ztor, r.az,
                      path_rjb2rrup_coeff_files, r.Fhw, r.Rx, r.Rrup_calc, r.Rrup_scherbaum, r.Rrup,
                      r.Zsed1p0_AS08, r.Zsed1p0_CY08, r.Zsed2p5_km, r.Fnm_as08, r.Frv_as08, r.U, r.SS,
                      r.NS, r.RS, r.Fnm_cb08, r.Frv_cb08, r.Fnm_cy08, r.Frv_cy08, missing_mark, cache);
}

void assign_record(std::string& path_rjb2rrup_coeff_files, scenario_record& r) {
    assign_parameters(r.M, r.Fhw_in, r.Az_in, r.Rjb, r.Rrup_in, r.Zhyp_in, r.rake, r.Dip_in, r.W_in,
                      r.Ztor_in, r.Vs30, r.Zsed1p0_in, r.Zsed2p5_in, r.Zhyp, r.W, r.Dip, r.Ztor, r.az,
                      path_rjb2rrup_coeff_files, r.Fhw, r.Rx, r.Rrup_calc, r.Rrup_scherbaum, r.Rrup,
                      r.Zsed1p0_AS08, r.Zsed1p0_CY08, r.Zsed2p5_km, r.Fnm_as08, r.Frv_as08, r.U, r.SS,
                      r.NS, r.RS, r.Fnm_cb08, r.Frv_cb08, r.Fnm_cy08, r.Frv_cy08, missing_mark);
}

const char* check_and_derive_record(const std::string& path_rjb2rrup_coeff_files, scenario_record& r,
                                    rjb2rrup_cache& cache) {
    if (const char* fault = record_fault(r)) return fault;
    assign_record(path_rjb2rrup_coeff_files, r, cache);
    return geometry_fault(r);
}

void evaluate_record(const model_period_rows& rows, scenario_record& r) {
    evaluate_record(default_model_tables(), rows, r);
}

void evaluate_record(const model_tables& tables, const model_period_rows& rows,
                     scenario_record& r) {
    const period_rows& as = rows.as;
    const period_rows& ba = rows.ba;
    const period_rows& cb = rows.cb;
    const period_rows& cy = rows.cy;
    get_gm_for_as08_ba08_cb08_cy08(
        tables, r.M, r.AS, r.Dip, r.W, r.Ztor, r.Vs30, r.Rrup, r.Rjb, r.Rx, r.Fhw, r.T,
        per_as.data(), nper_as, as.indx_permin, as.indx_permax,
        per_ba.data(), nper_ba, ba.indx_permin, ba.indx_permax,
        per_cb.data(), nper_cb, cb.indx_permin, cb.indx_permax,
        per_cy.data(), nper_cy, cy.indx_permin, cy.indx_permax,
        r.Zsed1p0_AS08, r.Zsed1p0_CY08, r.Zsed2p5_km, r.Frv_as08, r.Fnm_as08, r.U, r.SS, r.NS, r.RS,
        r.Frv_cb08, r.Fnm_cb08, r.Frv_cy08, r.Fnm_cy08,
        r.Y_as08, r.Sigest_as08, r.Sigmea_as08, r.Tau_as08, r.SigTest_as08, r.SigTmea_as08,
        r.Y_ba08, r.Sigma_ba08, r.Tau_U_ba08, r.Tau_M_ba08, r.Sig_TU_ba08, r.Sig_TM_ba08,
        r.Y_cb08, r.Sigma_cb08, r.Tau_cb08, r.SigmaArb_cb08, r.SigT_cb08,
        r.Y_cy08, r.SigInfer_cy08, r.SigMeas_cy08, r.Tau_cy08, r.SigTinfer_cy08, r.SigTmeas_cy08,
        missing_mark, r.absrake_gt_180);
}

std::string period_fault(const model_period_rows& rows, const scenario_record& r) {
    struct table {
        const float* per;
        int nper;
        const period_rows& at;
        bool needs_rake;
    };
    const table tables[] = {{per_as.data(), nper_as, rows.as, true},
                            {per_ba.data(), nper_ba, rows.ba, false},
                            {per_cb.data(), nper_cb, rows.cb, true},
                            {per_cy.data(), nper_cy, rows.cy, true}};
    for (const table& t : tables) {
        if (t.needs_rake && r.absrake_gt_180) continue;
        try {
            trap_per_outside_range(r.T, t.per, t.nper, t.at.indx_permin, t.at.indx_permax);
        } catch (const fatal_error& e) {
            return e.what();
        }
    }
    return {};
}

void find_period_rows(model_period_rows& rows) {
    get_indices(per_as.data(), nper_as, rows.as.indx_permin, rows.as.indx_permax, rows.as.indx_pgv, rows.as.indx_pga);
    get_indices(per_ba.data(), nper_ba, rows.ba.indx_permin, rows.ba.indx_permax, rows.ba.indx_pgv, rows.ba.indx_pga);
    get_indices(per_cb.data(), nper_cb, rows.cb.indx_permin, rows.cb.indx_permax, rows.cb.indx_pgv, rows.cb.indx_pga);
    get_indices(per_cy.data(), nper_cy, rows.cy.indx_permin, rows.cy.indx_permax, rows.cy.indx_pgv, rows.cy.indx_pga);
}

// Small-magnitude adjustment of the BA08 median: 10^(max(0, 3.888 - 0.674 M)
// - max(0, 2.933 - 0.51 M) log10(Rjb + 10)); 1 from M 5.77 on.
void set_f_ba08(const float& M, const float& Rjb, float& f_ba08) {
    const float distance = Rjb + 10.0f;
    const float exponent = std::max(0.0f, 3.888f - 0.674f * M) -
                           std::max(0.0f, 2.933f - 0.51f * M) * std::log10(distance);
    f_ba08 = math::pow(10.0f, exponent);
}

}  // namespace kestrelshake
