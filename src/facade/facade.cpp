// The facade for callers: a scenario value taken along the record path of a
// run (record checks, derivation, evaluation) over the one set of tables.
#include "kestrelshake/facade.hpp"

#include <cmath>

#include "kestrelshake/error.hpp"
#include "kestrelshake/missing.hpp"
#include "record/applicability.hpp"
#include "record/data_files.hpp"
#include "record/record.hpp"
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

// A message as the record path writes it, without its leading blanks; of a
// message of several lines, the first.
std::string message_text(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    text.remove_prefix(first);
    return std::string(text.substr(0, text.find('\n')));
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
        return message_text(fault);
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
    scenario_record r;
    scenario_evaluation out;
    out.inputs = record_values(inputs);
    out.error = checked_derivation(*tables_, out.inputs, r);
    if (out.error) return out;
    try {
        evaluate_record(tables_->coefficients, r);
    } catch (const fatal_error& e) {
        // The one refusal of the evaluation: a period outside the tables.
        out.error = message_text(e.what());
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
