// The commands of the command line besides run and grid: check a control file
// without running it, write a control file to start from, serve the page.
#pragma once

#include <cstddef>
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
// CSV file of `run --csv` (put on the line of the output setting: a run
// refuses it before it starts the table). Nothing is evaluated or written. Returns 0 when a run would
// complete with no record skipped, else 1.
int check_control_file(const std::string& control_file, const std::string& csv_file, std::ostream& report,
                       std::ostream& messages);

// Writes a commented control file whose directory settings name data_dir (an
// absolute directory ending in '/') and whose records are a few typical
// scenarios; its output file is kestrelshake.out in the directory it is run in.
void write_template(std::ostream& out, const std::string& data_dir);

// Where the server listens: the loopback address by default, so that only
// programs of this machine reach it; port 0 takes any free port (printed).
struct serve_options {
    std::string host = "127.0.0.1";
    int port = 8080;
    // Hand the page's address to the desktop's browser (xdg-open) once listening.
    bool open = false;
    // Time a grid request may take, s, from its arrival (408 after it).
    int time_limit = 20;
};

// The limits of one request to the server, beyond which it is refused with a
// 4xx status and a JSON message {"error": "..."} (and the time limit of
// serve_options: 408).
struct serve_limits {
    static constexpr std::size_t body_bytes = 64 * 1024;             // 413
    static constexpr std::size_t scenarios = 1000000;                 // 413, before evaluating
    static constexpr std::size_t response_bytes = 128 * 1024 * 1024;  // 413, when passed
    // Grids evaluated at once (the rest wait, within their time): the responses
    // being built take at most about twice grids_at_once * response_bytes.
    static constexpr std::ptrdiff_t grids_at_once = 4;                // 429 when no turn comes in time
    // Connections served at once, and how long one may be idle (between
    // requests, or while a request arrives or its response leaves) before it is closed.
    static constexpr int threads = 64;
    static constexpr int idle_seconds = 5;
};

// Serves the page (compiled into the program) and the API (GET /api/usage,
// POST /api/grid) over the data loaded once at start, until SIGINT or SIGTERM.
// Prints the address on out. Returns 0 when stopped, 1 when it cannot listen;
// data that cannot be loaded throw fatal_error.
int serve(const serve_options& options, std::ostream& out, std::ostream& err);

}  // namespace kestrelshake
