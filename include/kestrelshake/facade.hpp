// The four 2008 ground-motion models for callers: a scenario as a value, one
// loaded set of tables, and the evaluation of a scenario into every value of a
// line of the output table. A scenario goes the same way as a record of a
// control file (the record checks, the derivation of what it leaves
// unspecified, the four models at its period), so the numbers are those the
// program writes, before the table rounds them.
//
// Units: magnitudes are moment magnitudes; distances, depths of rupture and
// widths in km; angles in degrees; Vs30 in m/s; sediment depths in m
// (Zsed2p5_km in km); periods in s. Medians are linear, in g for PSA and PGA
// and in cm/s for PGV; standard deviations are of the natural log.
//
// Thread safety: a loaded ground_motion_models is read-only; evaluate() and
// derive() may be called on one object (or on copies of it) from any number
// of threads at once, without locks: every table, the Rjb-to-Rrup conversion
// coefficients included, is read at load and only read after it. Several sets
// may be loaded side by side.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/scenario.hpp"

namespace kestrelshake {

// The fifteen inputs of a scenario, in the order of a record line. An input
// left empty is derived (or, for Fhw_in and Az_in, one from the other); a
// negative depth, width, dip, distance, flag or sediment depth counts as
// unspecified too, as in a control file, and so does a rake or azimuth of
// magnitude beyond 180.
struct scenario_inputs {
    float T = 0.0f;                    // period of PSA, s; 0 = PGA, -1 = PGV
    float M = 0.0f;                    // moment magnitude
    std::optional<float> Fhw_in;       // hanging-wall flag: 1 hanging wall, 0 footwall
    std::optional<float> Az_in;        // source-to-site azimuth from strike, -180 to 180
    float Rjb = 0.0f;                  // distance to the surface projection of the rupture
    std::optional<float> Rrup_in;      // distance to the rupture
    std::optional<float> Zhyp_in;      // hypocentral depth
    std::optional<float> rake;         // rake; empty = mechanism unspecified
    std::optional<float> Dip_in;       // dip, 0 < dip <= 90
    std::optional<float> W_in;         // down-dip rupture width
    std::optional<float> Ztor_in;      // depth to the top of the rupture
    float Vs30 = 0.0f;                 // shear-wave velocity of the top 30 m
    std::optional<float> Zsed1p0_in;   // depth to shear-wave velocity 1.0 km/s, m
    std::optional<float> Zsed2p5_in;   // depth to shear-wave velocity 2.5 km/s, m
    float AS = 0.0f;                   // aftershock flag: 1 aftershock, 0 main shock
};

// What the derivation settles for a scenario: the values the models receive
// (scenario.hpp).
using derived_parameters = derived_scenario;

// Number of columns of the output table.
inline constexpr std::size_t table_columns = 52;

// The titles of the output table's columns, in order ("T", "M", "Az_in", ...).
const std::array<std::string_view, table_columns>& table_titles();

// Whether the missing mark in each column stands for no value: a model's
// result or an input a negative value leaves unspecified. Elsewhere -9.99 is
// a value (an azimuth, a rake, Rx).
const std::array<bool, table_columns>& table_marks_no_value();

// The titles of the columns that show the fifteen record inputs, in record
// order ("T", "M", "Fhw_in", ..., "Zsd1p0_in", "Zsd2p5_in", "AS").
const std::array<std::string_view, 15>& table_input_titles();

// The long form of the values: one row per scenario and model, as the grid
// command writes it and Python's grid and to_long build it. Its column names:
// the fifteen inputs, the derived values in use (long_form_derived_titles),
// then model, median, sigma (total), tau (between-event), phi (within-event),
// median_minus, median_plus (median * exp(-/+ nsigma * sigma)), error and
// outside_ranges.
const std::vector<std::string_view>& long_form_names();

// The derived values of the long form, each with the title of the table
// column that holds it ("Az" with "Az_use", "Rrup" with "Rrup_use", ...).
struct long_form_column {
    std::string_view name;
    std::string_view table_title;
};
const std::vector<long_form_column>& long_form_derived_titles();

// The titles of the table columns of a model's median, sigma, tau and phi of
// a sigma_kind (evaluation.hpp) in the long form; BA08's are those of a given
// fault type when the rake is given.
std::array<std::string_view, 4> long_form_table_titles(const model_code& model, const sigma_kind& kind,
                                                       const bool& rake_given);

// The fifteen inputs as a record holds them: an empty input becomes the value a
// control file writes for it (the unspecified mark of record_input_list: the
// missing mark, or 999 for an azimuth or rake).
record_inputs record_values(const scenario_inputs& inputs);

// The outcome of one scenario. When a record check refuses it, error holds the
// check's message and nothing else is set.
struct scenario_evaluation {
    std::optional<std::string> error;
    record_inputs inputs;   // record_values() of the scenario
    // Each model's median and standard deviations (evaluation.hpp); a model
    // that does not apply (BA08 and CB08 for an aftershock, all but BA08 for
    // an unspecified rake) holds the missing mark in every output.
    derived_parameters derived;
    ground_motion motion;
    // The ranges of applicability the scenario lies outside of, named
    // model:quantity ("AS08:M", "CY08:Rrup"), in the ranges file's order;
    // empty when none, or when the models were loaded without a ranges file.
    std::vector<std::string> outside_ranges;

    // The 52 values of the scenario's table line in column order, medians in g
    // (PSA, PGA) or cm/s (PGV), before the table rounds them.
    std::array<float, table_columns> table_line() const;
};

// The derivation alone.
struct scenario_derivation {
    std::optional<std::string> error;
    derived_parameters derived;
};

// One loaded set of tables: the four models' coefficients and the
// Rjb-to-Rrup conversion coefficients.
class ground_motion_models {
public:
    // Loads the coefficient files AS08_COEFS.TXT ... CY08_COEFS.TXT from
    // coefficient_dir and the six conversion files rjb2rrup_*.txt from
    // rjb2rrup_dir; the files are not read again (changing them on disk
    // later changes nothing). A missing or bad file throws
    // kestrelshake::fatal_error with its message.
    // ranges_file: the models' ranges of applicability (the data directory's
    // applicability/ranges.csv), or empty to name none. Copies share the
    // loaded tables.
    static ground_motion_models load(const std::filesystem::path& coefficient_dir,
                                     const std::filesystem::path& rjb2rrup_dir,
                                     const std::filesystem::path& ranges_file = {});

    // The record checks and the derivation of what the scenario leaves unspecified.
    scenario_derivation derive(const scenario_inputs& inputs) const;

    // The checks, the derivation and the four models at the scenario's period
    // (any period from 0.01 s to 10 s, 0 or -1). A period outside the tables
    // is reported in error like a record check.
    scenario_evaluation evaluate(const scenario_inputs& inputs) const;
    // The same for the fifteen values of a record line as a control file holds
    // them (a negative value, or a rake or azimuth beyond +-180, unspecified).
    scenario_evaluation evaluate(const record_inputs& values) const;

    struct tables;

private:
    explicit ground_motion_models(std::shared_ptr<const tables> t) : tables_(std::move(t)) {}
    std::shared_ptr<const tables> tables_;
};

}  // namespace kestrelshake
