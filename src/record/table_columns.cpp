// The output table's columns.
#include "record/table_columns.hpp"

#include "kestrelshake/error.hpp"
#include "kestrelshake/missing.hpp"

namespace kestrelshake {

namespace {

// Describes the output table as a list of columns and computes a record's line of values from it.
// Each entry joins a title and a field layout to a function that reads the record, a scale and,
// where the column shows an input, that input's member pointer. To fill a line, table_values walks
// the list and column_value reads and scales each entry, using the unit factor that acc_factor_of
// gives the caller. The two lookups search the same list from the front and take the first match.
// The model columns read stored results, so the record must have been evaluated first.
constexpr int sci = 10;

}  // namespace

// Entries follow the member order of table_column; those that stop after the decimals have no
// scale and no input. An input can be set only after the scale, hence the explicit
// column_scale::none. Az_in reads the derived azimuth but still names the input, so a given -180
// shows as 180. Change ncolumns_output together with this list: one entry too few still compiles
// and leaves a last column whose value function is null, which column_value would call.
const std::array<table_column, ncolumns_output> table_column_list{{
    {"T", 10, input_value<&record_inputs::T>, 1, column_form::scientific, sci, 3, column_scale::none, &record_inputs::T},
    {"M", 4, input_value<&record_inputs::M>, 1, column_form::fixed, 4, 2, column_scale::none, &record_inputs::M},
    {"Az_in", 3, derived_value<&derived_scenario::Az_in>, 1, column_form::fixed, 7, 1, column_scale::none,
     &record_inputs::Az_in},
    {"Az_use", 1, derived_value<&derived_scenario::Az_use>, 1, column_form::fixed, 6, 1},
    {"Rjb", 3, input_value<&record_inputs::Rjb>, 1, column_form::fixed, 5, 1, column_scale::none, &record_inputs::Rjb},
    {"Rrup_in", 1, input_value<&record_inputs::Rrup_in>, 1, column_form::fixed, 7, 1, column_scale::none, &record_inputs::Rrup_in},
    {"Rrup_calc", 1, derived_value<&derived_scenario::Rrup_calc>, 3, column_form::fixed, 7, 1},
    {"Rrup_scherbaum", 1, derived_value<&derived_scenario::Rrup_scherbaum>, 9, column_form::fixed, 6, 1},
    {"Rrup_use", 1, derived_value<&derived_scenario::Rrup>, 3, column_form::fixed, 6, 1},
    {"Rx_calc", 1, derived_value<&derived_scenario::Rx>, 1, column_form::fixed, 7, 1},
    {"Zhyp_in", 1, input_value<&record_inputs::Zhyp_in>, 2, column_form::fixed, 6, 2, column_scale::none, &record_inputs::Zhyp_in},
    {"Zhyp_use", 1, derived_value<&derived_scenario::Zhyp>, 3, column_form::fixed, 6, 2},
    {"Fhw_in", 1, input_value<&record_inputs::Fhw_in>, 5, column_form::integer, 2, 0, column_scale::none, &record_inputs::Fhw_in},
    {"Fhw", 1, derived_value<&derived_scenario::Fhw>, 2, column_form::integer, 2, 0},
    {"rake", 3, input_value<&record_inputs::rake>, 1, column_form::fixed, 6, 1, column_scale::none, &record_inputs::rake},
    {"Dip_in", 1, input_value<&record_inputs::Dip_in>, 1, column_form::fixed, 6, 1, column_scale::none, &record_inputs::Dip_in},
    {"Dip_use", 1, derived_value<&derived_scenario::Dip>, 4, column_form::fixed, 4, 1},
    {"W_in", 3, input_value<&record_inputs::W_in>, 1, column_form::fixed, 6, 1, column_scale::none, &record_inputs::W_in},
    {"W_use", 1, derived_value<&derived_scenario::W>, 1, column_form::fixed, 5, 1},
    {"Ztor_in", 1, input_value<&record_inputs::Ztor_in>, 3, column_form::fixed, 5, 1, column_scale::none, &record_inputs::Ztor_in},
    {"Ztor_use", 1, derived_value<&derived_scenario::Ztor>, 5, column_form::fixed, 4, 1},
    {"Vs30", 3, input_value<&record_inputs::Vs30>, 1, column_form::fixed, 6, 1, column_scale::none, &record_inputs::Vs30},
    {"Zsd1p0_in", 1, input_value<&record_inputs::Zsed1p0_in>, 3, column_form::fixed, 7, 1, column_scale::none, &record_inputs::Zsed1p0_in},
    {"Zsd1p0_AS", 1, derived_value<&derived_scenario::Zsed1p0_AS08>, 3, column_form::fixed, 7, 1},
    {"Zsd1p0_CY", 1, derived_value<&derived_scenario::Zsed1p0_CY08>, 3, column_form::fixed, 7, 1},
    {"Zsd2p5_in", 1, input_value<&record_inputs::Zsed2p5_in>, 3, column_form::fixed, 7, 1, column_scale::none, &record_inputs::Zsed2p5_in},
    {"Zsd2p5(km)", 1, derived_value<&derived_scenario::Zsed2p5_km>, 4, column_form::fixed, 7, 3},
    {"AS", 1, input_value<&record_inputs::AS>, 2, column_form::integer, 1, 0, column_scale::none, &record_inputs::AS},
    {"Y_as", 7, motion_value<&ground_motion::as08, &as08_outputs::Y>, 1, column_form::scientific, sci, 3, column_scale::acc_factor},
    {"Sigestv_as", 1, motion_value<&ground_motion::as08, &as08_outputs::Sigest>, 1, column_form::scientific, sci, 3},
    {"Sigmeav_as", 1, motion_value<&ground_motion::as08, &as08_outputs::Sigmea>, 1, column_form::scientific, sci, 3},
    {"Tau_as", 5, motion_value<&ground_motion::as08, &as08_outputs::Tau>, 1, column_form::scientific, sci, 3},
    {"SigTest_as", 1, motion_value<&ground_motion::as08, &as08_outputs::SigTest>, 1, column_form::scientific, sci, 3},
    {"SigTmea_as", 1, motion_value<&ground_motion::as08, &as08_outputs::SigTmea>, 1, column_form::scientific, sci, 3},
    {"Y_ba", 7, motion_value<&ground_motion::ba08, &ba08_outputs::Y>, 1, column_form::scientific, sci, 3, column_scale::acc_factor},
    {"Y-bamod", 4, motion_value<&ground_motion::ba08, &ba08_outputs::Y>, 1, column_form::scientific, sci, 3, column_scale::f_ba08_acc_factor},
    {"Sigma_ba", 3, motion_value<&ground_motion::ba08, &ba08_outputs::Sigma>, 1, column_form::scientific, sci, 3},
    {"Tau_U_ba", 3, motion_value<&ground_motion::ba08, &ba08_outputs::Tau_U>, 1, column_form::scientific, sci, 3},
    {"Sig_TU_ba", 2, motion_value<&ground_motion::ba08, &ba08_outputs::Sig_TU>, 1, column_form::scientific, sci, 3},
    {"Tau_M_ba", 3, motion_value<&ground_motion::ba08, &ba08_outputs::Tau_M>, 1, column_form::scientific, sci, 3},
    {"Sig_TM_ba", 2, motion_value<&ground_motion::ba08, &ba08_outputs::Sig_TM>, 1, column_form::scientific, sci, 3},
    {"Y_cb", 7, motion_value<&ground_motion::cb08, &cb08_outputs::Y>, 1, column_form::scientific, sci, 3, column_scale::acc_factor},
    {"Sigma_cb", 3, motion_value<&ground_motion::cb08, &cb08_outputs::Sigma>, 1, column_form::scientific, sci, 3},
    {"Tau_cb", 5, motion_value<&ground_motion::cb08, &cb08_outputs::Tau>, 1, column_form::scientific, sci, 3},
    {"Sig_Arb_cb", 1, motion_value<&ground_motion::cb08, &cb08_outputs::SigArb>, 1, column_form::scientific, sci, 3},
    {"SigT_cb", 4, motion_value<&ground_motion::cb08, &cb08_outputs::SigT>, 1, column_form::scientific, sci, 3},
    {"Y_cy", 7, motion_value<&ground_motion::cy08, &cy08_outputs::Y>, 1, column_form::scientific, sci, 3, column_scale::acc_factor},
    {"Tau_cy", 5, motion_value<&ground_motion::cy08, &cy08_outputs::Tau>, 1, column_form::scientific, sci, 3},
    {"SigInfr_cy", 1, motion_value<&ground_motion::cy08, &cy08_outputs::SigInfer>, 1, column_form::scientific, sci, 3},
    {"SgTinfr_cy", 1, motion_value<&ground_motion::cy08, &cy08_outputs::SigTinfer>, 1, column_form::scientific, sci, 3},
    {"SigMeas_cy", 1, motion_value<&ground_motion::cy08, &cy08_outputs::SigMeas>, 1, column_form::scientific, sci, 3},
    {"SgTmeas_cy", 1, motion_value<&ground_motion::cy08, &cy08_outputs::SigTmeas>, 1, column_form::scientific, sci, 3},}};

bool marks_no_value(const table_column& c) {
    // The period is the one scientific column tied to an input, so this test separates it from the
    // model results, whose input is null.
    if (c.form == column_form::scientific) return c.input != &record_inputs::T;
    // Derived columns end here, before input_position is asked for the place of an input they do
    // not have.
    if (c.input == nullptr) return false;
    const record_input& input = record_input_list[input_position(c.input)];
    // Both conditions are needed: the input must be one that is derived when left out, and its
    // unspecified value must be the missing mark itself.
    return input.left_out == when_left_out::derived && input.unspecified == missing_mark;
}

float column_value(const table_column& c, const scenario_record& record, const float& acc_factor,
                   const float& f_ba08) {
    const float value = c.value(record);
    // The mark of a model that does not apply is no median: it keeps its value.
    if (value == missing_mark) return value;
    switch (c.scale) {
        case column_scale::acc_factor:
            return acc_factor * value;
        case column_scale::f_ba08_acc_factor: {
            // The two factors are multiplied first and the value last. Float products round at
            // each step, so another order could change the last digits. With f_ba08 0.5, a unit
            // factor of 981 and a median of 0.2, the factor is 490.5 and the column shows 98.1.
            const float factor = f_ba08 * acc_factor;
            return factor * value;
        }
        // Inputs, derived values and the models' standard deviations come here, so a change of the
        // unit factor leaves them as they are.
        case column_scale::none:
            break;
    }
    return value;
}

std::array<float, ncolumns_output> table_values(const scenario_record& record,
                                                const float& acc_factor) {
    // The factor depends only on the record's M and Rjb, so it is formed once per line. It is
    // handed to every column, but only Y-bamod uses it.
    const float f_ba08 = f_ba08_of(record);
    std::array<float, ncolumns_output> values{};
    for (std::size_t i = 0; i < table_column_list.size(); ++i) {
        // The index is shared with table_column_list, so values[i] belongs to the title and field
        // of entry i.
        values[i] = column_value(table_column_list[i], record, acc_factor, f_ba08);
    }
    return values;
}

// Compares member pointers, not values, so two inputs holding equal numbers are not confused. The
// input must be a real member: a null pointer would match the first column that has none, Az_use.
// The reference is to the list itself and stays valid for the whole run.
const table_column& column_of_input(float record_inputs::*input) {
    for (const table_column& c : table_column_list) {
        if (c.input == input) return c;
    }
    throw fatal_error(" ERROR: no column of the table shows the input; QUITTING!");
}

std::string_view title_of_value(float (*value)(const scenario_record&)) {
    for (const table_column& c : table_column_list) {
        // The match is on the function's address, so the caller must pass the same template
        // instance as the list: derived_value of Rx gives "Rx_calc", while another function
        // returning the same number finds nothing. The BA08 median stands in two columns, and the
        // first one, "Y_ba", is returned.
        if (c.value == value) return c.title;
    }
    return {};
}

float acc_factor_of(const float& T, const bool& output_in_gals) {
    // A period of 0 or more is PGA or PSA, held in g, so 0.2 g becomes 196.2 cm/s/s when gals are
    // asked for. PGV, with T = -1, is already in cm/s and keeps the factor 1 whatever the setting.
    return (T >= 0.0f && output_in_gals) ? 981.0f : 1.0f;
}

}  // namespace kestrelshake
