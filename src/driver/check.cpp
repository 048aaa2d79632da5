// The check command: a control file read as a run reads it, every setting and
// record checked, nothing evaluated or written.
#include <ostream>
#include <set>
#include <sstream>

#include "driver/commands.hpp"
#include "driver/control_file.hpp"
#include "kestrelshake/driver.hpp"
#include "kestrelshake/error.hpp"
#include "models/coefficient_files.hpp"
#include "record/applicability.hpp"
#include "record/record.hpp"
#include "text/console.hpp"
#include "text/units.hpp"

namespace kestrelshake {

namespace {

// Reads a control file in the order of a run and writes a FILE:LINE report of what it meets,
// ending in a one-line summary. run() opens the file, checks the settings, then passes the record
// lines one by one through the steps of a run short of evaluation. Findings go through problem(),
// which also keeps the error count and the line of the first error; those two, with the count of
// skipped records, decide the last summary words and the exit status. Settings must be read before
// records, because deriving a record uses the conversion directory they name.
class control_check {
public:
    control_check(const std::string& name, const std::string& csv_file, std::ostream& report,
                  const applicability_ranges& ranges, const std::string& ranges_file)
        : name_(name), csv_file_(csv_file), ranges_file_(ranges_file), report_(report), ranges_(ranges) {}

    int run() {
        reader_.open(name_);
        try {
            // A fatal_error thrown out of either call ends the reading, but the file is still
            // closed and summarized. Refused settings and faulty records are handled further down
            // and do not come here.
            read_settings();
            check_records();
        } catch (const fatal_error& e) {
            // The control file ends before a setting, or holds a NUL byte: it is read no further.
            problem(reader_.line(), "error", message_line(e.what()));
        }
        reader_.close();
        summarize();
        // Records outside a range of applicability do not count here: a run evaluates them all the
        // same, so a file with nothing but "outside" lines still gives 0.
        return errors_ > 0 || skipped_ > 0 ? 1 : 0;
    }

private:
    void problem(int line, const char* kind, std::string_view message) {
        report_ << name_ << ':' << line << ": " << kind << ": " << message << '\n';
        if (std::string_view(kind) == "error") {
            if (errors_ == 0) end_line_ = line;
            ++errors_;
        }
    }

    // In the order a run reads them; a refused setting is noted and the reading goes on.
    void read_settings() {
        // noted_ is called with each refusal in place of a throw, which lets one pass list several
        // bad settings.
        reader_.read_input_settings(settings_, noted_);
        check_coefficients();
        reader_.read_output_setting(settings_, noted_);
        check_output(settings_.output_file(), settings_.output_line);
        // The run refuses its CSV before it starts the table.
        if (!csv_file_.empty()) check_csv();
        reader_.read_units_setting(settings_, noted_);
        reader_.skip_comments();
    }

    // A coefficient file that cannot be loaded is put on the line of its directory.
    void check_coefficients() {
        try {
            // The tables are loaded only to see whether they can be; the catch keeps a failure
            // from ending the check of the later settings.
            load_model_tables_at(settings_.coefficient_prefix());
        } catch (const fatal_error& e) {
            problem(settings_.coefficients_line, "error", message_line(e.what()));
        }
    }

    void check_output(const std::string& output, int line) {
        // Set by the callback below. After a refusal the file is not tried at all, so no second
        // error appears for the same setting.
        bool refused = false;
        check_output_file(
            name_, settings_, output,
            [&](const fatal_error& e) {
                refused = true;
                problem(line, "error", message_line(e.what()));
            },
            ranges_file_);
        if (refused) return;
        // Creating comes before writing, so each output gets at most one of the two messages.
        if (!can_create_output(output)) {
            problem(line, "error", message_line(output_open_failure(output)));
        } else if (!takes_writes(output)) {
            problem(line, "error", message_line(output_write_failure(output)));
        }
    }

    void check_csv() {
        check_csv_file(
            name_, settings_, settings_.output_file(), csv_file_,
            [&](const fatal_error& e) { problem(settings_.output_line, "error", message_line(e.what())); },
            ranges_file_);
    }

    void check_records() {
        std::string_view line;
        int line_number = 0;
        while (reader_.read_record_line(line, line_number)) check_record(line, line_number);
    }

    void check_record(std::string_view text, int line) {
        // Counted before any check, so the total in the summary includes records that turn out
        // faulty or skipped.
        ++records_;
        scenario_record r;
        try {
            read_record_values(text, line, name_, r);
        } catch (const fatal_error& e) {
            problem(line, "error", message_line(e.what()));
            return;
        }
        const char* fault = nullptr;
        // Three outcomes: false means the conversion data failed and is already reported; true
        // with a fault means a run would skip the record; true without one lets the record go on.
        if (!derive(r, line, fault)) return;
        if (fault != nullptr) return skipped(line, fault);
        // This has to follow derive(), which fills in rake_unspecified. Unlike a fault of the
        // record, a refused period counts as an error.
        if (const std::string period = period_fault(r.in.T, r.derived.rake_unspecified); !period.empty()) {
            problem(line, "error", message_line(period));
            return;
        }
        const auto outside = ranges_.outside(r);
        // Counted once per record, while the loop below writes one line per range: a record
        // outside two models' ranges adds 1 to the count and 2 lines to the report.
        if (!outside.empty()) ++outside_;
        for (const applicability_range* range : outside) problem(line, "outside", describe_outside(*range, r));
    }

    void skipped(int line, const char* fault) {
        ++skipped_;
        problem(line, "skipped", message_line(fault));
    }

    // The checks and the derivation of a run; the derivation reads the
    // conversion files, and a failure is reported once per message.
    bool derive(scenario_record& r, int line, const char*& fault) {
        try {
            fault = check_and_derive_record(settings_.path_rjb2rrup_coeff_files, r, conversion_);
            return true;
        } catch (const fatal_error& e) {
            const std::string message = message_line(e.what());
            // insert() tells whether the message is new. A missing conversion file that 50 records
            // need is thus one error, placed at the first of those records.
            if (conversion_failures_.insert(message).second) {
                problem(line, "error", message + " (conversion directory setting, line " +
                                           std::to_string(settings_.conversion_line) + ")");
            }
            return false;
        }
    }

    void summarize() {
        report_ << name_ << ": " << records_ << (records_ == 1 ? " record" : " records") << ", "
                << skipped_ << " skipped, " << outside_ << " outside a model's range of applicability; ";
        if (errors_ > 0) {
            report_ << "a run would end at line " << end_line_ << '\n';
        } else {
            report_ << "a run would complete\n";
        }
    }

    const std::string name_, csv_file_, ranges_file_;
    std::ostream& report_;
    const applicability_ranges& ranges_;
    // The lambda holds this object's address and asks reader_ for its line when called, not when
    // built. The object must therefore stay where it was constructed.
    const refusal noted_ = [this](const fatal_error& e) { problem(reader_.line(), "error", message_line(e.what())); };
    control_reader reader_;
    control_settings settings_;
    rjb2rrup_cache conversion_;
    std::set<std::string> conversion_failures_;
    // end_line_ has a meaning only while errors_ is above 0, which is how summarize() uses it.
    int records_ = 0, skipped_ = 0, outside_ = 0, errors_ = 0, end_line_ = 0;
};

}  // namespace

int check_control_file(const std::string& control_file, const std::string& csv_file, std::ostream& report,
                       std::ostream& messages) {
    try {
        // The same path is handed on to the check, which compares the output and CSV names with it
        // among the other files.
        const std::string ranges_file = data_location() + applicability_ranges_file;
        const applicability_ranges ranges(ranges_file);
        const std::string name = named_control_file(control_file);
        // The check keeps references to ranges and report, so both must outlive it. A failure to
        // load the ranges or to name the control file ends up in the catch below, on messages and
        // not in the report.
        control_check check(name, csv_file, report, ranges, ranges_file);
        return check.run();
    } catch (const fatal_error& e) {
        close_all_units();
        messages << e.what() << '\n';
        return 1;
    }
}

}  // namespace kestrelshake
