// The facade for callers: a scenario value taken along the record path of a
// run (record checks, derivation, evaluation) over the one set of tables.
#include "kestrelshake/facade.hpp"

#include <cmath>

#include "kestrelshake/error.hpp"
#include "kestrelshake/missing.hpp"
#include "record/applicability.hpp"
#include "record/data_files.hpp"
#include "record/record.hpp"
#include "record/long_form.hpp"
#include "record/table_columns.hpp"
#include "text/units.hpp"

namespace kestrelshake {

// What one loaded set holds: the four coefficient tables, the conversion
// directory and the conversion coefficients read from it. The cache is filled
// at load; a derivation only looks its files up (the cache's own atomic
// reads), so a const set serves every thread at once. It is mutable since the
// conversion takes a cache it could fill, though after the load it finds every
// file there.
struct ground_motion_models::tables {
    model_tables coefficients;
    std::string rjb2rrup_dir;  // ending in "/", as the cache finds it without a copy
    mutable rjb2rrup_cache conversion;
    std::optional<applicability_ranges> ranges;
};

namespace {

// A directory as the readers take it: its name ending in "/", since the file
// names are joined straight onto it.
std::string directory_name(const std::filesystem::path& dir) {
    std::string name = dir.empty() ? std::string(".") : dir.string();
    if (name.back() != '/') name += '/';
    return name;
}

// A directory that lacks one of its files is refused at load, before any scenario.
void require_data_files(const std::string& coefficient_dir, const std::string& rjb2rrup_dir) {
    for (const std::string& file : data_files_read(coefficient_dir, rjb2rrup_dir)) {
        if (!file_exists(file)) throw fatal_error(" ERROR: the file " + file + " does not exist; QUITTING!");
    }
}

// A record line cannot hold a value that is not a finite number.
std::optional<std::string> non_finite_input(const record_inputs& values) {
    for (const record_input& input : record_input_list) {
        if (!std::isfinite(values.*input.value)) {
            return "ERROR: " + std::string(input.name) +
                   " is not a finite number, SKIP TO NEXT RECORD!!!";
        }
    }
    return std::nullopt;
}

// The record path up to the derivation: the first refusal's message, or none.
std::optional<std::string> checked_derivation(const ground_motion_models::tables& t,
                                              const record_inputs& values, scenario_record& r) {
    if (auto bad = non_finite_input(values)) return bad;
    r.in = values;
    if (const char* fault = check_and_derive_record(t.rjb2rrup_dir, r, t.conversion)) {
        return message_line(fault);
    }
    return std::nullopt;
}

}  // namespace

const std::array<std::string_view, table_columns>& table_titles() {
    static const std::array<std::string_view, table_columns> titles = [] {
        std::array<std::string_view, table_columns> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = table_column_list[i].title;
        return t;
    }();
    return titles;
}

const std::array<bool, table_columns>& table_marks_no_value() {
    static const std::array<bool, table_columns> marks = [] {
        std::array<bool, table_columns> m{};
        for (std::size_t i = 0; i < m.size(); ++i) m[i] = marks_no_value(table_column_list[i]);
        return m;
    }();
    return marks;
}

const std::array<std::string_view, 15>& table_input_titles() {
    static const std::array<std::string_view, 15> titles = [] {
        std::array<std::string_view, 15> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = column_of_input(record_input_list[i].value).title;
        return t;
    }();
    return titles;
}

const std::vector<std::string_view>& long_form_names() {
    static const std::string heading = long_form_heading();
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n;
        std::string_view rest(heading);
        for (std::size_t comma = rest.find(','); comma != std::string_view::npos; comma = rest.find(',')) {
            n.push_back(rest.substr(0, comma));
            rest.remove_prefix(comma + 1);
        }
        n.push_back(rest);
        return n;
    }();
    return names;
}

const std::vector<long_form_column>& long_form_derived_titles() {
    static const std::vector<long_form_column> columns = [] {
        std::vector<long_form_column> c;
        for (const long_form_value& d : long_form_derived) c.push_back({d.name, title_of_value(d.value)});
        return c;
    }();
    return columns;
}

std::array<std::string_view, 4> long_form_table_titles(const model_code& model, const sigma_kind& kind,
                                                       const bool& rake_given) {
    const long_form_model m = long_form_of(model, kind, rake_given);
    return {title_of_value(m.median), title_of_value(m.sigma), title_of_value(m.tau),
            title_of_value(m.phi)};
}

record_inputs record_values(const scenario_inputs& s) {
    const std::array<std::optional<float>, 15> given{
        s.T,      s.M,      s.Fhw_in, s.Az_in, s.Rjb,  s.Rrup_in,    s.Zhyp_in,    s.rake,
        s.Dip_in, s.W_in,   s.Ztor_in, s.Vs30, s.Zsed1p0_in, s.Zsed2p5_in, s.AS};
    record_inputs in;
    for (std::size_t i = 0; i < record_input_list.size(); ++i) {
        const record_input& input = record_input_list[i];
        in.*input.value = given[i].value_or(input.unspecified);
    }
    return in;
}

std::array<float, table_columns> scenario_evaluation::table_line() const {
    const scenario_record r{inputs, derived, motion};
    return table_values(r, 1.0f);
}

ground_motion_models ground_motion_models::load(const std::filesystem::path& coefficient_dir,
                                                const std::filesystem::path& rjb2rrup_dir,
                                                const std::filesystem::path& ranges_file) {
    auto t = std::make_shared<tables>();
    t->rjb2rrup_dir = directory_name(rjb2rrup_dir);
    require_data_files(directory_name(coefficient_dir), t->rjb2rrup_dir);
    t->conversion.read_all(t->rjb2rrup_dir);
    t->coefficients = load_model_tables(coefficient_dir.string());
    if (!ranges_file.empty()) t->ranges.emplace(ranges_file.string());
    return ground_motion_models(std::move(t));
}

scenario_derivation ground_motion_models::derive(const scenario_inputs& inputs) const {
    scenario_record r;
    scenario_derivation out;
    out.error = checked_derivation(*tables_, record_values(inputs), r);
    if (!out.error) out.derived = r.derived;
    return out;
}

scenario_evaluation ground_motion_models::evaluate(const scenario_inputs& inputs) const {
    return evaluate(record_values(inputs));
}

scenario_evaluation ground_motion_models::evaluate(const record_inputs& values) const {
    scenario_record r;
    scenario_evaluation out;
    out.inputs = values;
    out.error = checked_derivation(*tables_, out.inputs, r);
    if (out.error) return out;
    try {
        evaluate_record(tables_->coefficients, r);
    } catch (const fatal_error& e) {
        // The one refusal of the evaluation: a period outside the tables.
        out.error = message_line(e.what());
        return out;
    }
    out.derived = r.derived;
    out.motion = r.motion;
    if (tables_->ranges) {
        for (const applicability_range* range : tables_->ranges->outside(r)) {
            out.outside_ranges.push_back(range->name());
        }
    }
    return out;
}

}  // namespace kestrelshake
