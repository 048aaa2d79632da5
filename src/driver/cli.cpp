// The command line: the dialogue without arguments, else the commands run,
// check, grid and template. Parsed by CLI11; every option and value is checked
// before anything is written, and a refused one ends with status 2.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "driver/cms.hpp"
#include "driver/commands.hpp"
#include "driver/grid.hpp"
#include "driver/statistics_options.hpp"
#include "kestrelshake/driver.hpp"
#include "kestrelshake/error.hpp"
#include "kestrelshake/missing.hpp"
#include "kestrelshake/mechanisms.hpp"
#include "text/numbers.hpp"

namespace kestrelshake {

namespace {

// Turns the program's arguments into one command and its exit status. With no arguments the
// dialogue runs; otherwise a command_line object declares the options, CLI11 parses into its
// members, and dispatch() hands them to the command that was named. Option values are mostly kept
// as text: validators try them during parsing, and the command parses them again once the whole
// line is accepted. Refusals found in parsing, or between options afterwards, end with status 2
// before the command's work starts.
constexpr int status_refused = 2;
// The place of the rake in grid_input_names and in the arrays indexed like it (grid_values,
// request.values, v). It must be changed if the order of the record's values changes, or
// --mechanism would fill another input.
constexpr int input_rake = 7;

// The names of a comma-separated list.
std::vector<std::string_view> split_list(std::string_view text) {
    // The views point into the caller's text, which must outlive them. Empty names are kept:
    // "a,,b" gives "a", "", "b", and an empty text gives one empty name, so the result is never an
    // empty list.
    std::vector<std::string_view> names;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(',', start);
        // The last name has no comma after it, so the count is npos itself: substr then takes all
        // that is left.
        names.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return names;
        start = end + 1;
    }
}

// Shown at the head of the program's help, as the description app is constructed with.
constexpr const char* program_description =
    "kestrelshake: ground-motion estimates from four 2008 ground-motion prediction equations\n"
    "(AS08, BA08, CB08, CY08): median and standard deviations of ln(PSA) at 0.01 to 10 s, of PGA\n"
    "and of PGV, for the scenarios of a control file or of a grid of values.\n"
    "Without arguments it asks for the name of a control file (the dialogue).";

// The statuses listed are those set in this code: status_refused for 2, and 1 from
// reporting_failures and run_command_line. Keep them in step.
constexpr const char* program_footer =
    "Data (coefficients/, rjb2rrup/, applicability/): the directory named by the environment\n"
    "variable KESTRELSHAKE_DATA, else ../share/kestrelshake/data beside the program's bin/,\n"
    "else the source tree's data/. Run 'kestrelshake COMMAND --help' for a command's options.\n"
    "Exit status: 0 done; 1 a run ended by an error, or check found a problem; 2 an option\n"
    "or value refused.";

// Plain text that nothing ties to the code: the defaults it states (inferred, geomean, csv,
// mixture) are the initial values of command_line's members, so a change to one needs the same
// change in the other.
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
    "medians in g); refused scenarios are named on standard error.\n"
    "Statistics (any of --weights --combine --percentiles --epsilon --exceed --truncate; long\n"
    "CSV only): each scenario gains a row with model = combined, the weighted combination of\n"
    "the models' distributions of ln Y with the sigma kind above, and every row the columns\n"
    "sigma_kind, weight (the model's normalised weight), combine, weights (those used),\n"
    "dropped (models that give no value: BA08, CB08 for an aftershock; AS08, CB08, CY08\n"
    "without a rake; the others renormalised), truncate, mean_ln, sigma_aleatory,\n"
    "sigma_between, sigma_total, then pP (level at percentile P), epsE (level at epsilon E),\n"
    "exceedA (probability of exceeding level A) per model and for the combination.\n"
    "Conventions (--combine):\n"
    "  mixture  (default) ln Y is the weighted mixture of the models' normals N(mu_k, sigma_k^2);\n"
    "           percentiles solve sum w_k Phi((x - mu_k)/sigma_k) = p to 1e-9 in ln units;\n"
    "           median = its 50th percentile, sigma = sigma_total = sqrt(aleatory^2 + between^2)\n"
    "           with mean_ln = sum w mu, aleatory = sqrt(sum w sigma^2),\n"
    "           between = sqrt(sum w (mu - mean_ln)^2).\n"
    "  logmean  lognormal of median exp(sum w mu) and sigma sqrt(sum w sigma^2).\n"
    "  linear   median sum w exp(mu), sigma sum w sigma: a plotting convention, NOT a\n"
    "           distribution; its levels are those of that lognormal.\n"
    "The combined row's median_minus/plus are its levels at epsilon -/+ nsigma.\n"
    "  kestrelshake grid --T all --M 7 --Rjb 10 --Vs30 400 --rake 0 --percentiles 16,50,84";

// The three ways to give the level at T* listed here are the options that add_cms() makes
// exclusive and run_cms_command() turns into a cms_condition.
constexpr const char* cms_footer =
    "The conditional mean spectrum of one scenario (the inputs of grid, one value each): the\n"
    "mean and standard deviation of ln Sa(T) given Sa at T*, for each model and for the\n"
    "weighted models together by the exact multi-model method of Lin et al. (2013): the\n"
    "level at T* reweights each model by its density there (posterior_weight), and the\n"
    "combination's mean and sigma follow from the law of total variance. The level at T*:\n"
    "--Sa directly, --percentile of the mixture of the models at T*, or --epsilon of that\n"
    "mixture (the level at the normal probability of epsilon). Correlation of epsilon\n"
    "between periods: Baker and Jayaram (2008), fitted to these four models' data, 0.01 to\n"
    "10 s; PGA is taken as 0.01 s; PGV has no correlation there and is not part of a spectrum.\n"
    "CSV: one row per period and model, then model = combined: median and sigma\n"
    "(unconditional; the combined median is the mixture's), rho(T, T*), epsilon at T*,\n"
    "prior and posterior weights, cms_median = exp(conditional mean of ln Sa), cms_sigma, and\n"
    "the conventions (Tstar, condition, value, Sa_Tstar, sigma_kind, method, correlation).\n"
    "--covariance FILE: the conditional covariance of ln Sa between the periods, one matrix\n"
    "per model, sigma_i sigma_j (rho_ij - rho_i* rho_j*), and for the combination by the law\n"
    "of total covariance over the posterior weights.\n"
    "  kestrelshake cms --Tstar 1 --epsilon 2 --M 7 --Rjb 10 --Vs30 400 --rake 0";

// A CLI11 validator returns an empty string to accept and a message to refuse. The parsed values
// are dropped here; the command parses the same text again when it runs.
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
    // CLI11 would pass on an empty value such as --csv "", and the code then reads an empty name
    // as an option not given, so it is refused at this point.
    return CLI::Validator(
        [](std::string& text) { return text.empty() ? std::string("an empty file name names no file") : std::string(); },
        "");
}

// The number of threads: a whole number written in digits, from 1 to most_jobs.
constexpr int most_jobs = 1024;
CLI::Validator jobs_validator() {
    return CLI::Validator(
        [](std::string& text) {
            // Nine digits at most keep std::stoi from overflowing: 999999999 still fits a 32-bit
            // int. Signs, spaces and decimals are refused, while leading zeros pass, so "008" is 8
            // threads.
            const bool digits = !text.empty() && text.size() <= 9 &&
                                text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits) return "'" + text + "' is not a number of threads (a whole number)";
            const int jobs = std::stoi(text);
            // Zero gets through the digit test and is stopped here.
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


// check is called for the numbers of a comma-separated list and copied into the validator, which
// outlives this call. Commands that parse the text again should pass the same check, as
// grid_statistics() does.
template <typename Check>
CLI::Validator numbers_validator(Check check) {
    return CLI::Validator(
        [check](std::string& text) {
            std::vector<double> values;
            return parse_numbers(text, values, check);
        },
        "");
}

// The mechanisms --mechanism takes, with the rake each stands for.
std::string mechanism_list() {
    // Built from the mechanisms table, so the help text and the message of a refused name follow
    // that table without further edits.
    std::string text;
    for (const named_mechanism& m : mechanisms) {
        if (!text.empty()) text += ", ";
        text += std::string(m.name) + " (rake " + free_format(m.rake) + ")";
    }
    return text;
}

CLI::Validator mechanisms_validator() {
    return CLI::Validator(
        [](std::string& text) {
            // The first unknown name decides the message. mechanism_rakes() relies on this test,
            // since it dereferences the rake of each name without asking again.
            for (std::string_view name : split_list(text)) {
                if (!mechanism_rake(name)) return "'" + std::string(name) + "' is not a mechanism: " + mechanism_list();
            }
            return std::string();
        },
        "");
}

// The options of the command being read (or of the program), as a line that
// follows the message of an argument it does not take.
std::string options_of(const CLI::App& app) {
    const CLI::App* command = &app;
    // Without a filter, get_subcommands() gives only the commands met on the command line. At most
    // one is allowed, so this leaves command at it, or at the program itself when there was none.
    for (const CLI::App* sub : app.get_subcommands()) command = sub;
    std::string names;
    for (const CLI::Option* option : command->get_options()) {
        // Positional arguments such as CONTROL_FILE are left out, as they are not typed with a
        // leading dash.
        if (!option->get_positional()) names += ' ' + option->get_name();
    }
    std::string line = "The options of 'kestrelshake";
    if (command != &app) line += ' ' + command->get_name();
    line += "':" + names;
    if (command == &app) {
        line += "; the commands:";
        // A filter that accepts everything makes CLI11 return the declared commands, not just the
        // parsed ones.
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
            line += ' ' + sub->get_name();
        }
    }
    return line + " (long options in any case: --rjb is --Rjb)\n";
}

int refused(const CLI::App& app, const CLI::ParseError& e, std::ostream& out, std::ostream& err) {
    // CLI11 reports requests for help and version as exceptions too. They are no refusals:
    // app.exit prints the text to out and gives status 0.
    if (dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr ||
        dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr ||
        dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr) {
        return app.exit(e, out, err);
    }
    err << "kestrelshake: " << e.what() << '\n';
    // ExtrasError means an argument nobody took, often a misspelt option, so the valid names are
    // listed as well.
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) err << options_of(app);
    err << "Run 'kestrelshake --help' for the commands and options.\n";
    return status_refused;
}

// A command's work, run once the whole command line is accepted.
template <typename F>
int reporting_failures(std::ostream& err, F&& work) {
    // Only fatal_error is turned into a message and status 1. Running out of memory passes through
    // to run_command_line, which has its own message for it.
    try {
        return work();
    } catch (const fatal_error& e) {
        err << e.what() << '\n';
        return 1;
    }
}

// The parser together with the variables it writes to. CLI11 keeps references to these members and
// the constructor's lambdas are built around them, so the object must not be copied or moved after
// construction. Several members serve more than one command (control_file, options.csv_file,
// grid_values, weights); that works because a command line holds at most one command.
struct command_line {
    CLI::App app{program_description, "kestrelshake"};
    // These point to commands owned by app and are set in the constructor; dispatch() asks each
    // whether it was the one parsed.
    CLI::App* run = nullptr;
    CLI::App* check = nullptr;
    CLI::App* grid = nullptr;
    CLI::App* templ = nullptr;
    CLI::App* cms = nullptr;
    CLI::App* serve_command = nullptr;
    serve_options serving;
    std::string control_file;
    run_options options;
    // The inputs as typed, in the order of grid_input_names, with the period at index 0. Whether
    // an input was given is asked of CLI11's count(), not of the text.
    std::array<std::string, nvalues_record> grid_values;
    grid_request request;
    // An option left out leaves its member untouched, so these initial values are the defaults.
    std::string vs30_kind = "inferred", component = "geomean", format = "csv", mechanism_names;
    std::string weights, combine = "mixture", percentiles, epsilons, exceed;
    double truncate = 0.0;
    cms_command cms_run;
    // All three start at 0, which is also a valid epsilon. The one that applies is therefore
    // chosen by which option was given, not by its value.
    double cms_epsilon = 0.0, cms_Sa = 0.0, cms_percentile = 0.0;

    command_line() {
        app.footer(program_footer);
        app.set_version_flag("--version", std::string("kestrelshake ") + KESTRELSHAKE_VERSION,
                             "Show the program's version and exit");
        app.set_help_flag("-h,--help", "Show this help and exit");
        // --rjb as --Rjb: the record's names are mixed-case, and a reader types them either way.
        app.option_defaults()->ignore_case();
        // At most one command; a stray argument is named as not expected.
        app.require_subcommand(0, 1);
        // Must come after option_defaults() above: in CLI11 commands and options take over the
        // defaults in force when they are added, so a command added earlier would match its option
        // names by exact case.
        add_run();
        add_check();
        add_grid();
        add_cms();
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
            "  POST /api/cms     the options of cms as JSON; its CSV, or JSON\n"
            "The page and its plotting library are part of the program; nothing is fetched from\n"
            "elsewhere. Ctrl-C stops the server.");
        // Options of serve write straight into serving, whose initial values stand for what is not
        // given.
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
        // ExistingFile makes a missing control file a refusal with status 2, before the command
        // starts.
        run->add_option("CONTROL_FILE", control_file, "the control file")->required()->check(CLI::ExistingFile);
        run->add_flag("-q,--quiet", options.quiet, "leave out the '+Compute output for ...' progress lines");
        run->add_option("--csv", options.csv_file,
                        "also write the records as CSV to FILE: the 52 columns of the table at full "
                        "single precision (the missing mark -9.99 as an empty field), then "
                        "outside_ranges (the ranges of applicability the record is outside of, "
                        "separated by ';')")
            ->type_name("FILE")
            ->check(file_name_validator());
        // The text is converted to a number by CLI11 after jobs_validator has bounded it to 1 to
        // most_jobs.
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
        // Bound to the same member as run's --csv; dispatch() passes it to the check alone,
        // without the other run options.
        check->add_option("--csv", options.csv_file, "also check FILE as the CSV file of run --csv")
            ->type_name("FILE")
            ->check(file_name_validator());
    }

    void add_grid() {
        grid = app.add_subcommand("grid", "evaluate the models for a grid of scenario values");
        grid->footer(grid_footer);
        for (int i = 0; i < nvalues_record; ++i) {
            // Each option gets its own slot of grid_values. Only index 0, the period, is validated
            // with the rules for periods.
            grid->add_option(std::string("--") + grid_input_names[i], grid_values[i], grid_descriptions[i])
                ->type_name("VALUES")
                ->check(grid_values_validator(i == 0));
        }
        // Must follow the loop above: --mechanism excludes --rake by name, and CLI11 throws when
        // the option named there has not been added yet.
        add_mechanism_option(grid, "; a list a,b for several");
        grid->add_option("-o,--output", request.output_file, "write to FILE instead of standard output")
            ->type_name("FILE")
            ->check(file_name_validator());
        grid->add_option("--nsigma", request.nsigma,
                         "median_minus/plus = median*exp(-/+ n*sigma) (default 1, at most 10)")
            ->type_name("n")
            ->check(CLI::Validator(
                [](std::string& text) {
                    float n = 0.0f;
                    // The range test is written so that a NaN fails it: comparisons with NaN are
                    // false, so such a value falls through to the message. Both ends, 0 and 10,
                    // are accepted.
                    if (parse_decimal(text, n) && n >= 0.0f && n <= most_nsigma) return std::string();
                    return "'" + text + "' is not a number of standard deviations from 0 to " +
                           free_format(most_nsigma);
                },
                ""));
        // IsMember matches the value exactly, as ignoring case covers option names only. The later
        // comparison with "measured" can thus treat every other value as "inferred".
        grid->add_option("--vs30-kind", vs30_kind,
                         "standard deviations of AS08 and CY08 for inferred (default) or measured Vs30")
            ->check(CLI::IsMember({"inferred", "measured"}));
        grid->add_option("--component", component,
                         "CB08's total sigma for the geometric mean (default) or an arbitrary component")
            ->check(CLI::IsMember({"geomean", "arbitrary"}));
        grid->add_option("--format", format, "csv (default): the long CSV; table: the fixed-width table")
            ->check(CLI::IsMember({"csv", "table"}));
        add_weights_option(grid);
        grid->add_option("--combine", combine,
                         "the convention of the combined row: mixture (default), logmean or linear "
                         "(a plotting convention, not a distribution)")
            ->check(CLI::IsMember({"mixture", "logmean", "linear"}));
        grid->add_option("--percentiles", percentiles, "levels at these percentiles, 0 < p < 100 (e.g. 16,50,84)")
            ->type_name("P,...")
            ->check(numbers_validator(check_percentile));
        grid->add_option("--epsilon", epsilons,
                         "levels at these epsilons: median*exp(eps*sigma) per model, the level at the "
                         "normal probability of eps for the combination")
            ->type_name("E,...")
            ->check(numbers_validator(any_number));
        grid->add_option("--exceed", exceed,
                         "probabilities of exceeding these levels, g (cm/s for PGV), above 0")
            ->type_name("A,...")
            ->check(numbers_validator(check_level));
        grid->add_option("--truncate", truncate,
                         "cut each model's distribution at +-n sigma and renormalise (default: none)")
            ->type_name("n")
            ->check(numbers_validator(check_truncation));
    }

    // --mechanism NAME, wherever a command takes --rake: the rake the name stands for.
    void add_mechanism_option(CLI::App* command, const std::string& lists) {
        // The exclusion works both ways in CLI11, so a rake can come from --rake or from
        // --mechanism but not from both, and either may fill the rake's slot without a conflict.
        command->add_option("--mechanism", mechanism_names,
                            "instead of --rake, the mechanism by name: " + mechanism_list() + lists)
            ->type_name("NAMES")
            ->check(mechanisms_validator())
            ->excludes(std::string("--") + grid_input_names[input_rake]);
    }

    // The rakes of the mechanisms given, in their order (none when not given).
    std::vector<float> mechanism_rakes(const CLI::App* command) const {
        std::vector<float> rakes;
        if (command->count("--mechanism") == 0) return rakes;
        // The dereference is valid because mechanisms_validator has refused names without a rake.
        // Order and repeats are kept as typed.
        for (std::string_view name : split_list(mechanism_names)) rakes.push_back(*mechanism_rake(name));
        return rakes;
    }

    void add_weights_option(CLI::App* command) {
        // One member holds the text for grid and cms alike; both read it as equal weights when it
        // is empty.
        command->add_option("--weights", weights,
                            "the models' weights: w1,w2,w3,w4 (AS08, BA08, CB08, CY08), or named "
                            "AS08=0.4,CY08=0.6 (others 0), or a CSV file of a period and four weights "
                            "a line (heading T,AS08,BA08,CB08,CY08) interpolated linearly in ln T; "
                            "normalised; default equal")
            ->type_name("WEIGHTS|FILE")
            ->check(CLI::Validator(
                [](std::string& text) {
                    // A trial reading whose schedule is dropped. The command reads the text again,
                    // and so a weights file too, once the command line is accepted.
                    weight_schedule schedule;
                    return read_weights(text, schedule, true);
                },
                ""));
    }

    void add_cms() {
        cms = app.add_subcommand("cms", "the conditional mean spectrum of a scenario");
        cms->footer(cms_footer);
        // Starts at 1 because --T is added separately below: in cms it has its own help text and a
        // default, while the other inputs share names and descriptions with grid.
        for (int i = 1; i < nvalues_record; ++i) {
            cms->add_option(std::string("--") + grid_input_names[i], grid_values[i], grid_descriptions[i])
                ->type_name("VALUE")
                ->check(grid_values_validator(false));
        }
        cms->add_option("--T", grid_values[0],
                        "periods of the spectrum, s, 0.01 to 10 (0 = PGA): a list or a range as for grid; "
                        "default every spectral period that all four models tabulate, and T*")
            ->type_name("VALUES")
            ->check(grid_values_validator(true));
        // Written directly into the request, so unlike the inputs it needs no second parse.
        cms->add_option("--Tstar", cms_run.request.Tstar, "the conditioning period T*, s (0.01 to 10; 0 = PGA)")
            ->required()
            ->check(CLI::Validator([](std::string& text) {
                char* end = nullptr;
                const double T = std::strtod(text.c_str(), &end);
                // strtod stops at the first character it cannot use, so "1s" leaves end before the
                // "s" and is refused. The empty text needs its own test, since there end equals
                // both the start and the finish.
                if (text.empty() || end != text.c_str() + text.size()) return "'" + text + "' is not a period";
                return check_correlation_period(T);
            }, ""));
        // The pointers to the three conditions are kept for the exclusions below. None is marked
        // required, as any one will do; giving none is refused in run_cms_command().
        auto* by_epsilon = cms->add_option("--epsilon", cms_epsilon, "condition on epsilon of the models' mixture at T*")
            ->check(numbers_validator(any_number));
        auto* by_level = cms->add_option("--Sa", cms_Sa, "condition on this level Sa(T*), g, above 0")
            ->check(numbers_validator(check_level));
        auto* by_percentile = cms->add_option("--percentile", cms_percentile,
                                              "condition on this percentile of the models' mixture at T*")
            ->check(numbers_validator(check_percentile));
        // Exclusion is mutual in CLI11, so these three calls cover the three pairs: epsilon with
        // Sa, epsilon with percentile, Sa with percentile.
        by_epsilon->excludes(by_level)->excludes(by_percentile);
        by_level->excludes(by_percentile);
        // Placed after the inputs for the same reason as in grid: --rake must exist before it can
        // be excluded.
        add_mechanism_option(cms, "");
        add_weights_option(cms);
        cms->add_option("--vs30-kind", vs30_kind,
                        "standard deviations of AS08 and CY08 for inferred (default) or measured Vs30")
            ->check(CLI::IsMember({"inferred", "measured"}));
        cms->add_option("--component", component,
                        "CB08's total sigma for the geometric mean (default) or an arbitrary component")
            ->check(CLI::IsMember({"geomean", "arbitrary"}));
        cms->add_option("-o,--output", cms_run.output_file, "write to FILE instead of standard output")
            ->type_name("FILE");
        cms->add_option("--covariance", cms_run.covariance_file,
                        "also write the conditional covariance matrices of ln Sa to FILE")
            ->type_name("FILE");
    }

    // The statistics of a grid, when any of their options is given.
    std::optional<statistics_request> grid_statistics() {
        // Decided by whether an option was typed, not by its value: --combine mixture repeats the
        // default and still asks for statistics.
        bool asked = false;
        for (const char* name : {"--weights", "--combine", "--percentiles", "--epsilon", "--exceed", "--truncate"}) {
            asked = asked || grid->count(name) > 0;
        }
        // No statistics at all, which run_grid_command() tells apart from a request holding
        // nothing but defaults.
        if (!asked) return std::nullopt;
        statistics_request s;
        // Equal weights are spelled out as text so that the default takes the same path through
        // read_weights as a typed value.
        read_weights(weights.empty() ? "1,1,1,1" : weights, s.weights, true);
        // The dereference relies on IsMember having limited the text to the three conventions, so
        // a new convention has to be added both there and in rule_named.
        s.combination.rule = *rule_named(combine);
        s.combination.truncation = truncate;
        // The returned message is ignored, because the validator has already accepted this text
        // with the same check. An empty text leaves the list of levels empty.
        if (!percentiles.empty()) parse_numbers(percentiles, s.levels.percentiles, check_percentile);
        if (!epsilons.empty()) parse_numbers(epsilons, s.levels.epsilons, any_number);
        if (!exceed.empty()) parse_numbers(exceed, s.levels.levels, check_level);
        // Copied from request, so run_grid_command() must set these two flags before it calls this
        // function; otherwise the statistics would use the default sigma kind.
        s.kind = {request.vs30_measured, request.arbitrary_component};
        return s;
    }

    // A period the weights do not cover (PGV without its row in a weights file).
    static std::string uncovered_period(const weight_schedule& weights, const std::vector<float>& periods) {
        for (float T : periods) {
            try {
                // Called only for the exception it throws; the weights it returns are not used.
                // The first period not covered gives the message, and an empty string means that
                // all are covered.
                weights.at(T);
            } catch (const fatal_error& e) {
                return e.what();
            }
        }
        return {};
    }

    // Returns the status so that a caller can write "return refuse(...)". It is for conflicts that
    // CLI11 cannot see while parsing single options.
    int refuse(std::ostream& err, const std::string& why) {
        err << "kestrelshake: " << why << "\nRun 'kestrelshake --help' for the commands and options.\n";
        return status_refused;
    }

    int run_cms_command(std::ostream& out, std::ostream& err) {
        // An empty vector stands for an input that was not given, which is why the loop leaves its
        // slot alone.
        std::array<std::vector<float>, nvalues_record> v;
        for (int i = 0; i < nvalues_record; ++i) {
            if (cms->count(std::string("--") + grid_input_names[i]) == 0) continue;
            parse_grid_values(grid_values[i], i == 0, v[i]);
            // The validator is shared with grid and lets lists and ranges through, so the single
            // value is enforced here: --M 6,7 parses to two values and is refused. Index 0 is
            // exempt, as a spectrum has many periods.
            if (i > 0 && v[i].size() != 1) {
                return refuse(err, std::string("--") + grid_input_names[i] + " takes one value in cms");
            }
        }
        if (cms->count("--mechanism") > 0) {
            // --rake cannot have been given as well, so nothing is overwritten. Two names give two
            // rakes and are refused on the next line.
            v[input_rake] = mechanism_rakes(cms);
            if (v[input_rake].size() != 1) return refuse(err, "--mechanism takes one value in cms");
        }
        // The validator of --T applies the rules of grid, but here each period must also have a
        // correlation with T*. The first that has none is named.
        for (float T : v[0]) {
            if (std::string why = check_correlation_period(T); !why.empty()) return refuse(err, why);
        }
        cms_request& q = cms_run.request;
        q.periods = v[0];
        q.scenario = scenario_of(v);
        // At most one of the three counts is above 0, since the options exclude one another, so
        // the order of these tests does not matter.
        if (cms->count("--Sa") > 0) q.condition = {cms_condition::kind::level, cms_Sa};
        else if (cms->count("--percentile") > 0) q.condition = {cms_condition::kind::percentile, cms_percentile};
        else if (cms->count("--epsilon") > 0) q.condition = {cms_condition::kind::epsilon, cms_epsilon};
        else return refuse(err, "cms needs the level at T*: --epsilon, --Sa or --percentile");
        // Read only after the periods and the condition are accepted; T* is then checked against
        // the schedule on the next line.
        read_weights(weights.empty() ? "1,1,1,1" : weights, q.weights, true);
        // Only T* is asked about, the period at which the level given reweights the models.
        if (std::string why = uncovered_period(q.weights, {q.Tstar}); !why.empty()) return refuse(err, why);
        // The order is measured Vs30 first, arbitrary component second, the same as in
        // grid_statistics().
        q.kind = {vs30_kind == "measured", component == "arbitrary"};
        return run_cms(cms_run, out, err);
    }

    int run_grid_command(std::ostream& out, std::ostream& err) {
        for (int i = 0; i < nvalues_record; ++i) {
            // An input not given keeps its empty list in request.values, which marks it as
            // unspecified.
            if (grid->count(std::string("--") + grid_input_names[i]) > 0) {
                parse_grid_values(grid_values[i], i == 0, request.values[i]);
            }
        }
        if (grid->count("--mechanism") > 0) request.values[input_rake] = mechanism_rakes(grid);
        // These two flags must be set before grid_statistics() is called below, because it copies
        // them into the statistics request.
        request.vs30_measured = vs30_kind == "measured";
        request.arbitrary_component = component == "arbitrary";
        request.table = format == "table";
        request.statistics = grid_statistics();
        // Refused before run_grid starts, so no output file has been begun when the message
        // appears.
        if (request.statistics && request.table) {
            return refuse(err, "the statistics options need the long CSV, not --format table");
        }
        if (request.statistics) {
            // Catches a period without weights before the first scenario is evaluated, instead of
            // part of the way through the output.
            if (std::string why = uncovered_period(request.statistics->weights, request.values[0]); !why.empty()) {
                return refuse(err, why);
            }
        }
        return run_grid(request, out, err);
    }

    int dispatch(std::ostream& out, std::ostream& err) {
        // parsed() is true for the command that was named, and there is at most one, so these
        // tests can stand in any order.
        if (run->parsed()) return run_control_file(control_file, out, options);
        if (check->parsed()) return check_control_file(control_file, options.csv_file, out, err);
        if (grid->parsed()) return run_grid_command(out, err);
        if (cms->parsed()) return run_cms_command(out, err);
        // A fatal_error from serving is turned into a message and status 1 here, as for the
        // template below.
        if (serve_command->parsed()) return reporting_failures(err, [&] { return serve(serving, out, err); });
        // The parser accepts a line with no command, so that case is refused here with the status
        // of any other usage error.
        if (!templ->parsed()) {
            err << "kestrelshake: a command is required\nRun 'kestrelshake --help' for the commands and options.\n";
            return status_refused;
        }
        return reporting_failures(err, [&] {
            write_template(out, data_location());
            // Flushed inside the command; a failure leaves the stream in a failed state, which
            // run_command_line finds in its own test afterwards.
            out << std::flush;
            return 0;
        });
    }
};

}  // namespace

int run_command_line(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                     std::ostream& err) {
    // argv[0] is the program's name, so a count of 1 means no arguments. The dialogue returns its
    // status directly and passes through none of the handling below.
    if (argc <= 1) return run_kestrelshake(in, out);
    command_line cli;
    try {
        cli.app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Refusals from the validators arrive here too, since CLI11 wraps their messages in a
        // ParseError. No command has run at this point.
        return refused(cli.app, e, out, err);
    }
    try {
        const int status = cli.dispatch(out, err);
        // What a command wrote to standard output and could not hand over is lost output.
        if (!(out << std::flush)) {
            err << "kestrelshake: ERROR: could not write to standard output (closed, disk full or device "
                   "error)\n";
            // Takes the place of the command's own status: a command that returned 0 still ends
            // with 1 when its output did not get through.
            return 1;
        }
        return status;
    } catch (const std::bad_alloc&) {
        // Standard output is not flushed or tested on this path; the message and status 1 are all
        // that is reported.
        err << "kestrelshake: ERROR: out of memory\n";
        return 1;
    }
}

}  // namespace kestrelshake
