// The commands of the command line besides run and grid: check a control file
// without running it, write a control file to start from.
#pragma once

#include <iosfwd>
#include <string>

namespace kestrelshake {

// Reads a control file and the data it names as a run would and lists every
// problem on report, one per line "FILE:LINE: KIND: message" (KIND: error = a
// run would end there, with the run's message; skipped = the record would be
// skipped; outside = the record lies outside a model's range of
// applicability), then a summary line. A problem is put on the line the run
// has reached when it meets it, a coefficient file that cannot be loaded on the
// line of its directory setting. csv_file, when not empty, is checked as the
// CSV file of `run --csv` (put on the line of the units setting, after which a
// run opens it). Nothing is evaluated or written. Returns 0 when a run would
// complete with no record skipped, else 1.
int check_control_file(const std::string& control_file, const std::string& csv_file, std::ostream& report,
                       std::ostream& messages);

// Writes a commented control file whose directory settings name data_dir (an
// absolute directory ending in '/') and whose records are a few typical
// scenarios; its output file is kestrelshake.out in the directory it is run in.
void write_template(std::ostream& out, const std::string& data_dir);

}  // namespace kestrelshake
