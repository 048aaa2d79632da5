// The check command: a control file read as a run reads it, every setting and
// record checked, nothing evaluated or written.
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>

#include "driver/commands.hpp"
#include "kestrelshake/driver.hpp"
#include "record/applicability.hpp"
#include "record/record.hpp"
#include "text/text.hpp"

namespace kestrelshake {

namespace {

namespace fs = std::filesystem;

constexpr const char* control_file_version = "09/09/10";

// A message of the run without its leading blank, its first line only.
std::string first_line(std::string_view message) {
    std::string text(message);
    text.erase(0, text.find_first_not_of(" \n"));
    return text.substr(0, text.find('\n'));
}

// Whether fopen(name, "wb") would succeed, found without creating the file.
bool can_create(const std::string& name) {
    std::error_code ec;
    if (name.empty() || fs::is_directory(name, ec)) return false;
    if (fs::exists(name, ec)) return ::access(name.c_str(), W_OK) == 0;
    fs::path parent = fs::path(name).parent_path();
    if (parent.empty()) parent = ".";
    return fs::is_directory(parent, ec) && ::access(parent.c_str(), W_OK | X_OK) == 0;
}

class control_check {
public:
    control_check(const std::string& name, std::ostream& report, const applicability_ranges& ranges)
        : name_(name), report_(report), ranges_(ranges) {}

    int run() {
        get_lun(nu_);
        open_unit_read(nu_, name_);
        if (read_settings()) check_records();
        close_unit(nu_);
        summarize();
        return errors_ > 0 || skipped_ > 0 ? 1 : 0;
    }

private:
    void problem(int line, const char* kind, std::string_view message) {
        report_ << name_ << ':' << line << ": " << kind << ": " << message << '\n';
        if (std::string_view(kind) == "error") {
            ++errors_;
            if (end_line_ == 0) end_line_ = line;
        }
    }

    // One setting after its comment block, as the run reads it: false at the end of the file.
    bool setting(std::string& value, const char* what, int& line) {
        int ncomments = 0;
        skipcmnt(nu_, comment_, ncomments);
        std::string text;
        if (!read_line(nu_, text)) {
            problem(unit_line_number(nu_), "error",
                    "ERROR: the control file " + name_ + " ends after line " +
                        std::to_string(unit_line_number(nu_)) + ", before its setting " + what + "; STOP!");
            return false;
        }
        line = unit_line_number(nu_);
        if (text.size() > value.size() && text.find_first_not_of(" \t\r", value.size()) != std::string::npos) {
            problem(line, "cut", std::string("the setting ") + what + " is longer than the " +
                                     std::to_string(value.size()) + " characters a run reads; the rest is left out");
        }
        set_text(value, text);
        int nc = 0;
        trim_c(value, nc);
        return true;
    }

    bool read_settings() {
        std::string version = blank_text(len_version), heading = blank_text(len_header);
        int line = 0;
        if (!setting(version, "version_in", line)) return false;
        int nc = 0;
        trim_c(version, nc);
        if (leading(version, nc) != control_file_version) {
            problem(line, "error", "The control file has the wrong version date; STOP!");
        }
        if (!setting(heading, "header4output", line)) return false;
        if (!setting(coefficients_, "path_nga_gmpe_coeff_files", line)) return false;
        check_coefficients(line);
        if (!setting(conversion_, "path_rjb2rrup_coeff_files", line)) return false;
        conversion_line_ = line;
        std::string f_out = blank_text(len_record), units = blank_text(len_record);
        if (!setting(f_out, "f_out", line)) return false;
        check_output(f_out, line);
        if (!setting(units, "for the units of PSA and PGA", line)) return false;
        int ncomments = 0;
        skipcmnt(nu_, comment_, ncomments);
        return true;
    }

    void check_coefficients(int line) {
        try {
            set_up_models(coefficients_, rows_);
        } catch (const fatal_error& e) {
            problem(line, "error", first_line(e.what()));
            find_period_rows(rows_);
        }
    }

    void check_output(std::string& f_out, int line) {
        int nc = 0;
        trim_c(f_out, nc);
        const std::string name(leading(f_out, nc));
        std::error_code ec;
        if (fs::equivalent(name_, name, ec)) {
            problem(line, "error", "ERROR: the output file " + name +
                                       " is the control file itself and would be overwritten; STOP!");
        } else if (!can_create(name)) {
            problem(line, "error", "ERROR: could not open output file " + name +
                                       " for writing (no such directory or no permission); QUITTING!");
        }
    }

    void check_records() {
        std::string buf = blank_text(len_record), line;
        while (read_line(nu_, line)) {
            set_text(buf, line);
            int nc_buf = 0;
            trim_c(buf, nc_buf);
            std::string head = buf.substr(0, 4);
            upstr(head);
            if (head == "STOP") return;
            check_record(leading(buf, nc_buf), unit_line_number(nu_));
        }
    }

    void check_record(std::string_view text, int line) {
        ++records_;
        float v[nvalues_record];
        if (!read_values_from_text(text, v, nvalues_record)) {
            problem(line, "error", "ERROR: line " + std::to_string(line) + " of the control file " + name_ +
                                       " does not hold " + std::to_string(nvalues_record) +
                                       " readable values; STOP!");
            return;
        }
        scenario_record r;
        set_record_inputs(v, r);
        if (const char* fault = record_fault(r)) return skipped(line, fault);
        if (!derive(r, line)) return;
        if (const char* fault = geometry_fault(r)) return skipped(line, fault);
        if (const std::string fault = period_fault(rows_, r); !fault.empty()) {
            problem(line, "error", first_line(fault));
            return;
        }
        const auto outside = ranges_.outside(r);
        if (!outside.empty()) ++outside_;
        for (const applicability_range* range : outside) problem(line, "outside", describe_outside(*range, r));
    }

    void skipped(int line, const char* fault) {
        ++skipped_;
        problem(line, "skipped", first_line(fault));
    }

    // The derivation reads the conversion files; a failure is reported once per message.
    bool derive(scenario_record& r, int line) {
        try {
            assign_record(conversion_, r);
            return true;
        } catch (const fatal_error& e) {
            const std::string message = first_line(e.what());
            if (conversion_failures_.insert(message).second) {
                problem(line, "error", message + " (conversion directory setting, line " +
                                           std::to_string(conversion_line_) + ")");
            }
            return false;
        }
    }

    void summarize() {
        report_ << name_ << ": " << records_ << (records_ == 1 ? " record" : " records") << ", "
                << skipped_ << " skipped, " << outside_ << " outside a model's range of applicability; ";
        if (end_line_ > 0) {
            report_ << "a run would end at line " << end_line_ << '\n';
        } else {
            report_ << "a run would complete\n";
        }
    }

    const std::string name_;
    std::ostream& report_;
    const applicability_ranges& ranges_;
    int nu_ = -1;
    std::vector<std::string> comment_ = std::vector<std::string>(200, blank_text(79));
    std::string coefficients_ = blank_text(len_path), conversion_ = blank_text(len_path);
    int conversion_line_ = 0;
    model_period_rows rows_;
    std::set<std::string> conversion_failures_;
    int records_ = 0, skipped_ = 0, outside_ = 0, errors_ = 0, end_line_ = 0;
};

}  // namespace

int check_control_file(const std::string& control_file, std::ostream& report, std::ostream& messages) {
    // Console lines from deep in the computation (an azimuth reset) are not problems.
    std::ostringstream discarded;
    console_binding bound(discarded);
    try {
        const applicability_ranges ranges(data_location() + "applicability/ranges.csv");
        control_check check(control_file, report, ranges);
        return check.run();
    } catch (const fatal_error& e) {
        close_all_units();
        messages << e.what() << '\n';
        return 1;
    }
}

}  // namespace kestrelshake
