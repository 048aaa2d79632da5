// The grid command: a cross product of record inputs through the record path.
#include "driver/grid.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <streambuf>

#include "driver/control_file.hpp"
#include "driver/csv_table.hpp"
#include "driver/output_table.hpp"
#include "kestrelshake/driver.hpp"
#include "kestrelshake/error.hpp"
#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/missing.hpp"
#include "kestrelshake/statistics.hpp"
#include "record/applicability.hpp"
#include "record/data_files.hpp"
#include "record/long_form.hpp"
#include "text/console.hpp"
#include "text/fixed_text.hpp"
#include "text/numbers.hpp"
#include "text/units.hpp"

namespace kestrelshake {

namespace {

constexpr std::size_t input_Fhw = input_position(&record_inputs::Fhw_in);
constexpr std::size_t input_Az = input_position(&record_inputs::Az_in);

// The values an input may take, and the scenarios of a grid: beyond them a
// grid is a mistake (a count typed with too many digits) rather than a wish,
// and its output would fill a disk.
constexpr int most_values_per_input = 1000000;
constexpr double most_scenarios = 1e8;


std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

bool parse_count(std::string_view text, int& n) {
    if (text.empty() || text.size() > 9) return false;
    n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n >= 1;
}

bool all_finite(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Every period any model tabulates, PGV (-1) and PGA (0) included, increasing.
std::vector<float> every_tabulated_period() {
    std::vector<float> periods(per_as.begin(), per_as.end());
    periods.insert(periods.end(), per_ba.begin(), per_ba.end());
    periods.insert(periods.end(), per_cb.begin(), per_cb.end());
    periods.insert(periods.end(), per_cy.begin(), per_cy.end());
    std::sort(periods.begin(), periods.end());
    periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
    return periods;
}

std::string parse_range(std::string_view text, std::vector<float>& values) {
    const std::vector<std::string_view> parts = split(text, ':');
    float lo = 0.0f, hi = 0.0f;
    int n = 0;
    if (parts.size() < 3 || parts.size() > 4 || !parse_decimal(parts[0], lo) ||
        !parse_decimal(parts[1], hi) || !parse_count(parts[2], n)) {
        return "'" + std::string(text) + "' is not a range lo:hi:n or lo:hi:n:log (n a whole number from 1)";
    }
    if (n > most_values_per_input) {
        return "'" + std::string(text) + "': " + std::to_string(n) + " values, more than the " +
               std::to_string(most_values_per_input) + " an input may take";
    }
    const bool in_log = parts.size() == 4;
    if (in_log && parts[3] != "log") return "'" + std::string(text) + "': the fourth part of a range can only be log";
    if (in_log && (lo <= 0.0f || hi <= 0.0f)) return "'" + std::string(text) + "': a range in logarithm needs lo and hi above 0";
    values.clear();
    const float ratio = hi / lo;
    for (int i = 0; i < n; ++i) {
        const float t = n == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(n - 1);
        values.push_back(in_log ? lo * std::pow(ratio, t) : lo + (hi - lo) * t);
    }
    if (n > 1) values.back() = hi;
    if (!all_finite(values)) {
        return "'" + std::string(text) + "' gives values that are not finite numbers (the range overflows "
               "single precision)";
    }
    return {};
}

std::string parse_list(std::string_view text, std::vector<float>& values) {
    values.clear();
    for (std::string_view item : split(text, ',')) {
        float v = 0.0f;
        if (!parse_decimal(item, v)) return "'" + std::string(item) + "' is not a number";
        values.push_back(v);
    }
    return {};
}

std::string check_periods(const std::vector<float>& periods) {
    const float shortest = per_as[0], longest = per_as[nper_as - 3];
    for (float T : periods) {
        if (T > 0.0f && (T < shortest || T > longest)) {
            return "the period " + free_format(T) + " s lies outside the models' tables (" +
                   free_format(shortest) + " to " + free_format(longest) + " s; 0 = PGA, -1 = PGV)";
        }
    }
    return {};
}

// One model's values in the long CSV.
struct model_row {
    std::string_view model;
    float median, sigma, tau, phi;
};

std::array<model_row, model_count> model_rows(const scenario_record& r, const grid_request& q) {
    std::array<model_row, model_count> rows{};
    for (std::size_t k = 0; k < model_count; ++k) {
        const long_form_model m = long_form_of(model_codes[k], {q.vs30_measured, q.arbitrary_component},
                                               !r.derived.rake_unspecified);
        rows[k] = {model_names[k], m.median(r), m.sigma(r), m.tau(r), m.phi(r)};
    }
    return rows;
}

std::string field(const float& value) { return value == missing_mark ? std::string() : csv_number(value); }

// A statistic as the CSV writes it: the shortest text of its single-precision value.
std::string statistic(double value) { return csv_number(static_cast<float>(value)); }

// The fields of the levels asked for, each after a comma; empty without answers.
std::string level_fields(const std::optional<level_answers>& a, const level_request& levels) {
    std::string fields;
    const std::size_t n = levels.percentiles.size() + levels.epsilons.size() + levels.levels.size();
    if (!a) return std::string(n, ',');
    for (const std::vector<double>* values : {&a->at_percentile, &a->at_epsilon, &a->exceedance}) {
        for (double v : *values) (fields += ',') += statistic(v);
    }
    return fields;
}

std::string dropped_names(const std::array<bool, model_count>& dropped) {
    std::string names;
    for (std::size_t k = 0; k < model_count; ++k) {
        if (dropped[k]) (names += names.empty() ? "" : ";") += model_names[k];
    }
    return names;
}

// The statistics fields of a model's row: its sigma kind, its weight in the
// combination (empty when there is none), the truncation and its levels.
std::string model_statistics_fields(const std::string& kind, const scenario_statistics& s, std::size_t k,
                                    const statistics_request& q) {
    std::string fields = "," + kind + ",";
    if (s.combined) fields += statistic(s.models[k].weight);
    fields += ",,,,";
    if (q.combination.truncation > 0.0) fields += number_text(q.combination.truncation);
    return fields + ",,,," + level_fields(s.models[k].answers, q.levels);
}

// The statistics fields of the combined row: the sigma kind, the convention,
// the weights used and the models dropped, the truncation, the moments and the levels.
std::string combined_statistics_fields(const std::string& kind, const scenario_statistics& s,
                                       const statistics_request& q, bool refused) {
    std::string fields = "," + kind + ",," + std::string(rule_name(q.combination.rule)) + ",";
    if (s.combined) fields += weights_text(s.combined->weights);
    fields += ",";
    if (s.combined) {
        fields += dropped_names(s.combined->dropped);
    } else if (!refused) {
        std::array<bool, model_count> none_given{};
        for (std::size_t k = 0; k < model_count; ++k) none_given[k] = !s.models[k].estimate.given();
        fields += dropped_names(none_given);
    }
    fields += ",";
    if (q.combination.truncation > 0.0) fields += number_text(q.combination.truncation);
    if (s.combined) {
        for (double v : {s.combined->mean_ln, s.combined->sigma_aleatory, s.combined->sigma_between,
                         s.combined->sigma_total}) {
            (fields += ',') += statistic(v);
        }
    } else {
        fields += ",,,,";
    }
    return fields + level_fields(s.combined_answers, q.levels);
}

// One grid: its axes (the values of every input, defaults filled in) and output.
class grid_run {
public:
    grid_run(const grid_request& request, const grid_data& data, std::ostream& messages)
        : q_(request), d_(data), messages_(messages) {
        // An input left out holds its unspecified mark, or its default (a main
        // shock), which then counts as given.
        for (std::size_t i = 0; i < record_input_list.size(); ++i) {
            const record_input& input = record_input_list[i];
            given_[i] = !q_.values[i].empty() || input.left_out == when_left_out::default_value;
            axes_[i] = !q_.values[i].empty() ? q_.values[i] : std::vector<float>{input.left_out_value()};
        }
        // A footwall site when neither side nor azimuth is given.
        if (!given_[input_Fhw] && !given_[input_Az]) axes_[input_Fhw] = {0.0f}, given_[input_Fhw] = true;
    }

    // Stops at the first write that fails: the rest could not be written either.
    void write_all(std::ostream& data) {
        data_ = &data;
        write_heading();
        std::array<std::size_t, nvalues_record> at{};
        while (*data_) {
            evaluate_scenario(at);
            if (!advance(at)) return;
        }
    }

private:
    // The next combination; the last input varies fastest.
    bool advance(std::array<std::size_t, nvalues_record>& at) const {
        for (int i = nvalues_record - 1; i >= 0; --i) {
            if (++at[i] < axes_[i].size()) return true;
            at[i] = 0;
        }
        return false;
    }

    void write_heading() {
        if (!q_.table) {
            *data_ << long_form_heading();
            if (q_.statistics) *data_ << statistics_heading(q_.statistics->levels);
            *data_ << '\n';
            return;
        }
        std::string titles;
        format_title_line(titles);
        *data_ << "! Units of PGV: cm/s\n! Units of PSA, PGA: g\n!\n" << titles << '\n';
    }

    void evaluate_scenario(const std::array<std::size_t, nvalues_record>& at) {
        float v[nvalues_record];
        for (int i = 0; i < nvalues_record; ++i) v[i] = axes_[i][at[i]];
        scenario_record r;
        set_record_inputs(v, r.in);
        const char* fault = derive_with_note(d_.conversion_setting, r, d_.conversion, console_text_);
        pass_on_console_lines();
        if (fault != nullptr) {
            refused(v, fault);
            return;
        }
        evaluate_record(d_.coefficients, r);
        if (r.derived.rake_unspecified) note_unspecified_rake();
        const float acc_factor = acc_factor_of(r.in.T, false);
        const float f_ba08 = f_ba08_of(r);
        std::string non_finite;
        non_finite_columns(r, acc_factor, f_ba08, non_finite);
        if (!non_finite.empty()) warn_of_non_finite_values(v, non_finite);
        if (q_.table) {
            write_table_line(r, acc_factor, f_ba08);
        } else {
            write_csv_rows(v, r, d_.ranges->outside(r));
        }
    }

    // The derivation's note (an azimuth reset) is a message, once per grid.
    void pass_on_console_lines() {
        std::size_t start = 0;
        while (start < console_text_.size()) {
            std::size_t end = console_text_.find('\n', start);
            end = end == std::string::npos ? console_text_.size() : end + 1;
            std::string line = console_text_.substr(start, end - start);
            if (console_lines_seen_.insert(line).second) messages_ << line;
            start = end;
        }
        console_text_.clear();
    }

    // Without a style of faulting most models give nothing: said once per grid,
    // since an empty column is easily read as a failure.
    void note_unspecified_rake() {
        if (rake_noted_) return;
        rake_noted_ = true;
        std::vector<std::string_view> without;
        for (std::size_t m = 0; m < model_count; ++m) {
            if (!model_applies(static_cast<model_code>(m), true, false)) without.push_back(model_names[m]);
        }
        std::string names;
        for (std::size_t i = 0; i < without.size(); ++i) {
            names += i == 0 ? "" : i + 1 == without.size() ? " and " : ", ";
            names += without[i];
        }
        messages_ << "note: the rake is unspecified (no --rake or --mechanism, or |rake| > 180), so " << names
                  << " give no values; give --rake or --mechanism strike-slip|normal|reverse\n";
    }

    std::string scenario_values(const float* v) const {
        std::string text;
        for (int i = 0; i < nvalues_record; ++i) text += ' ' + free_format(v[i]);
        return text;
    }

    // A scenario the checks accept may still drive a model beyond numbers (a
    // vanishing Vs30): its rows are written as they are, and said so, as a run does.
    void warn_of_non_finite_values(const float* v, const std::string& titles) {
        messages_ << "warning: scenario" << scenario_values(v)
                  << " gives values that are not finite (NaN or Inf) in the columns " << titles
                  << "; written as they are\n";
    }

    void refused(const float* v, const char* fault) {
        const std::string message = message_line(fault);
        if (q_.table) {
            messages_ << "skipped scenario" << scenario_values(v) << ": " << message << '\n';
            return;
        }
        const std::string inputs = input_fields(v);
        std::optional<scenario_statistics> none;
        if (q_.statistics) none = statistics_of(model_estimates{}, v[0], *q_.statistics);
        for (std::size_t k = 0; k < model_count; ++k) {
            *data_ << inputs << std::string(long_form_derived.size(), ',') << model_names[k] << ",,,,,,,"
                   << csv_text(message) << ',';
            if (none) *data_ << model_statistics_fields(kind_, *none, k, *q_.statistics);
            *data_ << '\n';
        }
        if (none) {
            *data_ << inputs << std::string(11, ',') << "combined,,,,,,," << csv_text(message) << ','
                   << combined_statistics_fields(kind_, *none, *q_.statistics, true) << '\n';
        }
    }

    std::string input_fields(const float* v) const {
        std::string line;
        for (int i = 0; i < nvalues_record; ++i) {
            if (given_[i]) line += csv_number(v[i]);
            line += ',';
        }
        return line;
    }

    void write_csv_rows(const float* v, const scenario_record& r,
                        const std::vector<const applicability_range*>& outside) {
        std::string line = input_fields(v);
        // Derived values are values, -9.99 among them; only a model's results carry the mark.
        for (const long_form_value& d : long_form_derived) {
            line += csv_number(d.value(r));
            line += ',';
        }
        const std::array<model_row, model_count> rows = model_rows(r, q_);
        std::optional<scenario_statistics> s;
        if (q_.statistics) {
            model_estimates estimates;
            for (std::size_t k = 0; k < model_count; ++k) estimates[k] = {rows[k].median, rows[k].sigma};
            s = statistics_of(estimates, r.in.T, *q_.statistics);
        }
        for (std::size_t k = 0; k < model_count; ++k) {
            const model_row& m = rows[k];
            *data_ << line << m.model << ',' << field(m.median) << ',' << field(m.sigma) << ','
                  << field(m.tau) << ',' << field(m.phi) << ',';
            if (m.median != missing_mark && m.sigma != missing_mark) {
                const float spread = q_.nsigma * m.sigma;
                *data_ << csv_number(m.median * std::exp(-spread)) << ','
                      << csv_number(m.median * std::exp(spread));
            } else {
                *data_ << ',';
            }
            *data_ << ",," << csv_text(range_names(outside, std::string(m.model)));
            if (s) *data_ << model_statistics_fields(kind_, *s, k, *q_.statistics);
            *data_ << '\n';
        }
        if (s) write_combined_row(line, *s, range_names(outside));
    }

    // The combination's row: its median and sigma, median_minus/plus its
    // levels at -/+ nsigma standard deviations, every model's ranges.
    void write_combined_row(const std::string& line, const scenario_statistics& s,
                            const std::string& outside) {
        *data_ << line << "combined,";
        if (s.combined) {
            const ln_distribution& d = s.combined->distribution;
            *data_ << statistic(s.combined->median) << ',' << statistic(s.combined->sigma) << ",,,"
                   << statistic(d.level_at_epsilon(-q_.nsigma)) << ','
                   << statistic(d.level_at_epsilon(q_.nsigma));
        } else {
            *data_ << ",,,,,";
        }
        *data_ << ",," << csv_text(outside) << combined_statistics_fields(kind_, s, *q_.statistics, false)
               << '\n';
    }

    void write_table_line(const scenario_record& r, const float& acc_factor, const float& f_ba08) {
        std::string line;
        format_data_line(r, acc_factor, f_ba08, line);
        *data_ << line << '\n';
    }

    const grid_request& q_;
    const grid_data& d_;
    const std::string kind_ = sigma_kind_text({q_.vs30_measured, q_.arbitrary_component});
    std::ostream* data_ = nullptr;
    std::ostream& messages_;
    std::array<std::vector<float>, nvalues_record> axes_;
    std::array<bool, nvalues_record> given_{};
    // The note of the derivation of the current scenario, and every line passed on so far.
    std::string console_text_;
    std::set<std::string> console_lines_seen_;
    bool rake_noted_ = false;
};

// An output stream's text handed to a file unit line by line, so that a grid
// file is written as a run writes its table: beside the old file, put in its
// place when the unit closes. A failed write keeps its message and ends the stream.
class unit_lines : public std::streambuf {
public:
    explicit unit_lines(int lun) : lun_(lun) {}
    const std::string& failure() const { return failure_; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (!failure_.empty()) return 0;
        std::string_view text(s, static_cast<std::size_t>(n));
        try {
            for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
                line_.append(text.substr(0, end));
                write_line(lun_, line_);
                line_.clear();
                text.remove_prefix(end + 1);
            }
        } catch (const fatal_error& e) {
            failure_ = e.what();
            return 0;
        }
        line_.append(text);
        return n;
    }

private:
    int lun_;
    std::string line_;
    std::string failure_;
};

// What makes a grid one that is not run (status 2), or an empty text: more
// scenarios than a grid may have, an output file that is a file the grid reads.
std::string grid_refusal(const grid_request& q, const std::string& data_dir) {
    double scenarios = 1.0;
    for (const auto& values : q.values) scenarios *= static_cast<double>(std::max<std::size_t>(values.size(), 1));
    if (scenarios > most_scenarios) {
        return " ERROR: the grid has " + free_format(static_cast<float>(scenarios)) + " scenarios, more than the " +
               free_format(static_cast<float>(most_scenarios)) + " a grid may have; split it into smaller grids; STOP!";
    }
    if (q.output_file.empty()) return {};
    const data_directories d = data_directory_settings(data_dir);
    std::vector<std::string> inputs = data_files_read(d.coefficients, d.conversion);
    inputs.push_back(data_dir + applicability_ranges_file);
    for (const std::string& data_file : inputs) {
        if (is_same_file(data_file, q.output_file)) {
            return " ERROR: the output file " + q.output_file + " is the data file " + data_file +
                   " that the grid reads and would be overwritten; STOP!";
        }
    }
    return {};
}

}  // namespace

std::string statistics_heading(const level_request& levels) {
    std::string heading;
    for (std::string_view name : statistics_columns) (heading += ',') += name;
    for (const std::string& name : level_columns(levels)) (heading += ',') += name;
    return heading;
}

std::string parse_grid_values(std::string_view text, bool is_period, std::vector<float>& values) {
    std::string wrong;
    if (is_period && text == "all") {
        values = every_tabulated_period();
    } else if (text.find(':') != std::string_view::npos) {
        wrong = parse_range(text, values);
    } else {
        wrong = parse_list(text, values);
    }
    if (wrong.empty() && is_period) wrong = check_periods(values);
    return wrong;
}

grid_data::grid_data(const std::string& data_dir)
    : conversion_setting(data_dir + "rjb2rrup/"),
      coefficients(load_model_tables(data_dir + "coefficients/")) {
    ranges.emplace(data_dir + applicability_ranges_file);
}

void grid_data::read_every_conversion_file() { conversion.read_all(conversion_setting); }

void write_grid(const grid_request& request, const grid_data& data, std::ostream& out,
                std::ostream& messages) {
    // Messages from deep in the computation (an azimuth reset) are not data: they go to messages.
    grid_run grid(request, data, messages);
    grid.write_all(out);
    out.flush();
    if (!out) throw fatal_error(" ERROR: could not write the grid (disk full or device error); QUITTING!");
}

int run_grid(const grid_request& request, std::ostream& data, std::ostream& messages) {
    int lun = -1;
    try {
        const std::string data_dir = data_location();
        // A directory whose settings would cut the names of its files is refused first.
        data_directory_settings(data_dir);
        grid_data loaded(data_dir);
        // Every data file is read before the output is started.
        loaded.read_every_conversion_file();
        if (const std::string refused = grid_refusal(request, data_dir); !refused.empty()) {
            messages << refused << '\n';
            return 2;
        }
        if (request.output_file.empty()) {
            write_grid(request, loaded, data, messages);
            return 0;
        }
        get_lun(lun);
        open_unit_write(lun, request.output_file);
        unit_lines lines(lun);
        std::ostream file(&lines);
        try {
            write_grid(request, loaded, file, messages);
        } catch (const fatal_error&) {
            if (lines.failure().empty()) throw;
            throw fatal_error(lines.failure());
        }
        close_unit(lun);
        return 0;
    } catch (const fatal_error& e) {
        // A grid given up on leaves the old file as it was.
        if (lun >= 0) discard_unit(lun);
        messages << e.what() << '\n';
        return 1;
    } catch (const std::bad_alloc&) {
        if (lun >= 0) discard_unit(lun);
        messages << " ERROR: out of memory; QUITTING!\n";
        return 1;
    }
}

}  // namespace kestrelshake
