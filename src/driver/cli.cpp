// The command line: the dialogue without arguments, else the commands run,
// check, grid and template. Parsed by CLI11; every option and value is checked
// before anything is written, and a refused one ends with status 2.
#include <CLI/CLI.hpp>

#include <iostream>

#include "driver/commands.hpp"
#include "driver/grid.hpp"
#include "kestrelshake/driver.hpp"
#include "kestrelshake/error.hpp"
#include "text/numbers.hpp"

namespace kestrelshake {

namespace {

constexpr int status_refused = 2;

constexpr const char* program_description =
    "kestrelshake: ground-motion estimates from four 2008 ground-motion prediction equations\n"
    "(AS08, BA08, CB08, CY08): median and standard deviations of ln(PSA) at 0.01 to 10 s, of PGA\n"
    "and of PGV, for the scenarios of a control file or of a grid of values.\n"
    "Without arguments it asks for the name of a control file (the dialogue).";

constexpr const char* program_footer =
    "Data (coefficients/, rjb2rrup/, applicability/): the directory named by the environment\n"
    "variable KESTRELSHAKE_DATA, else ../share/kestrelshake/data beside the program's bin/,\n"
    "else the source tree's data/. Run 'kestrelshake COMMAND --help' for a command's options.\n"
    "Exit status: 0 done; 1 a run ended by an error, or check found a problem; 2 an option\n"
    "or value refused.";

constexpr const char* grid_footer =
    "Evaluates the four models for every combination of the values given (the names of a\n"
    "control file's record values) and writes a long CSV, or the fixed-width table, to\n"
    "standard output. A response spectrum at a site:\n"
    "  kestrelshake grid --T all --M 7 --Rjb 10 --Vs30 400 --rake 0 --Dip 90\n"
    "Each input takes one value, a list a,b,c, a range lo:hi:n (n values evenly spaced, both\n"
    "ends included) or lo:hi:n:log (evenly spaced in logarithm). The scenarios are the cross\n"
    "product, the last input above varying fastest. An input left out is unspecified, as a\n"
    "negative value (|value| > 180 for Az and rake) in a control file is, and derived; except\n"
    "AS, which defaults to 0 (main shock), and the side of the fault: with neither --Fhw nor\n"
    "--Az the site is on the footwall (Fhw 0; for a vertical rupture the hanging-wall terms\n"
    "vanish). A given --Rrup is used only on the hanging wall, as in a control file.\n"
    "Every scenario goes through the checks, derivation and evaluation of a run.\n"
    "Long CSV: one row per scenario and model; inputs as given (empty when unspecified);\n"
    "derived values in use; median in g (PSA, PGA) or cm/s (PGV); sigma, tau, phi = total,\n"
    "between-event and within-event standard deviation of ln(median):\n"
    "  AS08 SigTest, Tau, Sigest (inferred Vs30)   --vs30-kind measured: SigTmea, Tau, Sigmea\n"
    "  BA08 rake given: Sig_TM, Tau_M, Sigma       rake unspecified: Sig_TU, Tau_U, Sigma\n"
    "  CB08 SigT, Tau, Sigma (geometric mean)      --component arbitrary: sigma = SigmaArb\n"
    "  CY08 SigTinfer, Tau, SigInfer (inferred)    --vs30-kind measured: SigTmeas, Tau, SigMeas\n"
    "median_minus/plus = median*exp(-/+ nsigma*sigma); error = the record-check message of a\n"
    "refused scenario; outside_ranges = the model's ranges of applicability the scenario is\n"
    "outside of; a value a model does not give is an empty field.\n"
    "--format table: the fixed-width table of a run (units lines, title line, data lines;\n"
    "medians in g); refused scenarios are named on standard error.";

CLI::Validator grid_values_validator(bool is_period) {
    return CLI::Validator(
        [is_period](std::string& text) {
            std::vector<float> values;
            return parse_grid_values(text, is_period, values);
        },
        "");
}

// A file name: an empty one would name no file (standard output, or nothing at all).
CLI::Validator file_name_validator() {
    return CLI::Validator(
        [](std::string& text) { return text.empty() ? std::string("an empty file name names no file") : std::string(); },
        "");
}

// The number of threads: a whole number written in digits, from 1 to most_jobs.
constexpr int most_jobs = 1024;
CLI::Validator jobs_validator() {
    return CLI::Validator(
        [](std::string& text) {
            const bool digits = !text.empty() && text.size() <= 9 &&
                                text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits) return "'" + text + "' is not a number of threads (a whole number)";
            const int jobs = std::stoi(text);
            if (jobs < 1 || jobs > most_jobs) {
                return "'" + text + "' is not in the range 1 to " + std::to_string(most_jobs);
            }
            return std::string();
        },
        "");
}

// The most standard deviations --nsigma takes: exp(n * sigma) stays finite for
// every sigma the models give, and no hazard question asks for more.
constexpr float most_nsigma = 10.0f;

int refused(const CLI::App& app, const CLI::ParseError& e, std::ostream& out, std::ostream& err) {
    if (dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr ||
        dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr ||
        dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr) {
        return app.exit(e, out, err);
    }
    err << "kestrelshake: " << e.what() << "\nRun 'kestrelshake --help' for the commands and options.\n";
    return status_refused;
}

// A command's work, run once the whole command line is accepted.
template <typename F>
int reporting_failures(std::ostream& err, F&& work) {
    try {
        return work();
    } catch (const fatal_error& e) {
        err << e.what() << '\n';
        return 1;
    }
}

struct command_line {
    CLI::App app{program_description, "kestrelshake"};
    CLI::App* run = nullptr;
    CLI::App* check = nullptr;
    CLI::App* grid = nullptr;
    CLI::App* templ = nullptr;
    CLI::App* serve_command = nullptr;
    serve_options serving;
    std::string control_file;
    run_options options;
    std::array<std::string, nvalues_record> grid_values;
    grid_request request;
    std::string vs30_kind = "inferred", component = "geomean", format = "csv";

    command_line() {
        app.footer(program_footer);
        app.set_version_flag("--version", std::string("kestrelshake ") + KESTRELSHAKE_VERSION,
                             "Show the program's version and exit");
        app.set_help_flag("-h,--help", "Show this help and exit");
        // At most one command; a stray argument is named as not expected.
        app.require_subcommand(0, 1);
        add_run();
        add_check();
        add_grid();
        templ = app.add_subcommand("template", "write a control file to start from");
        templ->footer(
            "Writes a commented control file to standard output: its directory settings name the\n"
            "program's data by absolute path, its records are a few typical scenarios, its table is\n"
            "kestrelshake.out in the directory the run is started in. Then, from any directory:\n"
            "  kestrelshake template > my.ctl && kestrelshake run my.ctl");
        add_serve();
    }

    void add_serve() {
        serve_command = app.add_subcommand("serve", "serve a local web page over the grid");
        serve_command->footer(
            "Serves a page for comparing the four models (response spectra, distance and magnitude\n"
            "curves, trellis panels, hanging-wall profiles) and a JSON API with the numbers of grid:\n"
            "  GET  /api/usage   every input with its unit, allowed values and default, the models'\n"
            "                    ranges of applicability and the limits of a request\n"
            "  POST /api/grid    the inputs of grid as JSON, e.g. {\"T\": \"all\", \"M\": 7, \"Rjb\": 10,\n"
            "                    \"Vs30\": 760}; the long form as JSON, or CSV with Accept: text/csv\n"
            "The page and its plotting library are part of the program; nothing is fetched from\n"
            "elsewhere. Ctrl-C stops the server.");
        serve_command->add_option("--host", serving.host, "address to listen on (default 127.0.0.1: this machine only)")
            ->type_name("ADDRESS");
        serve_command->add_option("--port", serving.port, "port to listen on (default 8080; 0 = any free port)")
            ->type_name("PORT")
            ->check(CLI::Range(0, 65535));
        serve_command->add_flag("--open", serving.open, "open the page in the desktop's browser");
        serve_command->add_option("--time-limit", serving.time_limit,
                                  "seconds a grid request may take before it is refused (default 20)")
            ->type_name("SECONDS")
            ->check(CLI::Range(1, 3600));
    }

    void add_run() {
        run = app.add_subcommand("run", "run a control file without the dialogue");
        run->footer(
            "Runs a control file as if its name had been typed at the dialogue's prompt: the same\n"
            "console lines on standard output, the same table, the same exit status (0 completed,\n"
            "1 ended by an error). Paths in the control file are relative to the directory run in.\n"
            "A run that completes ends with one line counting the records that lie outside a\n"
            "model's range of applicability, when there are any.");
        run->add_option("CONTROL_FILE", control_file, "the control file")->required()->check(CLI::ExistingFile);
        run->add_flag("-q,--quiet", options.quiet, "leave out the '+Compute output for ...' progress lines");
        run->add_option("--csv", options.csv_file,
                        "also write the records as CSV to FILE: the 52 columns of the table at full "
                        "single precision (the missing mark -9.99 as an empty field), then "
                        "outside_ranges (the ranges of applicability the record is outside of, "
                        "separated by ';')")
            ->type_name("FILE")
            ->check(file_name_validator());
        run->add_option("-j,--jobs", options.jobs, "number of threads evaluating records (the output is the same)")
            ->type_name("N")
            ->check(jobs_validator());
    }

    void add_check() {
        check = app.add_subcommand("check", "list the problems of a control file without running it");
        check->footer(
            "Reads a control file and the data it names as a run would, evaluating and writing\n"
            "nothing, and lists every problem on standard output, one a line:\n"
            "  FILE:LINE: KIND: message\n"
            "KIND: error = a run would end there; skipped = the record would be skipped; outside =\n"
            "the record lies outside a model's range of applicability (evaluated all the same).\n"
            "A summary line follows. Exit status 0 when a run would complete with no record\n"
            "skipped, else 1.");
        check->add_option("CONTROL_FILE", control_file, "the control file")->required()->check(CLI::ExistingFile);
        check->add_option("--csv", options.csv_file, "also check FILE as the CSV file of run --csv")
            ->type_name("FILE")
            ->check(file_name_validator());
    }

    void add_grid() {
        grid = app.add_subcommand("grid", "evaluate the models for a grid of scenario values");
        grid->footer(grid_footer);
        for (int i = 0; i < nvalues_record; ++i) {
            grid->add_option(std::string("--") + grid_input_names[i], grid_values[i], grid_descriptions[i])
                ->type_name("VALUES")
                ->check(grid_values_validator(i == 0));
        }
        grid->add_option("-o,--output", request.output_file, "write to FILE instead of standard output")
            ->type_name("FILE")
            ->check(file_name_validator());
        grid->add_option("--nsigma", request.nsigma,
                         "median_minus/plus = median*exp(-/+ n*sigma) (default 1, at most 10)")
            ->type_name("n")
            ->check(CLI::Validator(
                [](std::string& text) {
                    float n = 0.0f;
                    if (parse_decimal(text, n) && n >= 0.0f && n <= most_nsigma) return std::string();
                    return "'" + text + "' is not a number of standard deviations from 0 to " +
                           free_format(most_nsigma);
                },
                ""));
        grid->add_option("--vs30-kind", vs30_kind,
                         "standard deviations of AS08 and CY08 for inferred (default) or measured Vs30")
            ->check(CLI::IsMember({"inferred", "measured"}));
        grid->add_option("--component", component,
                         "CB08's total sigma for the geometric mean (default) or an arbitrary component")
            ->check(CLI::IsMember({"geomean", "arbitrary"}));
        grid->add_option("--format", format, "csv (default): the long CSV; table: the fixed-width table")
            ->check(CLI::IsMember({"csv", "table"}));
    }

    int run_grid_command(std::ostream& out, std::ostream& err) {
        for (int i = 0; i < nvalues_record; ++i) {
            if (grid->count(std::string("--") + grid_input_names[i]) > 0) {
                parse_grid_values(grid_values[i], i == 0, request.values[i]);
            }
        }
        request.vs30_measured = vs30_kind == "measured";
        request.arbitrary_component = component == "arbitrary";
        request.table = format == "table";
        return run_grid(request, out, err);
    }

    int dispatch(std::ostream& out, std::ostream& err) {
        if (run->parsed()) return run_control_file(control_file, out, options);
        if (check->parsed()) return check_control_file(control_file, options.csv_file, out, err);
        if (grid->parsed()) return run_grid_command(out, err);
        if (serve_command->parsed()) return reporting_failures(err, [&] { return serve(serving, out, err); });
        if (!templ->parsed()) {
            err << "kestrelshake: a command is required\nRun 'kestrelshake --help' for the commands and options.\n";
            return status_refused;
        }
        return reporting_failures(err, [&] {
            write_template(out, data_location());
            out << std::flush;
            return 0;
        });
    }
};

}  // namespace

int run_command_line(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                     std::ostream& err) {
    if (argc <= 1) return run_kestrelshake(in, out);
    command_line cli;
    try {
        cli.app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return refused(cli.app, e, out, err);
    }
    try {
        const int status = cli.dispatch(out, err);
        // What a command wrote to standard output and could not hand over is lost output.
        if (!(out << std::flush)) {
            err << "kestrelshake: ERROR: could not write to standard output (closed, disk full or device "
                   "error)\n";
            return 1;
        }
        return status;
    } catch (const std::bad_alloc&) {
        err << "kestrelshake: ERROR: out of memory\n";
        return 1;
    }
}

}  // namespace kestrelshake
