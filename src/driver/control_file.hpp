// A control file as a run reads it: its settings in their order, each checked
// as the run checks it, and its record lines. The run and the check command
// both read through these, so that check finds what a run refuses, at the line
// the run has reached, with the run's own message.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrelshake/error.hpp"
#include "record/record.hpp"
#include "text/fixed_text.hpp"

namespace kestrelshake {

// The version line a control file of this layout starts with.
inline constexpr const char* control_file_version = "09/09/10";

// File and directory names take no tab inside them: it would become a blank.
enum class setting_kind { text, name };

// What a reader does with a refusal: a run ends there (throws it), a check
// notes it and reads on.
using refusal = std::function<void(const fatal_error& refused)>;

// A setting is text that fits its declared length: a longer one would be cut,
// and a NUL or another control byte would end or change a name, so that another
// file would be read or overwritten. Blanks and tabs around it are no part of
// it. Says what is wrong, or nothing.
std::string setting_fault(std::string_view line, std::size_t length, setting_kind kind);

// The name of the control file, as typed at the prompt or given on the command
// line, must fit its length and hold no control byte. Ends the run (throws) otherwise.
void check_control_file_name(const std::string& name);
// A control file named without the dialogue, taken as the answer to the
// prompt: checked, without the blanks around it, and a file that exists (else
// the run ends). Returns the name as the run opens it.
std::string named_control_file(const std::string& name);

// The settings of a control file, each blank-padded to its length, with the
// number of characters each holds after trimming and the line it stands on.
struct control_settings {
    std::string version_in = blank_text(len_version);
    std::string heading = blank_text(len_header);
    std::string path_nga_gmpe_coeff_files = blank_text(len_path);
    std::string path_rjb2rrup_coeff_files = blank_text(len_path);
    std::string f_out = blank_text(len_record);
    int nc_heading = 0, nc_path_nga_gmpe_coeff_files = 0, nc_path_rjb2rrup_coeff_files = 0,
        nc_f_out = 0;
    int coefficients_line = 0, conversion_line = 0, output_line = 0;
    // From the setting for the units: PSA and PGA in cm/s/s rather than g.
    bool output_in_gals = false;

    // The output file, as the setting names it.
    std::string output_file() const { return std::string(leading(f_out, nc_f_out)); }
    // The coefficient directory setting as read, which the file names are joined straight onto.
    std::string coefficient_prefix() const {
        return std::string(leading(path_nga_gmpe_coeff_files, nc_path_nga_gmpe_coeff_files));
    }
};

class control_reader {
public:
    // Opens the control file as a text file on a unit of its own: a NUL byte in
    // it ends the reading at its line.
    void open(const std::string& name);
    void close();
    const std::string& name() const { return name_; }
    // The line reached: the last line read, or the one that could not be read.
    int line() const;

    // The settings up to the output in their order: version, heading,
    // coefficient directory, conversion directory. A setting that does not fit
    // or holds a control byte, a wrong version and a conversion directory that
    // leaves no room for its file names go to refuse; a control file that ends
    // before a setting ends the reading (throws).
    void read_input_settings(control_settings& s, const refusal& refuse);
    // The output setting, as read_input_settings reads its settings.
    void read_output_setting(control_settings& s, const refusal& refuse);
    // The setting for the units: a value starting with Y (either case) asks for cm/s/s.
    void read_units_setting(control_settings& s, const refusal& refuse);
    // Passes over the comments before the records.
    void skip_comments();
    // The next record line and its line number; false at the end of the file or
    // at the STOP line (its first four characters, in either case).
    bool read_record_line(std::string_view& line, int& line_number);

private:
    void read_setting(std::string& setting, int& nc_setting, const char* what, setting_kind kind,
                      const refusal& refuse);
    fatal_error setting_refused(const char* what, const std::string& fault) const;

    std::string name_;
    int nu_ = -1;
    std::vector<std::string> comment_ = std::vector<std::string>(200, blank_text(79));
};

// Whether a and b name the same file, by any path or link: the same device and
// inode when both exist, else the same path once the links of the part that
// exists are followed.
bool is_same_file(const std::string& a, const std::string& b);

// Whether fopen(name, "wb") would succeed, found without creating the file.
bool can_create_output(const std::string& name);
// False where a file that can be opened would refuse the first line written to
// it: the device that is always full (/dev/full), a file system with no free block.
bool takes_writes(const std::string& name);

// Opening the control file or a data file of the run for output would destroy
// it before it is read; the same file may be named by any path or link. Such an
// output goes to refuse. ranges_file, when not empty, is the file of the ranges
// of applicability, read as a data file too.
void check_output_file(const std::string& control_file, const control_settings& s,
                       const std::string& output, const refusal& refuse,
                       const std::string& ranges_file = {});

// The CSV of a run, checked with the table before the table is started: an
// input of the run (as check_output_file), the table itself (by any name or
// link; a device such as /dev/null may be both), or a file that cannot be
// created or takes no line (takes_writes) go to refuse.
void check_csv_file(const std::string& control_file, const control_settings& s, const std::string& table,
                    const std::string& csv, const refusal& refuse, const std::string& ranges_file = {});

// The directory settings of the program's data directory data_dir (ending in
// '/'): its coefficients/ and rjb2rrup/. A directory that leaves no room in a
// setting's len_path characters for its file names is a fatal error (the names
// would be read cut).
struct data_directories {
    std::string coefficients, conversion;
};
data_directories data_directory_settings(const std::string& data_dir);

// The fifteen values of a record line (line_number of control_file) into the
// record's inputs, read from its first 300 characters as the run reads them:
// values that run past them, or that are not fifteen readable values, end the
// run (throws, naming the line).
void read_record_values(std::string_view line, const int& line_number, const std::string& control_file,
                        scenario_record& record);

}  // namespace kestrelshake
