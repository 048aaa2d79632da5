// The run of a control file: the console dialogue, the control file it names
// and the output table it writes; the command line over it; where the
// program's data are.
#pragma once

#include <iosfwd>
#include <string>

namespace kestrelshake {

// A whole run: the dialogue on in/out, the control file it names, the output
// table. Returns the exit status: 0 for a completed run, 1 after a fatal error.
// The environment variable KESTRELSHAKE_JOBS, a whole number from 1, sets the
// number of threads evaluating records (anything else: one); the output is the
// same bytes for any.
int run_kestrelshake(std::istream& in, std::ostream& out);

// How a control file is run without the dialogue.
struct run_options {
    // Leave out the "+Compute output for ..." progress lines (echoes and messages stay).
    bool quiet = false;
    // When not empty: also write the records as CSV to this file (the 52 columns
    // of the table at full single precision, then outside_ranges).
    std::string csv_file;
    // Number of threads evaluating records; the output is the same bytes for any.
    int jobs = 1;
};

// Runs a control file as if its name had been typed at the dialogue's prompt:
// the same console lines on out (less the progress lines when quiet), the same
// table, the same exit status. A completed run in which records lie outside a
// model's range of applicability ends with one line counting them.
int run_control_file(const std::string& control_file, std::ostream& out, const run_options& options);

// The directory holding the program's data (coefficients/, rjb2rrup/,
// applicability/), ending in '/': the environment variable KESTRELSHAKE_DATA
// when set; else ../share/kestrelshake/data beside the directory of the running
// executable (an installed tree, wherever it was moved); else the source tree's
// data/ (a build tree). None of them holding coefficients/ is a fatal error.
std::string data_location();

// The command line: no arguments runs the dialogue on in/out; else the commands
// run, check, grid and template, --help and --version. Data and a run's console
// lines go to out, the commands' messages to err. Returns the exit status: 2 for
// an option or value that is refused, before anything is written.
int run_command_line(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                     std::ostream& err);

}  // namespace kestrelshake
