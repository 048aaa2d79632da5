// A control file read as a run reads it, with the run's checks.
#include "driver/control_file.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "record/data_files.hpp"
#include "text/numbers.hpp"
#include "text/units.hpp"

namespace kestrelshake {

namespace {

// Reads a control file setting by setting and record by record, and tests whether the named
// outputs can be written without destroying an input. A control_reader holds one open unit, and
// its calls each continue where the last one stopped, so they must follow the order of the file.
// Settings land in control_settings, which the output checks then use to find the data files to
// protect. Faulty settings and outputs go to the caller's refusal, which may throw or return, so
// the code after it must cope with both; an early end of the file or an unreadable record throws
// directly.
bool is_control_byte(char c) {
    // Without the cast, bytes from 128 up would be negative where char is signed and count as
    // control bytes; 0xC3 is 195 here and passes.
    return static_cast<unsigned char>(c) < 32 || c == 127;
}

// A record whose first four characters, upper-cased, are STOP ends the records.
bool is_stop(std::string_view content) {
    constexpr std::string_view stop = "STOP";
    // Only the first four characters count: "stopped" ends the records too, while "STO" is too
    // short to.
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
    // Cut before trimming, so leading blanks use up part of the len_record characters.
    line = line.substr(0, len_record);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}

// The record as the message shows it: its first len_record characters, trimmed.
[[noreturn]] void record_failed(const std::string& control_file, const int& line_number,
                                const std::string& fault, std::string_view line) {
    throw fatal_error(" ERROR: line " + std::to_string(line_number) + " of the control file " +
                      control_file + " " + fault + "; STOP!\n " + visible(fitted_text(line, len_record)));
}

}  // namespace

std::string setting_fault(std::string_view line, std::size_t length, setting_kind kind) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // Measured from the start of the line, so leading blanks count towards the length and trailing
    // ones do not: with length 8, two blanks and seven characters give end = 9 and are refused.
    const std::size_t end = line.find_last_not_of(" \t") + 1;
    if (end > length) return "is longer than its " + std::to_string(length) + " characters";
    for (std::size_t i = first; i < end; ++i) {
        // A tab (byte 9) is itself a control byte, so it must be let through here for text; in a
        // name it falls to the next test.
        if (line[i] == '\t' && kind == setting_kind::text) continue;
        if (is_control_byte(line[i])) return "holds a control byte (shown as ?)\n " + visible(line);
    }
    return {};
}

void check_control_file_name(const std::string& name) {
    const std::string fault = setting_fault(name, len_file_name, setting_kind::name);
    if (!fault.empty()) throw fatal_error(" ERROR: the name of the control file " + fault + "; STOP!");
}

std::string named_control_file(const std::string& name) {
    // Checked before fitting, because a name that is too long would otherwise be cut and could
    // lead to another file.
    check_control_file_name(name);
    std::string trimmed = fitted_text(name, len_file_name);
    if (!file_exists(trimmed)) throw fatal_error(" ******* FILE DOES NOT EXIST ******* ");
    return trimmed;
}

void control_reader::open(const std::string& name) {
    name_ = name;
    get_lun(nu_);
    open_unit_read_text(nu_, name_, "control file");
}

void control_reader::close() { close_unit(nu_); }

int control_reader::line() const { return unit_line_number(nu_); }

// Returns the error instead of throwing, so that the caller can pass it to refuse. It quotes
// line(), so it must be called before anything more is read.
fatal_error control_reader::setting_refused(const char* what, const std::string& fault) const {
    return fatal_error(" ERROR: the setting " + std::string(what) + " (line " + std::to_string(line()) +
                       " of the control file " + name_ + ") " + fault + "; STOP!");
}

// One setting after its comment block, padded to the setting's length.
void control_reader::read_setting(std::string& setting, int& nc_setting, const char* what,
                                  setting_kind kind, const refusal& refuse) {
    skip_comments();
    std::string text;
    // Thrown rather than passed to refuse, since no later setting could be read either.
    if (!read_line(nu_, text)) {
        throw fatal_error(" ERROR: the control file " + name_ + " ends after line " + std::to_string(line()) +
                          ", before its setting " + what + "; STOP!");
    }
    // The declared length is taken from setting.size(), so callers must pass a string already
    // padded to its full length.
    const std::string fault = setting_fault(text, setting.size(), kind);
    // When refuse returns, the text is still stored and reading goes on, so that a check can find
    // later problems.
    if (!fault.empty()) refuse(setting_refused(what, fault));
    set_text(setting, text);
    trim_c(setting, nc_setting);
}

void control_reader::read_input_settings(control_settings& s, const refusal& refuse) {
    int nc_version_in = 0;
    read_setting(s.version_in, nc_version_in, "version_in", setting_kind::text, refuse);
    // Only the trimmed characters are compared, because the stored setting is padded with blanks.
    if (leading(s.version_in, nc_version_in) != control_file_version) {
        refuse(fatal_error(" The control file has the wrong version date; STOP!"));
    }
    read_setting(s.heading, s.nc_heading, "header4output", setting_kind::text, refuse);
    read_setting(s.path_nga_gmpe_coeff_files, s.nc_path_nga_gmpe_coeff_files, "path_nga_gmpe_coeff_files",
                 setting_kind::name, refuse);
    // Taken straight after the read, as the next setting moves line() on.
    s.coefficients_line = line();
    read_setting(s.path_rjb2rrup_coeff_files, s.nc_path_rjb2rrup_coeff_files, "path_rjb2rrup_coeff_files",
                 setting_kind::name, refuse);
    s.conversion_line = line();
    // The conversion files are named in a field of the directory setting's length.
    if (static_cast<std::size_t>(s.nc_path_rjb2rrup_coeff_files) + longest_conversion_file_name() > len_path) {
        // The reader still stands on the conversion setting, so the message names the right line.
        // If len_path were 100 and the longest file name 30, a directory of 70 characters would
        // pass and one of 71 would be refused.
        refuse(setting_refused("path_rjb2rrup_coeff_files",
                               "leaves no room in its " + std::to_string(len_path) +
                                   " characters for the names of the conversion files"));
    }
}

void control_reader::read_output_setting(control_settings& s, const refusal& refuse) {
    read_setting(s.f_out, s.nc_f_out, "f_out", setting_kind::name, refuse);
    s.output_line = line();
}

void control_reader::read_units_setting(control_settings& s, const refusal& refuse) {
    std::string units = blank_text(len_record);
    int nc_units = 0;
    read_setting(units, nc_units, "for the units of PSA and PGA", setting_kind::text, refuse);
    upstr(units);
    trim_c(units, nc_units);
    // The count guards against a blank line. After upper-casing only the first character decides:
    // "yes" becomes "YES" and gives cm/s/s, while "no" or a blank line gives g.
    s.output_in_gals = nc_units > 0 && units[0] == 'Y';
}

void control_reader::skip_comments() {
    int ncomments = 0;
    skipcmnt(nu_, comment_, ncomments);
}

bool control_reader::read_record_line(std::string_view& line, int& line_number) {
    if (!read_line_view(nu_, line)) return false;
    // Set before the STOP test, so at a STOP line the caller gets that line's number; at the end
    // of the file line_number keeps its old value.
    line_number = unit_line_number(nu_);
    return !is_stop(record_content(line));
}

namespace {

// The path a name leads to: its links followed, also a last link whose target
// does not exist yet (a file opened through it would be created there).
std::filesystem::path resolved(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    // The limit of 40 hops ends the walk when links point at each other in a circle.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        // A relative target counts from the directory of the link, not from the working directory:
        // /out/link pointing to ../x becomes /out/../x.
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    // Resolves the part of the path that exists and tidies the rest, so /out/../x and /x compare
    // equal even before x is created.
    return fs::weakly_canonical(p, ec);
}

}  // namespace

bool is_same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Equivalence can be asked only of existing files; it also recognises hard links, whose paths
    // differ.
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return resolved(a) == resolved(b);
}

bool can_create_output(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (name.empty() || fs::is_directory(name, ec)) return false;
    // An existing file is opened in place, so its own write permission decides and the directory's
    // does not matter.
    if (fs::exists(name, ec)) return ::access(name.c_str(), W_OK) == 0;
    fs::path parent = fs::path(name).parent_path();
    // A bare name such as out.csv has no parent path and would be created in the working
    // directory.
    if (parent.empty()) parent = ".";
    // Creating an entry needs both write and search permission on the directory.
    return fs::is_directory(parent, ec) && ::access(parent.c_str(), W_OK | X_OK) == 0;
}

bool takes_writes(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
        // The memory device 1,7 of Linux refuses every write with "no space left".
        return !(major(st.st_rdev) == 1 && minor(st.st_rdev) == 7);
    }
    // Pipes and other special files store nothing in the file system, so its free blocks say
    // nothing about them.
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return true;
    std::string directory = std::filesystem::path(name).parent_path().string();
    if (directory.empty()) directory = ".";
    struct statvfs fs {};
    // A file system that cannot be queried counts as taking writes; only a known count of zero
    // free blocks gives false.
    return ::statvfs(directory.c_str(), &fs) != 0 || fs.f_bavail > 0;
}

void check_output_file(const std::string& control_file, const control_settings& s,
                       const std::string& output, const refusal& refuse, const std::string& ranges_file) {
    if (is_same_file(control_file, output)) {
        refuse(fatal_error(" ERROR: the output file " + output +
                           " is the control file itself and would be overwritten; STOP!"));
        // Needed for a refuse that returns: one output is then reported once, not again for a data
        // file.
        return;
    }
    int nc_coefficients = 0, nc_conversion = 0;
    // Trimmed in copies because s is const and trim_c changes its argument.
    std::string coefficients = s.path_nga_gmpe_coeff_files, conversion = s.path_rjb2rrup_coeff_files;
    trim_c(coefficients, nc_coefficients);
    trim_c(conversion, nc_conversion);
    std::vector<std::string> inputs =
        data_files_read(leading(coefficients, nc_coefficients), leading(conversion, nc_conversion));
    if (!ranges_file.empty()) inputs.push_back(ranges_file);
    for (const std::string& data_file : inputs) {
        if (is_same_file(data_file, output)) {
            refuse(fatal_error(" ERROR: the output file " + output + " is the data file " + data_file +
                               " that the run reads and would be overwritten; STOP!"));
            return;
        }
    }
}

void check_csv_file(const std::string& control_file, const control_settings& s, const std::string& table,
                    const std::string& csv, const refusal& refuse, const std::string& ranges_file) {
    bool refused = false;
    // check_output_file returns nothing, so this wrapper records that it refused before passing
    // the error on; without it a refuse that returns would lead to a second report below.
    const refusal noted = [&](const fatal_error& e) {
        refused = true;
        refuse(e);
    };
    check_output_file(control_file, s, csv, noted, ranges_file);
    if (refused) return;
    std::error_code ec;
    // status follows links, so a link to a device is judged as the device.
    const auto table_status = std::filesystem::status(table, ec);
    const bool device = std::filesystem::exists(table_status) && !std::filesystem::is_regular_file(table_status);
    if (!device && is_same_file(table, csv)) {
        refuse(fatal_error(" ERROR: the CSV file " + csv + " is the output file " + table +
                           " itself and would replace it; STOP!"));
        return;
    }
    // The order matters: for a file in a missing directory takes_writes finds no file system to
    // query and returns true, so can_create_output has to catch that case first.
    if (!can_create_output(csv)) {
        refuse(fatal_error(output_open_failure(csv)));
    } else if (!takes_writes(csv)) {
        refuse(fatal_error(output_write_failure(csv)));
    }
}

data_directories data_directory_settings(const std::string& data_dir) {
    // The names are joined directly, so data_dir must already end in '/'.
    data_directories d{data_dir + "coefficients/", data_dir + "rjb2rrup/"};
    std::size_t longest_coefficient_file = 0;
    for (const std::string_view name : coefficient_file_names) {
        longest_coefficient_file = std::max(longest_coefficient_file, name.size());
    }
    // Testing the longest name of each kind covers the shorter ones; a path that fills len_path
    // exactly still fits.
    if (d.coefficients.size() + longest_coefficient_file > len_path ||
        d.conversion.size() + longest_conversion_file_name() > len_path) {
        throw fatal_error(" ERROR: the data directory " + data_dir + " is longer than a control file's " +
                          std::to_string(len_path) +
                          "-character directory setting; copy the data nearer the root; STOP!");
    }
    return d;
}

void read_record_values(std::string_view line, const int& line_number, const std::string& control_file,
                        scenario_record& r) {
    // Values that ran past the first len_record characters would be read cut (0.1e1 as 0.1).
    if (line.size() > len_record) {
        // Looks at the whole line, not the cut one, to see where the values end. With a limit of
        // 300, values ending at 304 are refused although the first 300 characters might parse;
        // longer text after the last value does no harm.
        const std::size_t end = end_of_values(line, nvalues_record);
        if (end != std::string_view::npos && end > len_record) {
            record_failed(control_file, line_number,
                          "runs past its " + std::to_string(len_record) + " characters before its " +
                              std::to_string(nvalues_record) + " values end",
                          line);
        }
    }
    float v[nvalues_record];
    if (!read_values_from_text(record_content(line), v, nvalues_record)) {
        record_failed(control_file, line_number,
                      "does not hold " + std::to_string(nvalues_record) + " readable values", line);
    }
    // Reached only when every value was read, since record_failed does not return; a refused line
    // leaves r unchanged.
    set_record_inputs(v, r.in);
}

}  // namespace kestrelshake
