// The record lines of a run taken through in input order, on one thread or on
// several: lines are read in chunks of whole lines, each chunk is evaluated by
// a worker, and the chunks' outputs are written strictly in input order (by
// whichever worker finds the oldest chunk ready), so
// that the console, the output files and the exit status are the same bytes
// whatever the number of threads.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrelshake {

// What one record gives: its console text (messages, progress line) and the
// lines it adds to the output files, with their line ends.
struct record_output {
    std::string console;
    std::string table;
    std::string csv;
    bool outside_ranges = false;

    void clear() {
        console.clear();
        table.clear();
        csv.clear();
        outside_ranges = false;
    }
};

struct record_pipeline {
    // Reads the next record line and its line number; false at the end of the
    // records (end of file or the STOP line). May end the run (a fatal error).
    std::function<bool(std::string_view& line, int& line_number)> read;
    // Evaluates one record line into out, its console lines (also those written
    // to console() on this thread) included. May end the run; what it wrote to
    // out before is still written.
    std::function<void(std::string_view line, const int& line_number, record_output& out)> evaluate;
    // Writes one record's output, in input order and on one thread at a time:
    // the calling thread's with one job, a worker's with more.
    std::function<void(const record_output& out)> write;
};

// Takes every record through read, evaluate and write. With jobs > 1, jobs
// worker threads (at most 64) evaluate and write while the calling thread reads; a fatal
// error of any record is raised after the output of every record before it,
// and nothing of the records after it is written.
void run_records(const record_pipeline& pipeline, int jobs);

}  // namespace kestrelshake
