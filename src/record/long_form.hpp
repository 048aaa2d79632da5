// The long form of the models' values: one row per scenario and model, with
// the scenario's inputs, the derived values in use, the model, its median and
// three standard deviations of one kind, the median at -/+ nsigma of them, the
// scenario's refusal and the model's ranges it lies outside of. The grid
// command writes it; Python's to_long and grid build it from the table's
// columns that these name.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "kestrelshake/evaluation.hpp"
#include "record/record.hpp"

namespace kestrelshake {

// One value of the long form and where the record holds it.
struct long_form_value {
    std::string_view name;
    float (*value)(const scenario_record&);
};

// The derived values of each row, in column order.
extern const std::array<long_form_value, 11> long_form_derived;

// A model's median and its total (sigma), between-event (tau) and
// within-event (phi) standard deviations of one kind. BA08's depend on whether
// the fault type is given: a rake gives those of a specified type.
struct long_form_model {
    float (*median)(const scenario_record&);
    float (*sigma)(const scenario_record&);
    float (*tau)(const scenario_record&);
    float (*phi)(const scenario_record&);
};
long_form_model long_form_of(const model_code& model, const sigma_kind& kind,
                             const bool& rake_given);

// The heading of the long form: its column names separated by ','.
std::string long_form_heading();

}  // namespace kestrelshake
