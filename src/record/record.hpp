// The way of one scenario record through the program: its fifteen inputs, the
// record checks, the derivation of what it leaves unspecified and the
// evaluation of the four models. The run, the grid and the facade for callers
// all go through these routines, so their numbers agree.
#pragma once

#include <string>

#include "kestrelshake/model_tables.hpp"
#include "kestrelshake/scenario.hpp"

namespace kestrelshake {

// One scenario record: the fifteen values of a control-file line, the values
// derived from them and the four models' results. Units: km, degrees, m/s, m
// (Zsed2p5_km in km), s; medians in g (PSA, PGA) or cm/s (PGV).
struct scenario_record {
    // As read.
    float T = 0, M = 0, Fhw_in = 0, Az_in = 0, Rjb = 0, Rrup_in = 0, Zhyp_in = 0, rake = 0,
          Dip_in = 0, W_in = 0, Ztor_in = 0, Vs30 = 0, Zsed1p0_in = 0, Zsed2p5_in = 0, AS = 0;
    // Derived.
    float Zhyp = 0, W = 0, Dip = 0, Ztor = 0, az = 0, Fhw = 0, Rx = 0, Rrup_calc = 0,
          Rrup_scherbaum = 0, Rrup = 0, Zsed1p0_AS08 = 0, Zsed1p0_CY08 = 0, Zsed2p5_km = 0,
          Fnm_as08 = 0, Frv_as08 = 0, U = 0, SS = 0, NS = 0, RS = 0, Fnm_cb08 = 0,
          Frv_cb08 = 0, Fnm_cy08 = 0, Frv_cy08 = 0;
    bool absrake_gt_180 = false;
    // Results.
    float Y_as08 = 0, Sigest_as08 = 0, Sigmea_as08 = 0, Tau_as08 = 0, SigTest_as08 = 0,
          SigTmea_as08 = 0;
    float Y_ba08 = 0, Sigma_ba08 = 0, Tau_U_ba08 = 0, Tau_M_ba08 = 0, Sig_TU_ba08 = 0,
          Sig_TM_ba08 = 0;
    float Y_cb08 = 0, Sigma_cb08 = 0, Tau_cb08 = 0, SigmaArb_cb08 = 0, SigT_cb08 = 0;
    float Y_cy08 = 0, SigInfer_cy08 = 0, SigMeas_cy08 = 0, Tau_cy08 = 0, SigTinfer_cy08 = 0,
          SigTmeas_cy08 = 0;
};

// Number of values of a record line.
inline constexpr int nvalues_record = 15;

// Puts the values of a record line, in their order, into the record's inputs.
void set_record_inputs(const float* values, scenario_record& record);

// Row positions of one model's period table, found at set-up.
struct period_rows {
    int indx_permin = 0, indx_permax = 0, indx_pgv = 0, indx_pga = 0;
};
struct model_period_rows {
    period_rows as, ba, cb, cy;
};

// Loads the four models' coefficient files from the directory setting (a
// 150-character blank-padded text) and finds the special rows of each period table.
void set_up_models(std::string& path_nga_gmpe_coeff_files, model_period_rows& rows);

// The record checks on the inputs as read, in order: the message of the first
// that fails, or nullptr. Sets the record's absrake_gt_180.
const char* record_fault(scenario_record& record);

// The checks that need the derived geometry: the message of the first that
// fails, or nullptr.
const char* geometry_fault(const scenario_record& record);

// Derives every value the record leaves unspecified (assign_parameters); the
// conversion directory is a 150-character blank-padded text.
void assign_record(std::string& path_rjb2rrup_coeff_files, scenario_record& record);
// The same, with the conversion coefficients taken from the run's cache (the
// directory setting is left as it is).
void assign_record(const std::string& path_rjb2rrup_coeff_files, scenario_record& record,
                   rjb2rrup_cache& cache);

// The record checks and the derivation in the order of a run: record_fault,
// assign_record with the conversion coefficients of the cache, geometry_fault.
// The message of the check that refuses the record, or nullptr; a conversion
// file that cannot be read ends the run (throws).
const char* check_and_derive_record(const std::string& path_rjb2rrup_coeff_files, scenario_record& record,
                                    rjb2rrup_cache& cache);

// Evaluates the four models at the record's period into its result slots:
// of the given tables, or of the default set that set_up_models loads.
void evaluate_record(const model_tables& tables, const model_period_rows& rows,
                     scenario_record& record);
void evaluate_record(const model_period_rows& rows, scenario_record& record);

// The message with which evaluate_record would end the run for the record's
// period (a spectral period outside a model's table), or an empty text. Tests the
// models in the order evaluate_record evaluates them, skipping a model that is
// not evaluated for an unspecified rake, so the message is the one a run gives.
std::string period_fault(const model_period_rows& rows, const scenario_record& record);

// The row positions of the four fixed period tables, as set_up_models finds
// them, without reading any coefficient file.
void find_period_rows(model_period_rows& rows);

// The small-magnitude adjustment of the BA08 median, the factor of the table's
// column "Y-bamod"; 1 from M 5.77 on.
void set_f_ba08(const float& M, const float& Rjb, float& f_ba08);

}  // namespace kestrelshake
