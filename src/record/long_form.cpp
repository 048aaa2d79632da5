// The long form's columns.
#include "record/long_form.hpp"

namespace kestrelshake {

namespace {

// Names the long form's columns and pairs its derived values and model results with plain
// functions that read them from a scenario record. The heading joins the record inputs, the
// derived values and then the model columns, so whatever writes a row must follow that order. The
// functions only read what the record already stores, so it has to be derived and evaluated before
// they are called.
template <float derived_scenario::*value>
constexpr long_form_value derived(std::string_view name) {
    return {name, derived_value<value>};
}

// The columns of each row after the derived values.
constexpr std::array<std::string_view, 9> model_columns{
    "model", "median", "sigma", "tau", "phi", "median_minus", "median_plus", "error", "outside_ranges"};

using g = ground_motion;

}  // namespace

// An entry's position fixes its place in the heading. The names are the long form's own: Az_use is
// called Az here but keeps its full name in the output table.
const std::array<long_form_value, 11> long_form_derived{{
    derived<&derived_scenario::Az_use>("Az"),
    derived<&derived_scenario::Fhw>("Fhw"),
    derived<&derived_scenario::Rrup>("Rrup"),
    derived<&derived_scenario::Rx>("Rx"),
    derived<&derived_scenario::Ztor>("Ztor"),
    derived<&derived_scenario::W>("W"),
    derived<&derived_scenario::Dip>("Dip"),
    derived<&derived_scenario::Zhyp>("Zhyp"),
    derived<&derived_scenario::Zsed1p0_AS08>("Zsed1p0_AS08"),
    derived<&derived_scenario::Zsed1p0_CY08>("Zsed1p0_CY08"),
    derived<&derived_scenario::Zsed2p5_km>("Zsed2p5_km"),
}};

// Each flag matters to some models only: vs30_measured to AS08 and CY08, rake_given to BA08,
// arbitrary_component to CB08.
long_form_model long_form_of(const model_code& model, const sigma_kind& kind,
                             const bool& rake_given) {
    const bool measured = kind.vs30_measured;
    switch (model) {
        case model_code::as08:
            return {motion_value<&g::as08, &as08_outputs::Y>,
                    measured ? motion_value<&g::as08, &as08_outputs::SigTmea>
                             : motion_value<&g::as08, &as08_outputs::SigTest>,
                    motion_value<&g::as08, &as08_outputs::Tau>,
                    measured ? motion_value<&g::as08, &as08_outputs::Sigmea>
                             : motion_value<&g::as08, &as08_outputs::Sigest>};
        // A given rake switches sigma and tau together, so that both belong to the same case; phi
        // is common to the two.
        case model_code::ba08:
            return {motion_value<&g::ba08, &ba08_outputs::Y>,
                    rake_given ? motion_value<&g::ba08, &ba08_outputs::Sig_TM>
                               : motion_value<&g::ba08, &ba08_outputs::Sig_TU>,
                    rake_given ? motion_value<&g::ba08, &ba08_outputs::Tau_M>
                               : motion_value<&g::ba08, &ba08_outputs::Tau_U>,
                    motion_value<&g::ba08, &ba08_outputs::Sigma>};
        case model_code::cb08:
            return {motion_value<&g::cb08, &cb08_outputs::Y>,
                    kind.arbitrary_component ? motion_value<&g::cb08, &cb08_outputs::SigArb>
                                             : motion_value<&g::cb08, &cb08_outputs::SigT>,
                    motion_value<&g::cb08, &cb08_outputs::Tau>,
                    motion_value<&g::cb08, &cb08_outputs::Sigma>};
        // CY08 is handled by the return below the switch, so every path ends in a return.
        case model_code::cy08:
            break;
    }
    return {motion_value<&g::cy08, &cy08_outputs::Y>,
            measured ? motion_value<&g::cy08, &cy08_outputs::SigTmeas>
                     : motion_value<&g::cy08, &cy08_outputs::SigTinfer>,
            motion_value<&g::cy08, &cy08_outputs::Tau>,
            measured ? motion_value<&g::cy08, &cy08_outputs::SigMeas>
                     : motion_value<&g::cy08, &cy08_outputs::SigInfer>};
}

std::string long_form_heading() {
    std::string heading;
    const auto add = [&](std::string_view name) {
        // The comma goes before each name but the first, so the heading has none at either end.
        if (!heading.empty()) heading += ',';
        heading += name;
    };
    for (const record_input& input : record_input_list) add(input.name);
    for (const long_form_value& d : long_form_derived) add(d.name);
    for (std::string_view name : model_columns) add(name);
    return heading;
}

}  // namespace kestrelshake
