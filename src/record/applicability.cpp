// Loading the ranges of applicability and naming the ranges a record lies outside of.
#include "record/applicability.hpp"

#include <array>
#include <fstream>
#include <string_view>

#include "kestrelshake/error.hpp"
#include "text/numbers.hpp"

namespace kestrelshake {

namespace {

// Reads a comma-separated table of bounds and finds those that a record breaks. Names are resolved
// once, while loading: each row becomes a range holding a model code, a mechanism code and a
// function that fetches the bounded value. A query then skips ranges that do not concern the
// record and compares the rest. The results are pointers into the loaded list, so the
// applicability_ranges object must outlive them; the text functions at the end turn them into
// names and messages.
constexpr std::string_view ranges_heading = "model,quantity,mechanism,lower,upper,unit,sources,note";
// The order must match the enumerators of range_mechanism, because parse_range casts the position
// in this list to that type.
constexpr std::array<std::string_view, 4> mechanisms{"any", "strike-slip", "reverse", "normal"};

// Ties a quantity name in the ranges file to the function that reads it from a record. A new
// quantity needs only a new entry in the list below.
struct quantity_slot {
    std::string_view name;
    float (*value)(const scenario_record&);
};
// Each bounded quantity and the record value in use that the models receive.
constexpr std::array<quantity_slot, 7> quantities{{
    {"M", input_value<&record_inputs::M>},
    {"Rrup", derived_value<&derived_scenario::Rrup>},
    {"Rjb", input_value<&record_inputs::Rjb>},
    {"Vs30", input_value<&record_inputs::Vs30>},
    {"Ztor", derived_value<&derived_scenario::Ztor>},
    {"Dip", derived_value<&derived_scenario::Dip>},
    {"Z2p5", derived_value<&derived_scenario::Zsed2p5_km>},
}};

// The position of the text among the names, or N when it is none of them.
template <std::size_t N>
std::size_t position_in(const std::string& text, const std::array<std::string_view, N>& names) {
    std::size_t i = 0;
    while (i < N && text != names[i]) ++i;
    return i;
}

// The pointer refers to the constant list above, so it stays valid for the whole run. Null means
// that the name is unknown.
const quantity_slot* find_quantity(const std::string& name) {
    for (const quantity_slot& q : quantities) {
        if (name == q.name) return &q;
    }
    return nullptr;
}

std::vector<std::string> split_fields(const std::string& line) {
    // Starting with one empty field makes the count one more than the number of commas: "a,,b"
    // gives three fields, the middle one empty. Quotes have no special meaning.
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Never returns, and parse_range depends on that: it uses the quantity pointer and casts the
// positions straight after these checks.
[[noreturn]] void bad_row(const std::string& file_name, int line_number, const std::string& why) {
    throw fatal_error(" ERROR: ranges file " + file_name + " line " + std::to_string(line_number) +
                      ": " + why + "; QUITTING!");
}

applicability_range parse_range(const std::string& line, const std::string& file_name,
                                int line_number) {
    std::vector<std::string> f = split_fields(line);
    // Must come first, since the fields up to f[7] are read without further checks.
    if (f.size() < 8) bad_row(file_name, line_number, "fewer than 8 fields");
    // A note may hold commas: it is the rest of the line.
    for (std::size_t i = 8; i < f.size(); ++i) f[7] += "," + f[i];
    applicability_range r;
    r.model = f[0];
    r.quantity = f[1];
    r.mechanism = f[2];
    r.unit = f[5];
    r.sources = f[6];
    r.note = f[7];
    const std::size_t model = position_in(r.model, model_names);
    if (model == model_names.size()) bad_row(file_name, line_number, "unknown model " + r.model);
    const quantity_slot* quantity = find_quantity(r.quantity);
    if (quantity == nullptr) bad_row(file_name, line_number, "unknown quantity " + r.quantity);
    const std::size_t mechanism = position_in(r.mechanism, mechanisms);
    if (mechanism == mechanisms.size())
        bad_row(file_name, line_number, "unknown mechanism " + r.mechanism);
    // The cast holds only while model_names lists the models in the order of the model_code
    // enumerators.
    r.model_of = static_cast<model_code>(model);
    r.mechanism_code = static_cast<range_mechanism>(mechanism);
    r.value = quantity->value;
    // Equal bounds are accepted and allow just that one value.
    if (!parse_decimal(f[3], r.lower) || !parse_decimal(f[4], r.upper) || r.lower > r.upper)
        bad_row(file_name, line_number, "bounds that are not two numbers, lower first");
    return r;
}

// True when the model gives values for the record (see applicability_ranges::outside).
bool gives_value(const model_code& model, const scenario_record& r) {
    return model_applies(model, r.derived.rake_unspecified, r.in.AS == 1.0f);
}

// Whether the rake falls in the mechanism as the model's own style-of-faulting
// flags classify it (BA08's unspecified mechanism is none of the three).
bool has_mechanism(const model_code& model, const range_mechanism& mechanism,
                   const scenario_record& r) {
    const derived_scenario& d = r.derived;
    float reverse = d.Frv_as08, normal = d.Fnm_as08;
    if (model == model_code::cb08) reverse = d.Frv_cb08, normal = d.Fnm_cb08;
    if (model == model_code::ba08) {
        // An unspecified mechanism leaves BA08 with only its "any" ranges.
        if (d.U == 1.0f) return false;
        reverse = d.RS, normal = d.NS;
    }
    // Reverse is tested before normal, and a rake flagged as neither counts as strike-slip.
    if (reverse == 1.0f) return mechanism == range_mechanism::reverse;
    if (normal == 1.0f) return mechanism == range_mechanism::normal;
    return mechanism == range_mechanism::strike_slip;
}

// A model that gives no value for the record has no ranges to break, so this is settled before the
// mechanism is looked at.
bool applies_to(const applicability_range& range, const scenario_record& r) {
    if (!gives_value(range.model_of, r)) return false;
    return range.mechanism_code == range_mechanism::any ||
           has_mechanism(range.model_of, range.mechanism_code, r);
}

}  // namespace

applicability_ranges::applicability_ranges(const std::string& file_name) {
    std::ifstream in(file_name, std::ios::binary);
    if (!in) throw fatal_error(" ERROR: could not open file " + file_name + " for reading; QUITTING!");
    bool heading_seen = false;
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank and # lines are skipped, so error messages give the true position
        // in the file.
        ++line_number;
        // The file is opened in binary mode, so a Windows line ending leaves a carriage return
        // that would make the heading comparison fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (!heading_seen) {
            if (line != ranges_heading) bad_row(file_name, line_number, "not the heading " + std::string(ranges_heading));
            heading_seen = true;
            continue;
        }
        ranges_.push_back(parse_range(line, file_name, line_number));
    }
    if (!heading_seen) bad_row(file_name, line_number, "no heading line");
}

std::vector<const applicability_range*> applicability_ranges::outside(
    const scenario_record& record) const {
    std::vector<const applicability_range*> found;
    for (const applicability_range& range : ranges_) {
        if (!applies_to(range, record)) continue;
        const float value = bounded_value(range, record);
        // Both bounds belong to the range: with 5 to 8, a value of 8 passes and 8.1 is reported.
        if (value < range.lower || value > range.upper) found.push_back(&range);
    }
    return found;
}

float bounded_value(const applicability_range& range, const scenario_record& record) {
    return range.value(record);
}

// Keeps the order of the list and puts semicolons only between names; an empty list gives an empty
// string.
std::string range_names(const std::vector<const applicability_range*>& ranges) {
    std::string names;
    for (const applicability_range* range : ranges) {
        if (!names.empty()) names += ';';
        names += range->name();
    }
    return names;
}

std::string range_names(const std::vector<const applicability_range*>& ranges,
                        const std::string& model) {
    std::vector<const applicability_range*> of_model;
    for (const applicability_range* range : ranges) {
        if (range->model == model) of_model.push_back(range);
    }
    return range_names(of_model);
}

std::string describe_outside(const applicability_range& range, const scenario_record& record) {
    std::string text = range.name() + ": " + range.quantity + " = " +
                       free_format(bounded_value(range, record));
    if (!range.unit.empty()) text += " " + range.unit;
    text += " is outside " + free_format(range.lower) + " to " + free_format(range.upper);
    // The mechanism is added only when it narrows the range, so an "any" range ends with its upper
    // bound.
    if (range.mechanism != "any") text += " (" + range.mechanism + ")";
    return text;
}

}  // namespace kestrelshake
