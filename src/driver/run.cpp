// The main program: asks for the control file, reads its settings, writes the
// output heading, sets up the models and runs the record loop.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "kestrelshake/driver.hpp"
#include "driver/csv_table.hpp"
#include "driver/output_table.hpp"
#include "driver/record_pipeline.hpp"
#include "record/applicability.hpp"
#include "record/data_files.hpp"
#include "record/record.hpp"
#include "text/text.hpp"

namespace kestrelshake {

namespace {

constexpr const char* default_control_file = "kestrelshake.ctl";
constexpr const char* control_file_version = "09/09/10";
constexpr const char* applicability_file = "applicability/ranges.csv";
// The longest answer to the prompt that is read: blanks may follow the name.
constexpr std::size_t longest_answer = 4096;

// Everything a run owns: the settings of the control file and its units.
struct run_state {
    std::string f_ctl = blank_text(len_file_name);
    int nc_f_ctl = 0;
    int nu_ctl = -1;
    int nu_out = -1;
    std::string version_in = blank_text(len_version);
    std::string header4output = blank_text(len_header);
    std::string path_nga_gmpe_coeff_files = blank_text(len_path);
    std::string path_rjb2rrup_coeff_files = blank_text(len_path);
    std::string f_out = blank_text(len_record);
    bool output_in_gals = false;
    model_period_rows rows;
    std::vector<std::string> comment = std::vector<std::string>(200, blank_text(79));
    // A run without the dialogue: its options, the CSV unit, the ranges of applicability.
    run_options options;
    int nu_csv = -1;
    const applicability_ranges* ranges = nullptr;
    int records_outside_ranges = 0;
    // The conversion coefficients, read once per file for the run.
    rjb2rrup_cache conversion;
};

// File and directory names take no tab inside them: it would become a blank.
enum class setting_kind { text, name };

[[noreturn]] void setting_failed(const run_state& s, const char* what, const std::string& fault) {
    throw fatal_error(" ERROR: the setting " + std::string(what) + " (line " +
                      std::to_string(unit_line_number(s.nu_ctl)) + " of the control file " +
                      unit_file_name(s.nu_ctl) + ") " + fault + "; STOP!");
}

bool is_control_byte(char c) {
    return static_cast<unsigned char>(c) < 32 || c == 127;
}

// A setting is text that fits its declared length: a longer one would be cut,
// and a NUL or another control byte would end or change a name, so that another
// file would be read or overwritten. Blanks and tabs around it are no part of
// it. Says what is wrong, or nothing.
std::string setting_fault(std::string_view line, std::size_t length, setting_kind kind) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t end = line.find_last_not_of(" \t") + 1;
    if (end > length) return "is longer than its " + std::to_string(length) + " characters";
    for (std::size_t i = first; i < end; ++i) {
        if (line[i] == '\t' && kind == setting_kind::text) continue;
        if (is_control_byte(line[i])) return "holds a control byte (shown as ?)\n " + visible(line);
    }
    return {};
}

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

// The answer names a file: it must fit its length and hold no control byte.
void check_answer(const std::string& answer) {
    const std::string fault = setting_fault(answer, len_file_name, setting_kind::name);
    if (!fault.empty()) throw fatal_error(" ERROR: the name of the control file " + fault + "; STOP!");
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
        check_answer(answer);
        set_text(s.f_ctl, answer);
        trim_c(s.f_ctl, s.nc_f_ctl);
        if (s.nc_f_ctl == 0) {
            set_text(s.f_ctl, default_control_file);
            trim_c(s.f_ctl, s.nc_f_ctl);
        }
        if (file_exists(std::string(leading(s.f_ctl, s.nc_f_ctl)))) return;
        out << " ******* FILE DOES NOT EXIST ******* \n";
    }
}

// The control file named without the dialogue, taken as the answer to its prompt.
void name_control_file(run_state& s, const std::string& name) {
    check_answer(name);
    set_text(s.f_ctl, name);
    trim_c(s.f_ctl, s.nc_f_ctl);
    if (!file_exists(std::string(leading(s.f_ctl, s.nc_f_ctl)))) {
        throw fatal_error(" ******* FILE DOES NOT EXIST ******* ");
    }
}

void check_setting(const run_state& s, std::string_view line, std::size_t length,
                   const char* what, setting_kind kind) {
    const std::string fault = setting_fault(line, length, kind);
    if (!fault.empty()) setting_failed(s, what, fault);
}

// Reads one setting after its comment block: padded to the setting's length.
void read_setting(run_state& s, std::string& setting, int& nc_setting, const char* what,
                  setting_kind kind = setting_kind::text) {
    int ncomments = 0;
    skipcmnt(s.nu_ctl, s.comment, ncomments);
    std::string line;
    if (!read_line(s.nu_ctl, line)) {
        throw fatal_error(" ERROR: the control file " + unit_file_name(s.nu_ctl) + " ends after line " +
                          std::to_string(unit_line_number(s.nu_ctl)) + ", before its setting " +
                          what + "; STOP!");
    }
    check_setting(s, line, setting.size(), what, kind);
    set_text(setting, line);
    trim_c(setting, nc_setting);
}

// The conversion files are named in a field of the directory setting's length.
void check_conversion_directory(const run_state& s, const int& nc_path) {
    if (static_cast<std::size_t>(nc_path) + longest_conversion_file_name() <= len_path) return;
    setting_failed(s, "path_rjb2rrup_coeff_files",
                   "leaves no room in its " + std::to_string(len_path) +
                       " characters for the names of the conversion files");
}

void check_version(run_state& s) {
    int nc_version_in = 0;
    read_setting(s, s.version_in, nc_version_in, "version_in");
    if (leading(s.version_in, nc_version_in) != control_file_version) {
        throw fatal_error(" The control file has the wrong version date; STOP!");
    }
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

// Opening the control file or a data file of the run for output would destroy
// it before it is read; the same file may be named by any path or link.
void refuse_output_over_inputs(const run_state& s, const std::string& f_out) {
    if (same_file(std::string(leading(s.f_ctl, s.nc_f_ctl)), f_out)) {
        throw fatal_error(" ERROR: the output file " + f_out +
                          " is the control file itself and would be overwritten; STOP!");
    }
    int nc_coefficients = 0, nc_conversion = 0;
    std::string coefficients = s.path_nga_gmpe_coeff_files, conversion = s.path_rjb2rrup_coeff_files;
    trim_c(coefficients, nc_coefficients);
    trim_c(conversion, nc_conversion);
    for (const std::string& data_file : data_files_read(leading(coefficients, nc_coefficients),
                                                        leading(conversion, nc_conversion))) {
        if (same_file(data_file, f_out)) {
            throw fatal_error(" ERROR: the output file " + f_out + " is the data file " + data_file +
                              " that the run reads and would be overwritten; STOP!");
        }
    }
}

void open_output(run_state& s, std::ostream& out) {
    int nc_f_out = 0;
    read_setting(s, s.f_out, nc_f_out, "f_out", setting_kind::name);
    const std::string f_out(leading(s.f_out, nc_f_out));
    out << " f_out = " << f_out << "\n";
    get_lun(s.nu_out);
    out << " nu_out = " << s.nu_out << "\n";
    refuse_output_over_inputs(s, f_out);
    open_unit_write(s.nu_out, f_out);
}

void write_free_heading(const run_state& s, const int& nc_h4out) {
    std::string tag = s.header4output.substr(0, 7);
    upstr(tag);
    if (tag == "[BLANK]") return;
    std::string line = "!";
    line += leading(s.header4output, nc_h4out);
    write_line(s.nu_out, line);
    write_line(s.nu_out, "!");
}

void read_units(run_state& s) {
    std::string units = blank_text(len_record);
    int nc_units = 0;
    read_setting(s, units, nc_units, "for the units of PSA and PGA");
    upstr(units);
    trim_c(units, nc_units);
    s.output_in_gals = nc_units > 0 && units[0] == 'Y';
}

void write_units_and_titles(const run_state& s) {
    write_line(s.nu_out, "! Units of PGV: cm/s");
    write_line(s.nu_out, s.output_in_gals ? "! Units of PSA, PGA: cm/s/s" : "! Units of PSA, PGA: g");
    write_line(s.nu_out, "!");
    std::string titles;
    format_title_line(titles);
    write_line(s.nu_out, titles);
    // A file that cannot be written shows it here, before any record is evaluated.
    flush_unit(s.nu_out);
}

// The CSV twin of the table, opened once the table's titles are written.
void open_csv(run_state& s) {
    const std::string& f_csv = s.options.csv_file;
    if (f_csv.empty()) return;
    refuse_output_over_inputs(s, f_csv);
    get_lun(s.nu_csv);
    open_unit_write(s.nu_csv, f_csv);
    std::string heading;
    format_csv_heading(heading);
    write_line(s.nu_csv, heading);
}

void start_up(std::ostream& out, run_state& s) {
    get_lun(s.nu_ctl);
    open_unit_read_text(s.nu_ctl, std::string(leading(s.f_ctl, s.nc_f_ctl)), "control file");
    check_version(s);
    int nc_h4out = 0, nc_path = 0;
    read_setting(s, s.header4output, nc_h4out, "header4output");
    read_setting(s, s.path_nga_gmpe_coeff_files, nc_path, "path_nga_gmpe_coeff_files",
                 setting_kind::name);
    read_setting(s, s.path_rjb2rrup_coeff_files, nc_path, "path_rjb2rrup_coeff_files",
                 setting_kind::name);
    check_conversion_directory(s, nc_path);
    out << " path_rjb2rrup_coeff_files = " << leading(s.path_rjb2rrup_coeff_files, nc_path) << "\n";
    open_output(s, out);
    write_free_heading(s, nc_h4out);
    read_units(s);
    write_units_and_titles(s);
    open_csv(s);
    set_up_models(s.path_nga_gmpe_coeff_files, s.rows);
    int ncomments = 0;
    skipcmnt(s.nu_ctl, s.comment, ncomments);
}

[[noreturn]] void record_failed(const run_state& s, const int& line_number, const std::string& fault,
                                std::string_view record) {
    throw fatal_error(" ERROR: line " + std::to_string(line_number) + " of the control file " +
                      unit_file_name(s.nu_ctl) + " " + fault + "; STOP!\n " + visible(record));
}

// The record as a message shows it: its first len_record characters, trimmed.
std::string trimmed_record(std::string_view line) {
    std::string buf = blank_text(len_record);
    set_text(buf, line);
    int nc_buf = 0;
    trim_c(buf, nc_buf);
    return std::string(leading(buf, nc_buf));
}

// The values of a record line are read from its first 300 characters: values
// that run past them would be read cut (0.1e1 as 0.1).
void check_record_fits(const run_state& s, std::string_view line, const int& line_number) {
    if (line.size() <= len_record) return;
    const std::size_t end = end_of_values(line, nvalues_record);
    if (end != std::string_view::npos && end > len_record) {
        record_failed(s, line_number,
                      "runs past its " + std::to_string(len_record) + " characters before its " +
                          std::to_string(nvalues_record) + " values end",
                      trimmed_record(line));
    }
}

// A record whose first four characters, upper-cased, are STOP ends the records.
bool is_stop(std::string_view content) {
    constexpr std::string_view stop = "STOP";
    if (content.size() < stop.size()) return false;
    for (std::size_t i = 0; i < stop.size(); ++i) {
        const char c = content[i];
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (upper != stop[i]) return false;
    }
    return true;
}

// The record line as the checks see it: its first len_record characters
// without the blanks and tabs around them.
std::string_view record_content(std::string_view line) {
    line = line.substr(0, len_record);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}

bool read_record_line(const run_state& s, std::string_view& line, int& line_number) {
    if (!read_line_view(s.nu_ctl, line)) return false;
    line_number = unit_line_number(s.nu_ctl);
    return !is_stop(record_content(line));
}

// Without the dialogue: whether the record lies outside a range of applicability, its CSV row.
void note_ranges_and_csv(const run_state& s, const scenario_record& r, const float& acc_factor,
                         const float& f_ba08, record_output& out) {
    if (s.ranges == nullptr) return;
    const auto outside = s.ranges->outside(r);
    out.outside_ranges = !outside.empty();
    if (s.nu_csv < 0) return;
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
               unit_file_name(s.nu_ctl) + " gives values that are not finite (NaN or Inf) in the columns " +
               titles + "; the line is written as it is\n";
}

// One record line: the checks, the derivation, the evaluation; its console
// lines, its table line and its CSV row into out. Workers share the run's
// state: the record path reads it only (the conversion cache synchronises
// itself), and everything a record writes goes to out.
void evaluate_record_line(run_state& s, std::string_view line, const int& line_number,
                          record_output& out) {
    check_record_fits(s, line, line_number);
    float v[nvalues_record];
    if (!read_values_from_text(record_content(line), v, nvalues_record)) {
        record_failed(s, line_number,
                      "does not hold " + std::to_string(nvalues_record) + " readable values",
                      trimmed_record(line));
    }
    scenario_record r;
    set_record_inputs(v, r);
    float acc_factor = 1.0f;
    set_acc_factor(r.T, s.output_in_gals, acc_factor);
    if (const char* fault = record_fault(r)) {
        out.console.append(fault).push_back('\n');
        return;
    }
    assign_record(s.path_rjb2rrup_coeff_files, r, s.conversion);
    if (const char* fault = geometry_fault(r)) {
        out.console.append(fault).push_back('\n');
        return;
    }
    if (!s.options.quiet) append_progress_line(out.console, r.M, r.Rjb, r.T);
    evaluate_record(s.rows, r);
    float f_ba08 = 1.0f;
    set_f_ba08(r.M, r.Rjb, f_ba08);
    format_data_line(r, acc_factor, f_ba08, out.table);
    note_ranges_and_csv(s, r, acc_factor, f_ba08, out);
    warn_of_non_finite_values(s, line_number, r, acc_factor, f_ba08, out.console);
}

// Writes what a record gave, in the order a record writes: the console, the table, the CSV.
void write_record_output(std::ostream& out, run_state& s, const record_output& o) {
    out.write(o.console.data(), static_cast<std::streamsize>(o.console.size()));
    if (o.table.empty()) return;
    write_line(s.nu_out, o.table);
    if (o.outside_ranges) ++s.records_outside_ranges;
    if (s.nu_csv >= 0) write_line(s.nu_csv, o.csv);
}

void record_loop(std::ostream& out, run_state& s) {
    record_pipeline pipeline;
    pipeline.read = [&](std::string_view& line, int& line_number) {
        return read_record_line(s, line, line_number);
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
    close_unit(s.nu_ctl);
    close_unit(s.nu_out);
    if (s.nu_csv >= 0) close_unit(s.nu_csv);
}

// Runs body, turning a fatal error into its message and exit status 1.
template <typename F>
int guarded(std::ostream& out, F&& body) {
    try {
        body();
        out << std::flush;
        return 0;
    } catch (const fatal_error& e) {
        close_all_units();
        out << e.what() << "\n" << std::flush;
        return 1;
    } catch (const std::exception& e) {
        // Out of memory or a failure of the system underneath: still a clear end.
        close_all_units();
        out << " ERROR: " << e.what() << "; QUITTING!\n" << std::flush;
        return 1;
    }
}

}  // namespace

int run_kestrelshake(std::istream& in, std::ostream& out) {
    console_binding bound(out);
    run_state s;
    s.options.jobs = jobs_from_environment();
    return guarded(out, [&] {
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
    return guarded(out, [&] {
        const applicability_ranges ranges(data_location() + applicability_file);
        s.ranges = &ranges;
        name_control_file(s, control_file);
        start_up(out, s);
        record_loop(out, s);
        end_run(s);
        write_ranges_summary(out, s);
    });
}

}  // namespace kestrelshake
