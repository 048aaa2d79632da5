// The way of one scenario record through the program: its fifteen inputs, the
// record checks, the derivation of what it leaves unspecified and the
// evaluation of the four models. The facade for callers takes every record
// through these routines, and the run, the grid and the check through the
// facade's, so their numbers agree.
//
// A spectral period outside the models' tables (0.01 to 10 s) is met in three
// ways, all with the message of period_fault (evaluation.hpp): the grid
// refuses it as it reads its options, before any scenario; a run ends at the
// record (evaluate_record throws); the facade reports the scenario refused
// with the message, as a record check refuses one; check lists it as the
// error a run would end with.
#pragma once

#include <string>

#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/model_tables.hpp"
#include "kestrelshake/scenario.hpp"

namespace kestrelshake {

// One scenario record: the fifteen values of a control-file line, the values
// derived from them and the four models' results. Units: km, degrees, m/s, m
// (Zsed2p5_km in km), s; medians in g (PSA, PGA) or cm/s (PGV).
struct scenario_record {
    record_inputs in;
    derived_scenario derived;
    ground_motion motion;
};

// The value a record holds of one of its inputs, derived values and results,
// as plain functions (for tables of the record's quantities).
template <float record_inputs::*value>
float input_value(const scenario_record& r) {
    return r.in.*value;
}
template <float derived_scenario::*value>
float derived_value(const scenario_record& r) {
    return r.derived.*value;
}
template <auto model, auto value>
float motion_value(const scenario_record& r) {
    return (r.motion.*model).*value;
}

// Number of values of a record line.
inline constexpr int nvalues_record = static_cast<int>(record_input_list.size());

// Puts the values of a record line, in their order, into the record's inputs.
void set_record_inputs(const float* values, record_inputs& in);

// The record checks on the inputs as read, in order: the message of the first
// that fails, or nullptr.
const char* record_fault(const record_inputs& in);

// The checks that need the derived geometry: the message of the first that
// fails, or nullptr.
const char* geometry_fault(const scenario_record& record);

// The record checks and the derivation in the order of a run: record_fault,
// derive_scenario with the conversion coefficients of the cache (the
// directory setting is read as trimmed), geometry_fault. The message of the
// check that refuses the record, or nullptr; the derivation's azimuth note is
// in record.derived whenever the derivation has run. A conversion file that
// cannot be read ends the run (throws).
const char* check_and_derive_record(const std::string& path_rjb2rrup_coeff_files,
                                    scenario_record& record, rjb2rrup_cache& cache);

// Whether the derivation of a record with these inputs takes its azimuth -180
// as +180 (for the note of a record whose derivation ended the run).
bool azimuth_reset_by_derivation(const record_inputs& in);

// What each model reads of a derived record.
model_inputs model_inputs_of(const scenario_record& record);

// Evaluates the four models at the record's period into its results. A
// spectral period outside the tables ends with period_fault's message (throws).
void evaluate_record(const model_tables& tables, scenario_record& record);

// The factor of the BA08 median in the table's column "Y-bamod"
// (ba08_small_magnitude_factor of the record's M and Rjb).
float f_ba08_of(const scenario_record& record);

}  // namespace kestrelshake
