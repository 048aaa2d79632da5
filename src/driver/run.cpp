// The main program: asks for the control file, reads its settings, writes the
// output heading, sets up the models and runs the record loop.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "kestrelshake/driver.hpp"
#include "driver/control_file.hpp"
#include "driver/csv_table.hpp"
#include "driver/output_table.hpp"
#include "driver/missing_file.hpp"
#include "driver/record_pipeline.hpp"
#include "models/coefficient_files.hpp"
#include "record/applicability.hpp"
#include "record/record.hpp"
#include "scenario/conversion_files.hpp"
#include "text/console.hpp"
#include "text/fixed_text.hpp"
#include "text/units.hpp"

namespace kestrelshake {

namespace {

constexpr const char* default_control_file = "kestrelshake.ctl";
// The longest answer to the prompt that is read: blanks may follow the name.
constexpr std::size_t longest_answer = 4096;

// Everything a run owns: the control file and its settings, the output units.
struct run_state {
    std::string control_file = blank_text(len_file_name);
    int nc_control_file = 0;
    control_reader ctl;
    control_settings settings;
    int table_unit = -1;
    model_tables tables;
    // A run without the dialogue: its options, the CSV unit, the ranges of applicability.
    run_options options;
    int csv_unit = -1;
    const applicability_ranges* ranges = nullptr;
    std::string ranges_file;
    int records_outside_ranges = 0;
    // The conversion coefficients, read once per file for the run.
    rjb2rrup_cache conversion;
};

// A run ends at the first refusal of its control file.
void end_the_run(const fatal_error& refused) { throw refused; }

// Reads one line of the answer, at most longest_answer characters of it, so
// that an input without line ends cannot grow without bound. False at the end
// of the input before any character.
bool read_answer(std::istream& in, std::string& answer) {
    answer.clear();
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        if (c == '\n') return true;
        if (answer.size() == longest_answer) {
            throw fatal_error(" ERROR: the name of the control file is longer than its " +
                              std::to_string(len_file_name) + " characters; STOP!");
        }
        answer += static_cast<char>(c);
        // A NUL ends no name: the answer is refused as it stands.
        if (c == '\0') return true;
    }
    return !answer.empty();
}

void ask_for_control_file(std::istream& in, std::ostream& out, run_state& s) {
    while (true) {
        out << " Enter name of control file (\"Enter\" = " << default_control_file << "): "
            << std::flush;
        std::string answer;
        if (!read_answer(in, answer)) {
            out << "\n";
            throw fatal_error(
                " ERROR: end of input while waiting for the name of the control file; STOP!");
        }
        if (!answer.empty() && answer.back() == '\r') answer.pop_back();
        check_control_file_name(answer);
        set_text(s.control_file, answer);
        trim_c(s.control_file, s.nc_control_file);
        if (s.nc_control_file == 0) {
            set_text(s.control_file, default_control_file);
            trim_c(s.control_file, s.nc_control_file);
        }
        if (file_exists(std::string(leading(s.control_file, s.nc_control_file)))) return;
        out << " ******* FILE DOES NOT EXIST ******* \n"
            << missing_file_hint(std::string(leading(s.control_file, s.nc_control_file)), {}, "");
    }
}

// The control file named without the dialogue, taken as the answer to its prompt.
void name_control_file(run_state& s, const std::string& name) {
    set_text(s.control_file, named_control_file(name));
    trim_c(s.control_file, s.nc_control_file);
}

void open_output(run_state& s, std::ostream& out) {
    s.ctl.read_output_setting(s.settings, end_the_run);
    const std::string f_out = s.settings.output_file();
    out << " f_out = " << f_out << "\n";
    get_lun(s.table_unit);
    out << " nu_out = " << s.table_unit << "\n";
    check_output_file(s.ctl.name(), s.settings, f_out, end_the_run, s.ranges_file);
    // The CSV is refused before the table is started, so that a refused CSV leaves the old table as it was.
    if (!s.options.csv_file.empty()) {
        check_csv_file(s.ctl.name(), s.settings, f_out, s.options.csv_file, end_the_run, s.ranges_file);
    }
    open_unit_write(s.table_unit, f_out);
}

void write_free_heading(const run_state& s) {
    const control_settings& c = s.settings;
    std::string tag = c.heading.substr(0, 7);
    upstr(tag);
    if (tag == "[BLANK]") return;
    std::string line = "!";
    line += leading(c.heading, c.nc_heading);
    write_line(s.table_unit, line);
    write_line(s.table_unit, "!");
}

void write_units_and_titles(const run_state& s) {
    write_line(s.table_unit, "! Units of PGV: cm/s");
    write_line(s.table_unit, s.settings.output_in_gals ? "! Units of PSA, PGA: cm/s/s" : "! Units of PSA, PGA: g");
    write_line(s.table_unit, "!");
    std::string titles;
    format_title_line(titles);
    write_line(s.table_unit, titles);
    // A file that cannot be written shows it here, before any record is evaluated.
    flush_unit(s.table_unit);
}

// The CSV twin of the table, opened once the table's titles are written.
void open_csv(run_state& s) {
    const std::string& f_csv = s.options.csv_file;
    if (f_csv.empty()) return;
    get_lun(s.csv_unit);
    open_unit_write(s.csv_unit, f_csv);
    // The table and the CSV are handed to their files together: after a write
    // failure both end at the same record.
    pair_units(s.table_unit, s.csv_unit);
    std::string heading;
    format_csv_heading(heading);
    write_line(s.csv_unit, heading);
}

void start_up(std::ostream& out, run_state& s) {
    s.ctl.open(std::string(leading(s.control_file, s.nc_control_file)));
    s.ctl.read_input_settings(s.settings, end_the_run);
    const control_settings& c = s.settings;
    out << " path_rjb2rrup_coeff_files = "
        << leading(c.path_rjb2rrup_coeff_files, c.nc_path_rjb2rrup_coeff_files) << "\n";
    open_output(s, out);
    write_free_heading(s);
    s.ctl.read_units_setting(s.settings, end_the_run);
    write_units_and_titles(s);
    open_csv(s);
    s.tables = load_model_tables_at(s.settings.coefficient_prefix());
    s.ctl.skip_comments();
}

// Without the dialogue: whether the record lies outside a range of applicability, its CSV row.
void note_ranges_and_csv(const run_state& s, const scenario_record& r, const float& acc_factor,
                         const float& f_ba08, record_output& out) {
    if (s.ranges == nullptr) return;
    const auto outside = s.ranges->outside(r);
    out.outside_ranges = !outside.empty();
    if (s.csv_unit < 0) return;
    format_csv_row(r, acc_factor, f_ba08, range_names(outside), out.csv);
}

// A record the checks accept may still drive a model beyond numbers (an extreme
// magnitude, a vanishing Vs30): its line is written as it is, and said so.
void warn_of_non_finite_values(const run_state& s, const int& line_number, const scenario_record& r,
                               const float& acc_factor, const float& f_ba08, std::string& console) {
    std::string titles;
    non_finite_columns(r, acc_factor, f_ba08, titles);
    if (titles.empty()) return;
    console += " WARNING: line " + std::to_string(line_number) + " of the control file " +
               s.ctl.name() + " gives values that are not finite (NaN or Inf) in the columns " +
               titles + "; the line is written as it is\n";
}

// One record line: the checks, the derivation, the evaluation; its console
// lines, its table line and its CSV row into out. Workers share the run's
// state: the record path reads it only (the conversion cache synchronises
// itself), and everything a record writes goes to out.
void evaluate_record_line(run_state& s, std::string_view line, const int& line_number,
                          record_output& out) {
    scenario_record r;
    read_record_values(line, line_number, s.ctl.name(), r);
    const float acc_factor = acc_factor_of(r.in.T, s.settings.output_in_gals);
    if (const char* fault = derive_with_note(s.settings.path_rjb2rrup_coeff_files, r, s.conversion, out.console)) {
        out.console.append(fault).push_back('\n');
        return;
    }
    if (!s.options.quiet) append_progress_line(out.console, r.in.M, r.in.Rjb, r.in.T);
    evaluate_record(s.tables, r);
    const float f_ba08 = f_ba08_of(r);
    const bool finite = format_data_line(r, acc_factor, f_ba08, out.table);
    note_ranges_and_csv(s, r, acc_factor, f_ba08, out);
    if (!finite) warn_of_non_finite_values(s, line_number, r, acc_factor, f_ba08, out.console);
}

// Writes what a record gave, in the order a record writes: the console, the table, the CSV.
void write_record_output(std::ostream& out, run_state& s, const record_output& o) {
    out.write(o.console.data(), static_cast<std::streamsize>(o.console.size()));
    if (o.table.empty()) return;
    write_line(s.table_unit, o.table);
    if (o.outside_ranges) ++s.records_outside_ranges;
    if (s.csv_unit >= 0) write_line(s.csv_unit, o.csv);
}

void record_loop(std::ostream& out, run_state& s) {
    record_pipeline pipeline;
    pipeline.read = [&](std::string_view& line, int& line_number) {
        return s.ctl.read_record_line(line, line_number);
    };
    pipeline.evaluate = [&](std::string_view line, const int& line_number, record_output& o) {
        evaluate_record_line(s, line, line_number, o);
    };
    pipeline.write = [&](const record_output& o) { write_record_output(out, s, o); };
    run_records(pipeline, s.options.jobs);
}

// Threads for the dialogue's run: KESTRELSHAKE_JOBS when it is a whole number from 1.
int jobs_from_environment() {
    const char* text = std::getenv("KESTRELSHAKE_JOBS");
    if (text == nullptr) return 1;
    const std::string_view value(text);
    int jobs = 0;
    const auto result = std::from_chars(value.data(), value.data() + value.size(), jobs);
    if (result.ec != std::errc() || result.ptr != value.data() + value.size() || jobs < 1) return 1;
    return jobs;
}

// The summary line of a run without the dialogue.
void write_ranges_summary(std::ostream& out, const run_state& s) {
    if (s.records_outside_ranges == 0) return;
    out << " NOTE: " << s.records_outside_ranges
        << (s.records_outside_ranges == 1 ? " record lies" : " records lie")
        << " outside a model's range of applicability (kestrelshake check names the ranges)\n";
}

void end_run(run_state& s) {
    s.ctl.close();
    close_unit(s.table_unit);
    if (s.csv_unit >= 0) close_unit(s.csv_unit);
}

// For a data file that the message names and that is not there: where it was sought, and why.
std::string missing_data_file_hint(const run_state& s, const std::string& message) {
    const control_settings& c = s.settings;
    const std::string conversion(leading(c.path_rjb2rrup_coeff_files, c.nc_path_rjb2rrup_coeff_files));
    const auto hint = [&](const directory_setting& setting, const auto& file_names) -> std::string {
        for (std::string_view file : file_names) {
            const std::string name = setting.value + std::string(file);
            if (message.find(name) != std::string::npos && !file_exists(name)) {
                return missing_file_hint(name, setting, s.ctl.name());
            }
        }
        return {};
    };
    std::string text = hint({"path_nga_gmpe_coeff_files", c.coefficient_prefix()}, coefficient_file_names);
    return text.empty() ? hint({"path_rjb2rrup_coeff_files", conversion}, conversion_file_names) : text;
}

// Runs body, turning a fatal error into its message and exit status 1.
template <typename F>
int guarded(std::ostream& out, const run_state& s, F&& body) {
    try {
        body();
        out << std::flush;
        return 0;
    } catch (const fatal_error& e) {
        close_all_units();
        out << e.what() << "\n" << missing_data_file_hint(s, e.what()) << std::flush;
        return 1;
    } catch (const std::exception& e) {
        // Out of memory or a failure of the system underneath: still a clear end.
        close_all_units();
        out << " ERROR: " << e.what() << "; QUITTING!\n" << std::flush;
        return 1;
    }
}

// The file of the ranges of applicability, which no output may overwrite; empty
// when the program's data are not found (the dialogue's run reads none of them).
std::string ranges_file_if_found() {
    try {
        return data_location() + applicability_ranges_file;
    } catch (const fatal_error&) {
        return {};
    }
}

}  // namespace

int run_kestrelshake(std::istream& in, std::ostream& out) {
    console_binding bound(out);
    run_state s;
    s.options.jobs = jobs_from_environment();
    s.ranges_file = ranges_file_if_found();
    return guarded(out, s, [&] {
        ask_for_control_file(in, out, s);
        start_up(out, s);
        record_loop(out, s);
        end_run(s);
    });
}

int run_control_file(const std::string& control_file, std::ostream& out, const run_options& options) {
    console_binding bound(out);
    run_state s;
    s.options = options;
    return guarded(out, s, [&] {
        s.ranges_file = data_location() + applicability_ranges_file;
        const applicability_ranges ranges(s.ranges_file);
        s.ranges = &ranges;
        name_control_file(s, control_file);
        start_up(out, s);
        record_loop(out, s);
        end_run(s);
        write_ranges_summary(out, s);
    });
}

}  // namespace kestrelshake
