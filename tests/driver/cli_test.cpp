// The command line in-process: help, version and refused options; run against
// the dialogue; the CSV of a run against its table; grid against run; check
// against what a run reports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "kestrelshake/driver.hpp"
#include "record/data_files.hpp"
#include "support/run_fixture.hpp"
#include "text/console.hpp"
#include "text/fixed_text.hpp"
#include "text/numbers.hpp"

namespace ks = kestrelshake;
namespace fs = std::filesystem;

namespace {

struct result {
    int status;
    std::string out, err;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One CSV line split into fields (double-quoted fields may hold commas).
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

using csv_row = std::map<std::string, std::string>;
std::vector<csv_row> csv_rows(const std::string& text) {
    const std::vector<std::string> lines = lines_of(text);
    std::vector<csv_row> rows;
    if (lines.empty()) return rows;
    const std::vector<std::string> heading = csv_fields(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = csv_fields(lines[i]);
        EXPECT_EQ(f.size(), heading.size()) << lines[i];
        csv_row row;
        for (std::size_t j = 0; j < heading.size() && j < f.size(); ++j) row[heading[j]] = f[j];
        rows.push_back(row);
    }
    return rows;
}

// The run fixture's scratch directory, table and control-file writer, with
// the command line run in-process.
class CommandLine : public ks::testing::Run {
protected:
    void SetUp() override {
        Run::SetUp();
        ::unsetenv("KESTRELSHAKE_DATA");
    }

    result cli(const std::vector<std::string>& args, const std::string& input = "") {
        std::vector<const char*> argv{"kestrelshake"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::istringstream in(input);
        std::ostringstream out, err;
        const int status = ks::run_command_line(static_cast<int>(argv.size()), argv.data(), in, out, err);
        return {status, out.str(), err.str()};
    }

    // Control file: lines 1-13 settings and comments, records from line 14.
    std::string control(const std::string& records, const std::string& coefficients = "",
                        const std::string& output = "") {
        ks::testing::control_settings c = settings();
        if (!coefficients.empty()) c.coefficients = coefficients;
        if (!output.empty()) c.output = output;
        return control_text(c, records);
    }

    std::vector<std::string> files_in_dir() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Records that mix evaluated, skipped and out-of-range scenarios.
const std::string mixed_records =
    "0.0 7.0 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"
    "-1 7.0 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"
    "0.2 -1 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"       // M unspecified: skipped
    "0.35 6.5 1 45 5 -1 -1 90 -1 -1 -1 400 -1 -1 0\n"
    "1.0 6.0 1 999 0 4.5 8.0 90 45 12 2 270 -1 -1 0\n"
    "0.5 6.2 -1 -120 40 -1 -1 999 -1 -1 -1 620 -1 -1 0\n"  // unspecified rake
    "0.0 5.8 0 -60 12 -1 -1 30 -1 -1 -1 350 -1 -1 1\n"     // aftershock
    "0.2 8.2 1 90 250 -1 -1 90 -1 -1 -1 160 600 3000 0\n"  // outside several ranges
    "0.2 6.5 0 90 5 -1 -1 90 -1 -1 -1 400 -1 -1 0\n"       // inconsistent side: skipped
    "3.0 7.2 1 120 15 -1 10 -90 50 20 -1 250 -1 -1 0\n"
    "STOP\n";

TEST_F(CommandLine, HelpAndVersion) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> shown;
    } cases[] = {
        {{"--help"}, {"run", "check", "grid", "template", "--version", "KESTRELSHAKE_DATA"}},
        {{"-h"}, {"Subcommands:"}},
        {{"run", "--help"}, {"CONTROL_FILE", "--quiet", "--csv", "--jobs", "outside_ranges"}},
        {{"check", "--help"}, {"CONTROL_FILE", "FILE:LINE: KIND", "skipped", "outside"}},
        {{"grid", "--help"},
         {"--T", "--M", "--Fhw", "--Az", "--Rjb", "--Rrup", "--Zhyp", "--rake", "--Dip", "--W", "--Ztor",
          "--Vs30", "--Z1p0", "--Z2p5", "--AS", "--nsigma", "--vs30-kind", "--component", "--format",
          "--output", "period, s", "degrees", "km", "m/s", "defaults to 0", "footwall", "SigTest",
          "Sig_TM", "SigmaArb", "SigTmeas", "lo:hi:n:log"}},
        {{"template", "--help"}, {"absolute path"}},
    };
    for (const auto& c : cases) {
        const result r = cli(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.err, "");
        for (const std::string& s : c.shown) EXPECT_NE(r.out.find(s), std::string::npos) << c.args[0] << ": " << s;
    }
    const result v = cli({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("kestrelshake ") + KESTRELSHAKE_VERSION + "\n");
}

TEST_F(CommandLine, RefusedBeforeAnythingIsWritten) {
    const std::string ctl = write_control(control(mixed_records));
    const std::string csv = (dir_ / "out.csv").string();
    const std::string grid_out = (dir_ / "grid.csv").string();
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"frobnicate"}, "frobnicate"},
        {{"run"}, "CONTROL_FILE"},
        {{"run", (dir_ / "none.ctl").string()}, "none.ctl"},
        {{"run", ctl, "--csv", csv, "--jobs", "0"}, "--jobs"},
        {{"run", ctl, "--csv", csv, "--jobs", "two"}, "--jobs"},
        {{"run", ctl, "--csv", csv, "--loud"}, "--loud"},
        {{"run", ctl, "extra.ctl"}, "extra.ctl"},
        {{"check"}, "CONTROL_FILE"},
        {{"check", ctl, "--quiet"}, "--quiet"},
        {{"template", "more"}, "more"},
        {{"grid", "-o", grid_out, "--M", "5,x", "--Rjb", "10", "--Vs30", "400"}, "'x' is not a number"},
        {{"grid", "-o", grid_out, "--M", "6", "--Rjb", "1:200", "--Vs30", "400"}, "--Rjb"},
        {{"grid", "-o", grid_out, "--M", "6", "--Rjb", "1:200:0", "--Vs30", "400"}, "--Rjb"},
        {{"grid", "-o", grid_out, "--M", "6", "--Rjb", "0:200:5:log", "--Vs30", "400"}, "--Rjb"},
        {{"grid", "-o", grid_out, "--M", "6", "--Rjb", "1:200:5:ln", "--Vs30", "400"}, "--Rjb"},
        {{"grid", "-o", grid_out, "--T", "12", "--M", "6", "--Rjb", "10", "--Vs30", "400"}, "12"},
        {{"grid", "-o", grid_out, "--T", "0.005", "--M", "6", "--Rjb", "10", "--Vs30", "400"}, "0.005"},
        {{"grid", "-o", grid_out, "--T", "everything"}, "--T"},
        {{"grid", "-o", grid_out, "--M", "6", "--Vs30"}, "--Vs30"},
        {{"grid", "-o", grid_out, "--M", "6", "--nsigma", "-1"}, "--nsigma"},
        {{"grid", "-o", grid_out, "--M", "6", "--vs30-kind", "guessed"}, "--vs30-kind"},
        {{"grid", "-o", grid_out, "--M", "6", "--component", "rotd50"}, "--component"},
        {{"grid", "-o", grid_out, "--M", "6", "--format", "json"}, "--format"},
        {{"grid", "-o", grid_out, "--Mw", "6"}, "--Mw"},
        {{"run", ctl, "--jobs", "4x"}, "'4x' is not a number of threads"},
        {{"run", ctl, "--jobs", "0x4"}, "'0x4' is not a number of threads"},
        {{"run", ctl, "--jobs", "+4"}, "'+4' is not a number of threads"},
        {{"run", ctl, "--jobs", "1025"}, "'1025' is not in the range 1 to 1024"},
        {{"run", ctl, "--csv", ""}, "--csv: an empty file name"},
        {{"check", ctl, "--csv", ""}, "--csv: an empty file name"},
        {{"grid", "-o", "", "--M", "6", "--Rjb", "10", "--Vs30", "400"}, "--output: an empty file name"},
        {{"grid", "-o", grid_out, "--M", "6", "--nsigma", "1e30"}, "from 0 to 10"},
        {{"grid", "-o", grid_out, "--M", "6", "--nsigma", "nan"}, "--nsigma"},
        // Ranges whose values a number could not be: refused before any output, the range named.
        {{"grid", "-o", grid_out, "--M", "-3e38:3e38:1", "--Rjb", "10", "--Vs30", "400"},
         "--M: '-3e38:3e38:1' gives values that are not finite"},
        {{"grid", "-o", grid_out, "--M", "6", "--Rjb", "10", "--Vs30", "1e-38:3e38:3:log"},
         "--Vs30: '1e-38:3e38:3:log' gives values that are not finite"},
        {{"grid", "-o", grid_out, "--T", "-3e38:3e38:1", "--M", "6", "--Rjb", "10", "--Vs30", "400"},
         "--T: '-3e38:3e38:1' gives values that are not finite"},
        // Counts beyond any grid: refused before a value is made.
        {{"grid", "-o", grid_out, "--M", "5:7:999999999", "--Rjb", "10", "--Vs30", "400"},
         "--M: '5:7:999999999': 999999999 values, more than the 1000000"},
        {{"grid", "-o", grid_out, "--M", "5:7:100000", "--Rjb", "1:100:100000", "--Vs30", "400"},
         "the grid has 1e+10 scenarios, more than the 1e+08"},
    };
    for (const auto& c : cases) {
        const result r = cli(c.args);
        EXPECT_EQ(r.status, 2) << c.named;
        EXPECT_EQ(r.out, "") << c.named;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(files_in_dir(), std::vector<std::string>{"run.ctl"}) << c.named;
    }
}

TEST_F(CommandLine, RunIsTheDialogueWithoutThePrompt) {
    const std::string ctl = write_control(control(mixed_records));
    const result dialogue = cli({}, ctl + "\n");
    const std::string dialogue_table = read_file(out_);
    const std::string prompt = " Enter name of control file (\"Enter\" = kestrelshake.ctl): ";
    ASSERT_EQ(dialogue.out.rfind(prompt, 0), 0u);
    const std::string console = dialogue.out.substr(prompt.size());
    fs::remove(out_);

    const result run = cli({"run", ctl});
    EXPECT_EQ(run.status, dialogue.status);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(out_), dialogue_table);
    // The run's console is the dialogue's plus one summary line (one record lies outside ranges).
    EXPECT_EQ(run.out, console +
                           " NOTE: 1 record lies outside a model's range of applicability (kestrelshake "
                           "check names the ranges)\n");
    EXPECT_EQ(dialogue.out.find("NOTE"), std::string::npos);

    const result quiet = cli({"run", "--quiet", ctl});
    std::string expected;
    for (const std::string& line : lines_of(run.out)) {
        if (line.rfind("+Compute output for", 0) != 0) expected += line + "\n";
    }
    EXPECT_EQ(quiet.out, expected);
    EXPECT_NE(run.out.find("+Compute output for"), std::string::npos);
    EXPECT_EQ(read_file(out_), dialogue_table);

    // Any number of jobs: the same bytes.
    const result jobs = cli({"run", "--jobs", "4", ctl});
    EXPECT_EQ(jobs.out, run.out);
    EXPECT_EQ(read_file(out_), dialogue_table);
}

// Tolerance of a table field: half a unit of its last digit; an integer field is truncated.
float field_tolerance(const std::string& token) {
    const auto e = token.find('E');
    if (e != std::string::npos) return 0.5e-3f * std::pow(10.0f, std::stof(token.substr(e + 1))) * 1.0001f;
    const auto point = token.find('.');
    if (point != std::string::npos) {
        return 0.5f * std::pow(10.0f, -static_cast<float>(token.size() - point - 1)) * 1.0001f;
    }
    return 1.0f;
}

TEST_F(CommandLine, CsvOfARunHoldsTheTableAtFullPrecision) {
    const std::string csv = (dir_ / "records.csv").string();
    const result run = cli({"run", write_control(control(mixed_records)), "--csv", csv});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> table = lines_of(read_file(out_));
    const std::vector<std::string> rows = lines_of(read_file(csv));
    ASSERT_EQ(table.size(), 6u + 8u);  // heading lines, titles, eight evaluated records
    ASSERT_EQ(rows.size(), 1u + 8u);

    std::istringstream titles(table[5]);
    std::vector<std::string> heading = csv_fields(rows[0]);
    ASSERT_EQ(heading.size(), 53u);
    EXPECT_EQ(heading.back(), "outside_ranges");
    for (std::size_t i = 0; i < 52; ++i) {
        std::string title;
        titles >> title;
        EXPECT_EQ(heading[i], title) << i;
    }
    for (std::size_t k = 0; k < 8; ++k) {
        std::istringstream data(table[6 + k]);
        const std::vector<std::string> values = csv_fields(rows[1 + k]);
        ASSERT_EQ(values.size(), 53u);
        for (std::size_t i = 0; i < 52; ++i) {
            std::string token;
            data >> token;
            if (values[i].empty()) {
                // The missing mark: written -9.99 in the table, or asterisks where it does not fit.
                const bool stars = token.find('*') != std::string::npos;
                EXPECT_TRUE(stars || std::abs(std::stof(token) + 9.99f) <= field_tolerance(token))
                    << "record " << k << " column " << heading[i] << ": " << token;
                continue;
            }
            float value = 0.0f;
            ASSERT_TRUE(ks::parse_decimal(values[i], value)) << values[i];
            EXPECT_EQ(ks::free_format(value), values[i]);  // the shortest text
            if (token.find('*') != std::string::npos) continue;
            EXPECT_LE(std::abs(value - std::stof(token)), field_tolerance(token))
                << "record " << k << " column " << heading[i] << ": table " << token << ", CSV " << values[i];
        }
    }
    // Column 28 of the table (AS) truncates; the CSV keeps the value: the aftershock row says 1.
    EXPECT_EQ(csv_rows(read_file(csv))[5].at("AS"), "1");
    const std::vector<csv_row> parsed = csv_rows(read_file(csv));
    EXPECT_EQ(parsed[6].at("outside_ranges"),
              "AS08:M;AS08:Rrup;BA08:M;BA08:Rjb;BA08:Vs30;CB08:M;CB08:Rrup;CY08:Rrup");
    for (std::size_t k = 0; k < parsed.size(); ++k) {
        if (k != 6) {
            EXPECT_EQ(parsed[k].at("outside_ranges"), "") << k;
        }
    }
    // Unspecified rake: AS08 gives no value, so its columns are empty; BA08 is evaluated.
    EXPECT_EQ(parsed[4].at("Y_as"), "");
    EXPECT_NE(parsed[4].at("Y_ba"), "");
}

// What grid says on standard error: a derivation's note once per grid, and a
// scenario whose values are not finite named as run names such a record.
TEST_F(CommandLine, GridMessages) {
    const result reset = cli({"grid", "--T", "0,1", "--M", "5:7:3", "--Rjb", "10", "--Vs30", "400", "--Az", "-180"});
    EXPECT_EQ(reset.status, 0);
    EXPECT_EQ(reset.err, " az_in=-180, resetting to +180\n");
    EXPECT_EQ(lines_of(reset.out).size(), 1u + 6u * 4u);

    const std::vector<std::string> vanishing_vs30{"--T", "0.1", "--M", "6", "--Rjb", "10", "--rake", "0",
                                                  "--Vs30", "1e-30,400"};
    std::vector<std::string> args{"grid"};
    args.insert(args.end(), vanishing_vs30.begin(), vanishing_vs30.end());
    const result breakdown = cli(args);
    EXPECT_EQ(breakdown.status, 0);
    EXPECT_EQ(breakdown.err,
              "warning: scenario 0.1 6 0 999 10 -9.99 -9.99 0 -9.99 -9.99 -9.99 1e-30 -9.99 -9.99 0 gives values "
              "that are not finite (NaN or Inf) in the columns Y_as; written as they are\n");
    // NaN is written in one spelling, without a sign.
    const std::vector<csv_row> rows = csv_rows(breakdown.out);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].at("median"), "nan");
    EXPECT_EQ(rows[4].at("median").find("nan"), std::string::npos);
    // The same in the table form.
    args.insert(args.begin() + 1, {"--format", "table"});
    EXPECT_EQ(cli(args).err, breakdown.err);
}

// A CSV the run refuses (the table itself by any name or link, a directory that
// does not exist) ends the run before the table is started: the old table stays.
TEST_F(CommandLine, RefusedCsvLeavesTheOldTable) {
    const std::string ctl = write_control(control(mixed_records));
    const std::string old_table = "the table of an earlier run\n";
    fs::create_symlink(out_, dir_ / "link.csv");
    const struct {
        const char* what;
        std::string csv;
        std::string message;
    } cases[] = {
        {"the table's own name", out_, " is the output file " + out_ + " itself"},
        {"another name", (dir_ / "." / "table.out").string(), " itself and would replace it; STOP!"},
        {"a link", (dir_ / "link.csv").string(), " itself and would replace it; STOP!"},
        {"a hard link", (dir_ / "hard.csv").string(), " itself and would replace it; STOP!"},
        {"no such directory", "/nonexistent/x.csv", "could not open output file /nonexistent/x.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(out_, std::ios::binary) << old_table;
        fs::remove(dir_ / "hard.csv");
        fs::create_hard_link(out_, dir_ / "hard.csv");
        const result run = cli({"run", ctl, "--csv", c.csv});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_EQ(read_file(out_), old_table);
        const result check = cli({"check", ctl, "--csv", c.csv});
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.out.find(ctl + ":10: error: "), std::string::npos) << check.out;
        EXPECT_EQ(files_in_dir(), (std::vector<std::string>{"hard.csv", "link.csv", "run.ctl", "table.out"}));
    }
}

// A copy of the program's data in dir, made the data of the program.
fs::path use_copy_of_data(const fs::path& dir) {
    const fs::path copy = dir / "data";
    fs::create_directories(copy);
    for (const char* part : {"coefficients", "rjb2rrup", "applicability"}) {
        fs::copy(fs::path(KESTRELSHAKE_DATA_DIR) / part, copy / part);
    }
    ::setenv("KESTRELSHAKE_DATA", copy.c_str(), 1);
    return copy;
}

// grid -o over a file the program reads is refused, the file untouched; a grid
// that fails part-way leaves the old file as it was, and none of its own.
TEST_F(CommandLine, GridOutputNeverReplacesWhatIsRead) {
    const fs::path data = use_copy_of_data(dir_);
    const std::vector<std::string> grid{"grid", "--M", "5:7:3", "--Rjb", "10", "--Vs30", "400"};
    std::vector<std::string> inputs = ks::data_files_read((data / "coefficients/").string(),
                                                          (data / "rjb2rrup/").string());
    inputs.push_back((data / "applicability" / "ranges.csv").string());
    fs::create_directory_symlink(data / "applicability", dir_ / "linked");
    inputs.push_back((dir_ / "linked" / "ranges.csv").string());
    for (const std::string& input : inputs) {
        const std::string before = read_file(input);
        std::vector<std::string> args = grid;
        args.insert(args.end(), {"-o", input});
        const result r = cli(args);
        EXPECT_EQ(r.status, 2) << input;
        EXPECT_NE(r.err.find(" ERROR: the output file " + input + " is the data file "), std::string::npos) << r.err;
        EXPECT_EQ(read_file(input), before) << input;
    }

    const std::string out = (dir_ / "grid.csv").string();
    const std::string old_grid = "the grid of an earlier run\n";
    std::vector<std::string> args = grid;
    args.insert(args.end(), {"-o", out});
    ASSERT_EQ(cli(args).status, 0);
    const std::string whole = read_file(out);
    EXPECT_EQ(lines_of(whole).size(), 1u + 3u * 4u);
    const auto files_before = files_in_dir();
    for (const std::string_view name : ks::conversion_file_names) {
        SCOPED_TRACE(std::string(name));
        std::ofstream(out, std::ios::binary) << old_grid;
        const fs::path file = data / "rjb2rrup" / name;
        fs::rename(file, file.string() + ".aside");
        const result r = cli(args);
        fs::rename(file.string() + ".aside", file);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string(name)), std::string::npos) << r.err;
        EXPECT_EQ(read_file(out), old_grid);
        EXPECT_EQ(files_in_dir(), files_before);
    }
    ::unsetenv("KESTRELSHAKE_DATA");
}

// A data directory whose settings would cut the names of its files: grid and
// template refuse it, rather than read or name files that are not there.
TEST_F(CommandLine, DataDirectoryTooLongForItsSettingsIsRefused) {
    std::string deep = dir_.string();
    while (deep.size() + std::string("/rjb2rrup/").size() + ks::longest_conversion_file_name() <= ks::len_path) {
        deep += "/d";
    }
    // Short enough for the conversion directory itself, too long for its file names.
    ASSERT_LE(deep.size() + std::string("/rjb2rrup/").size(), ks::len_path);
    const fs::path data = use_copy_of_data(deep);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"grid", "--M", "6", "--Rjb", "10", "--Vs30", "400"},
          std::vector<std::string>{"template"}}) {
        const result r = cli(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err.find(" is longer than a control file's 150-character directory setting"), std::string::npos)
            << r.err;
    }
    ::unsetenv("KESTRELSHAKE_DATA");
}

// template names only data that is there: a missing data file is refused.
TEST_F(CommandLine, TemplateRefusesMissingData) {
    const fs::path data = use_copy_of_data(dir_);
    for (const fs::path& file : {data / "rjb2rrup" / "rjb2rrup_ss_m_5_6.75.txt",
                                 data / "coefficients" / "CB08_COEFS.TXT",
                                 data / "applicability" / "ranges.csv"}) {
        fs::rename(file, file.string() + ".aside");
        const result r = cli({"template"});
        fs::rename(file.string() + ".aside", file);
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(" ERROR: the data file " + file.string() + " is missing or cannot be read"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(cli({"template"}).status, 0);
    ::unsetenv("KESTRELSHAKE_DATA");
}

// The control-file value of an unspecified grid input.
std::string unspecified_value(int input) { return input == 3 || input == 7 ? "999" : "-9.99"; }

TEST_F(CommandLine, GridRowsEqualTheCsvOfARunOfTheSameRecords) {
    // Input values in record order; an empty list is an input left out.
    const std::vector<std::vector<std::string>> inputs = {
        {"0", "-1", "0.35", "3"}, {"5.5", "7.2"}, {}, {"-60", "45"}, {"0", "15", "250"}, {"4"}, {},
        {"0", "-90", "999"}, {"0", "50"}, {}, {"5"}, {"270"}, {}, {"3000"}, {"0", "1"}};
    const char* names[] = {"T", "M", "Fhw", "Az", "Rjb", "Rrup", "Zhyp", "rake", "Dip", "W", "Ztor", "Vs30", "Z1p0", "Z2p5", "AS"};
    std::vector<std::string> args{"grid", "--nsigma", "2"};
    for (int i = 0; i < 15; ++i) {
        if (inputs[i].empty()) continue;
        std::string list;
        for (const std::string& v : inputs[i]) list += (list.empty() ? "" : ",") + v;
        args.push_back(std::string("--") + names[i]);
        args.push_back(list);
    }
    // The same scenarios as control-file records, the last input varying fastest.
    std::string records;
    std::vector<std::size_t> at(15, 0);
    std::size_t scenarios = 0;
    while (true) {
        for (int i = 0; i < 15; ++i) records += (inputs[i].empty() ? unspecified_value(i) : inputs[i][at[i]]) + " ";
        records += "\n";
        ++scenarios;
        int i = 14;
        for (; i >= 0; --i) {
            if (++at[i] < std::max<std::size_t>(inputs[i].size(), 1)) break;
            at[i] = 0;
        }
        if (i < 0) break;
    }
    const std::string csv = (dir_ / "run.csv").string();
    const result run = cli({"run", "--quiet", write_control(control(records)), "--csv", csv});
    ASSERT_EQ(run.status, 0) << run.out;
    const result grid = cli(args);
    ASSERT_EQ(grid.status, 0) << grid.err;
    EXPECT_EQ(grid.err, "");

    const std::vector<csv_row> run_rows = csv_rows(read_file(csv));
    const std::vector<csv_row> grid_rows = csv_rows(grid.out);
    ASSERT_EQ(grid_rows.size(), 4 * scenarios);
    EXPECT_EQ(lines_of(grid.out)[0],
              "T,M,Fhw_in,Az_in,Rjb,Rrup_in,Zhyp_in,rake,Dip_in,W_in,Ztor_in,Vs30,Zsed1p0_in,Zsed2p5_in,AS,"
              "Az,Fhw,Rrup,Rx,Ztor,W,Dip,Zhyp,Zsed1p0_AS08,Zsed1p0_CY08,Zsed2p5_km,model,median,sigma,tau,phi,"
              "median_minus,median_plus,error,outside_ranges");
    const std::pair<const char*, const char*> same[] = {
        {"T", "T"}, {"M", "M"}, {"Fhw_in", "Fhw_in"}, {"Rjb", "Rjb"}, {"Rrup_in", "Rrup_in"},
        {"rake", "rake"}, {"Dip_in", "Dip_in"}, {"Ztor_in", "Ztor_in"}, {"Vs30", "Vs30"},
        {"Zsed2p5_in", "Zsd2p5_in"}, {"AS", "AS"}, {"Az", "Az_use"}, {"Fhw", "Fhw"}, {"Rrup", "Rrup_use"},
        {"Rx", "Rx_calc"}, {"Ztor", "Ztor_use"}, {"W", "W_use"}, {"Dip", "Dip_use"}, {"Zhyp", "Zhyp_use"},
        {"Zsed1p0_AS08", "Zsd1p0_AS"}, {"Zsed1p0_CY08", "Zsd1p0_CY"}, {"Zsed2p5_km", "Zsd2p5(km)"}};
    struct model_columns {
        const char *median, *sigma, *tau, *phi;
    };
    std::size_t next_run_row = 0, refused = 0, outside = 0;
    for (std::size_t s = 0; s < scenarios; ++s) {
        const csv_row& first = grid_rows[4 * s];
        if (!first.at("error").empty()) {
            ++refused;
            EXPECT_NE(run.out.find(first.at("error")), std::string::npos) << first.at("error");
            for (int m = 0; m < 4; ++m) EXPECT_EQ(grid_rows[4 * s + m].at("median"), "");
            continue;
        }
        ASSERT_LT(next_run_row, run_rows.size());
        const csv_row& r = run_rows[next_run_row++];
        const bool rake_given = r.at("rake") != "999";
        const model_columns models[] = {
            {"Y_as", "SigTest_as", "Tau_as", "Sigestv_as"},
            {"Y_ba", rake_given ? "Sig_TM_ba" : "Sig_TU_ba", rake_given ? "Tau_M_ba" : "Tau_U_ba", "Sigma_ba"},
            {"Y_cb", "SigT_cb", "Tau_cb", "Sigma_cb"},
            {"Y_cy", "SgTinfr_cy", "Tau_cy", "SigInfr_cy"}};
        const char* model_names[] = {"AS08", "BA08", "CB08", "CY08"};
        for (int m = 0; m < 4; ++m) {
            const csv_row& g = grid_rows[4 * s + m];
            EXPECT_EQ(g.at("model"), model_names[m]);
            for (const auto& [grid_name, run_name] : same) {
                EXPECT_EQ(g.at(grid_name), r.at(run_name)) << "scenario " << s << " " << grid_name;
            }
            EXPECT_EQ(g.at("median"), r.at(models[m].median)) << "scenario " << s << " " << model_names[m];
            EXPECT_EQ(g.at("sigma"), r.at(models[m].sigma)) << "scenario " << s << " " << model_names[m];
            EXPECT_EQ(g.at("tau"), r.at(models[m].tau)) << "scenario " << s << " " << model_names[m];
            EXPECT_EQ(g.at("phi"), r.at(models[m].phi)) << "scenario " << s << " " << model_names[m];
            std::string expected_outside;
            std::istringstream names_in(r.at("outside_ranges"));
            for (std::string name; std::getline(names_in, name, ';');) {
                if (name.rfind(model_names[m], 0) == 0) expected_outside += (expected_outside.empty() ? "" : ";") + name;
            }
            EXPECT_EQ(g.at("outside_ranges"), expected_outside) << "scenario " << s;
            if (!expected_outside.empty()) ++outside;
            if (g.at("median").empty()) continue;
            // median * exp(-/+ 2 sigma) in single precision.
            float median = 0, sigma = 0, minus = 0, plus = 0;
            ASSERT_TRUE(ks::parse_decimal(g.at("median"), median) && ks::parse_decimal(g.at("sigma"), sigma));
            ASSERT_TRUE(ks::parse_decimal(g.at("median_minus"), minus) && ks::parse_decimal(g.at("median_plus"), plus));
            const float spread = 2.0f * sigma;
            EXPECT_EQ(minus, median * std::exp(-spread));
            EXPECT_EQ(plus, median * std::exp(spread));
        }
    }
    EXPECT_EQ(next_run_row, run_rows.size());
    EXPECT_GT(refused, 0u);  // dip 0 is refused
    EXPECT_GT(outside, 0u);  // 250 km is outside every model's range
}

TEST_F(CommandLine, GridStandardDeviationKinds) {
    const std::string csv = (dir_ / "run.csv").string();
    // One strike-slip record and one with the rake unspecified.
    const std::string records = "1 6.5 -9.99 30 20 -9.99 -9.99 0 -9.99 -9.99 -9.99 400 -9.99 -9.99 0\n"
                                "1 6.5 -9.99 30 20 -9.99 -9.99 999 -9.99 -9.99 -9.99 400 -9.99 -9.99 0\n";
    ASSERT_EQ(cli({"run", write_control(control(records)), "--csv", csv}).status, 0);
    const std::vector<csv_row> run = csv_rows(read_file(csv));
    const struct {
        std::vector<std::string> options;
        int model;
        const char *sigma, *tau, *phi;
    } cases[] = {
        {{}, 0, "SigTest_as", "Tau_as", "Sigestv_as"},
        {{"--vs30-kind", "measured"}, 0, "SigTmea_as", "Tau_as", "Sigmeav_as"},
        {{"--vs30-kind", "measured"}, 3, "SgTmeas_cy", "Tau_cy", "SigMeas_cy"},
        {{"--vs30-kind", "inferred"}, 3, "SgTinfr_cy", "Tau_cy", "SigInfr_cy"},
        {{}, 2, "SigT_cb", "Tau_cb", "Sigma_cb"},
        {{"--component", "arbitrary"}, 2, "Sig_Arb_cb", "Tau_cb", "Sigma_cb"},
        {{"--vs30-kind", "measured", "--component", "arbitrary"}, 1, "Sig_TM_ba", "Tau_M_ba", "Sigma_ba"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"grid", "--T", "1", "--M", "6.5", "--Az", "30", "--Rjb", "20",
                                      "--Vs30", "400", "--rake", "0,999"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const result g = cli(args);
        ASSERT_EQ(g.status, 0) << g.err;
        const std::vector<csv_row> rows = csv_rows(g.out);
        ASSERT_EQ(rows.size(), 8u);
        const csv_row& row = rows[static_cast<std::size_t>(c.model)];
        EXPECT_EQ(row.at("sigma"), run[0].at(c.sigma)) << c.sigma;
        EXPECT_EQ(row.at("tau"), run[0].at(c.tau)) << c.tau;
        EXPECT_EQ(row.at("phi"), run[0].at(c.phi)) << c.phi;
        // BA08 with the rake unspecified takes the unspecified-mechanism sigma and tau.
        EXPECT_EQ(rows[5].at("sigma"), run[1].at("Sig_TU_ba"));
        EXPECT_EQ(rows[5].at("tau"), run[1].at("Tau_U_ba"));
        EXPECT_EQ(rows[4].at("median"), "");  // AS08 gives nothing without a rake
    }
}

TEST_F(CommandLine, GridValuesRangesAndDefaults) {
    const auto column = [](const std::vector<csv_row>& rows, const std::string& name, std::size_t step) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < rows.size(); i += step) values.push_back(rows[i].at(name));
        return values;
    };
    const result all = cli({"grid", "--T", "all", "--M", "7", "--Rjb", "10", "--Vs30", "400"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(column(csv_rows(all.out), "T", 4),
              (std::vector<std::string>{"-1", "0", "0.01", "0.02", "0.03", "0.04", "0.05", "0.075", "0.1",
                                        "0.15", "0.2", "0.25", "0.3", "0.4", "0.5", "0.75", "1", "1.5", "2",
                                        "3", "4", "5", "7.5", "10"}));
    const result ranges = cli({"grid", "--T", "0", "--M", "5:7:5", "--Rjb", "1:100:3:log", "--Vs30", "400"});
    ASSERT_EQ(ranges.status, 0) << ranges.err;
    const std::vector<csv_row> rows = csv_rows(ranges.out);
    ASSERT_EQ(rows.size(), 4u * 15u);
    EXPECT_EQ(column(rows, "M", 12), (std::vector<std::string>{"5", "5.5", "6", "6.5", "7"}));
    EXPECT_EQ(column(rows, "Rjb", 4), (std::vector<std::string>{"1", "10", "100", "1", "10", "100", "1",
                                                                 "10", "100", "1", "10", "100", "1", "10", "100"}));
    // Defaults: a main shock, and the footwall when neither the side nor the azimuth is given.
    EXPECT_EQ(rows[0].at("AS"), "0");
    EXPECT_EQ(rows[0].at("Fhw_in"), "0");
    EXPECT_EQ(rows[0].at("Fhw"), "0");
    EXPECT_EQ(rows[0].at("Az_in"), "");
    EXPECT_EQ(rows[0].at("Dip_in"), "");
    EXPECT_EQ(rows[0].at("rake"), "");
    const result azimuth = cli({"grid", "--T", "0", "--M", "6", "--Rjb", "10", "--Vs30", "400", "--Az", "30"});
    ASSERT_EQ(azimuth.status, 0) << azimuth.err;
    EXPECT_EQ(csv_rows(azimuth.out)[0].at("Fhw_in"), "");
    EXPECT_EQ(csv_rows(azimuth.out)[0].at("Fhw"), "1");
    // An input a scenario needs, left out: every row names the record check.
    const result no_m = cli({"grid", "--T", "0", "--Rjb", "10", "--Vs30", "400"});
    ASSERT_EQ(no_m.status, 0);
    for (const csv_row& row : csv_rows(no_m.out)) {
        EXPECT_EQ(row.at("error"), "ERROR: M is unspecified, SKIP TO NEXT RECORD!!!");
        EXPECT_EQ(row.at("median"), "");
    }
}

TEST_F(CommandLine, GridTableIsTheTableOfARun) {
    const std::string records = "0.2 6.5 0 -9.99 5 -9.99 -9.99 90 -9.99 -9.99 -9.99 400 -9.99 -9.99 0\n"
                                "0.2 6.5 0 -9.99 50 -9.99 -9.99 90 -9.99 -9.99 -9.99 400 -9.99 -9.99 0\n"
                                "-1 6.5 0 -9.99 5 -9.99 -9.99 90 -9.99 -9.99 -9.99 400 -9.99 -9.99 0\n"
                                "-1 6.5 0 -9.99 50 -9.99 -9.99 90 -9.99 -9.99 -9.99 400 -9.99 -9.99 0\n";
    std::string text = control(records);
    text.replace(text.find("Test run"), 8, "[BLANK]");
    ASSERT_EQ(cli({"run", write_control(text)}).status, 0);
    const std::string grid_file = (dir_ / "grid.out").string();
    const result g = cli({"grid", "--T", "0.2,-1", "--M", "6.5", "--Az", "-9.99", "--Rjb", "5,50", "--rake", "90",
                          "--Vs30", "400", "--Fhw", "0", "--Rrup", "-9.99", "--Zhyp", "-9.99", "--Dip", "-9.99",
                          "--W", "-9.99", "--Ztor", "-9.99", "--Z1p0", "-9.99", "--Z2p5", "-9.99",
                          "--format", "table", "-o", grid_file});
    ASSERT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(g.out, "");
    EXPECT_EQ(read_file(grid_file), read_file(out_));
    // A refused scenario leaves no line and is named on the messages.
    const result refused = cli({"grid", "--T", "0.2", "--M", "6.5", "--Rjb", "5", "--Vs30", "400", "--Dip", "0,45",
                                "--format", "table"});
    ASSERT_EQ(refused.status, 0);
    EXPECT_EQ(lines_of(refused.out).size(), 4u + 1u);
    EXPECT_NE(refused.err.find("Dip_in = 0 or Dip_in > 90"), std::string::npos) << refused.err;
}

// A problem as check reports it: line, kind and a piece of the message.
struct problem {
    int line;
    std::string kind, message;
};

std::vector<std::string> problem_lines(const std::string& report) {
    std::vector<std::string> lines = lines_of(report);
    if (!lines.empty()) lines.pop_back();  // the summary
    return lines;
}

TEST_F(CommandLine, CheckListsEveryProblemWithItsLine) {
    const std::string data(KESTRELSHAKE_DATA_DIR);
    const std::string good = "0.2 7.0 -1 50 10 -1 -1 0 -1 -1 -1 400 -1 -1 0\n";
    const std::string long_dir = data + "/" + std::string(160, 'x') + "/";
    const struct {
        std::string text;
        int status;
        std::vector<problem> problems;
    } cases[] = {
        {control(good + good + "STOP\n"), 0, {}},
        {control(good + "0.2 7.0 -1 50 250 -1 -1 0 -1 -1 -1 400 -1 -1 0\n"), 0,
         {{15, "outside", "AS08:Rrup: Rrup = "}, {15, "outside", "BA08:Rjb: Rjb = 250 km is outside 0 to 200"},
          {15, "outside", "CB08:Rrup"}, {15, "outside", "CY08:Rrup"}}},
        {[&] { std::string t = control(good); t.replace(t.find("09/09/10"), 8, "09/09/11"); return t; }(), 1,
         {{2, "error", "The control file has the wrong version date; STOP!"}}},
        {control(good, data + "/nowhere/"), 1, {{6, "error", "******* FILE "}}},
        {control(good, long_dir), 1, {{6, "error", "ERROR: the setting path_nga_gmpe_coeff_files (line 6 of the control file "},
          {6, "error", "DOES NOT EXIST"}}},
        {control(good, "", (dir_ / "no_dir" / "out.txt").string()), 1, {{10, "error", "could not open output file"}}},
        {control(good, "", (dir_ / "run.ctl").string()), 1, {{10, "error", "is the control file itself"}}},
        {"! version\n09/09/10\n! heading\nx\n! coefficients\n" + data + "/coefficients/\n", 1,
         {{6, "error", "ends after line 6, before its setting path_rjb2rrup_coeff_files; STOP!"}}},
        {control(good +
                 "0.2 -1 -1 50 10 -1 -1 0 -1 -1 -1 400 -1 -1 0\n"     // 15 M unspecified
                 "0.2 7.0 1 50 10 -1 -1 90 0 -1 -1 400 -1 -1 0\n"     // 16 dip 0
                 "0.2 6.5 1 50 0 1.0 -1 90 45 -1 3 400 -1 -1 0\n"     // 17 Rrup above the rupture
                 "0.2 7.0 -1 50 10 -1 -1 0 -1 -1 -1 400 -1 -1\n"      // 18 fourteen values
                 "10.5 7.0 -1 50 10 -1 -1 0 -1 -1 -1 400 -1 -1 0\n"   // 19 period beyond the tables
                 "0.2 7.0 -9.99 999 10 -1 -1 0 -1 -1 -1 400 -1 -1 0\n"  // 20 no side
                 + good + "stop\n" + "0.2 -1 -1 50 10 -1 -1 0 -1 -1 -1 400 -1 -1 0\n"),
         1,
         {{15, "skipped", "ERROR: M is unspecified, SKIP TO NEXT RECORD!!!"},
          {16, "skipped", "ERROR: Dip_in = 0 or Dip_in > 90"},
          {17, "skipped", "ERROR: Rjb = 0 and Rrup_in < Ztor"},
          {18, "error", "ERROR: line 18 of the control file "},
          {19, "error", "ERROR: per = 10.5 is outside the tabulated range in per_gmpe table"},
          {20, "skipped", "ERROR: Both Fhw_in and az_in are undefined"}}},
    };
    for (const auto& c : cases) {
        const std::string ctl = write_control(c.text);
        const result r = cli({"check", ctl});
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = problem_lines(r.out);
        ASSERT_EQ(lines.size(), c.problems.size()) << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string prefix = ctl + ":" + std::to_string(c.problems[i].line) + ": " + c.problems[i].kind + ": ";
            EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i] << "\nexpected " << prefix;
            EXPECT_NE(lines[i].find(c.problems[i].message), std::string::npos) << lines[i];
        }
        EXPECT_EQ(lines_of(r.out).back().rfind(ctl + ": ", 0), 0u);
        EXPECT_FALSE(fs::exists(out_)) << "check wrote the output file";
    }
}

// The record line of each skip message and progress line of a run's console
// (each record gives one of them), from the first record's line on.
std::vector<std::pair<int, std::string>> run_record_messages(const std::string& console, int first_line) {
    std::vector<std::pair<int, std::string>> messages;
    int line = first_line;
    for (const std::string& text : lines_of(console)) {
        if (text.rfind("+Compute", 0) == 0) {
            ++line;
        } else if (text.find("SKIP TO NEXT RECORD") != std::string::npos) {
            messages.emplace_back(line++, text.substr(1));
        }
    }
    return messages;
}

// The control text with its line n (from 1) replaced by value.
std::string with_line(const std::string& text, int n, const std::string& value) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) start = text.find('\n', start) + 1;
    return text.substr(0, start) + value + text.substr(text.find('\n', start));
}

// A directory named with "/." steps up to exactly length characters (a final '/').
std::string padded_directory(std::string directory, std::size_t length) {
    while (directory.size() + 2 <= length) directory.insert(directory.size() - 1, "/.");
    if (directory.size() < length) directory.insert(directory.size() - 1, "/");
    return directory;
}

// The message that ended a run: a console line of its own (its first line,
// where it goes on to show what it refused), after which no record is computed.
bool ends_with_message(const std::string& console, const std::string& message) {
    const std::string shown = "\n " + message + "\n";
    const std::string lines = "\n" + console;
    const std::size_t at = lines.rfind(shown);
    return at != std::string::npos && lines.find("+Compute", at) == std::string::npos;
}

// Every refusal of a run, one fault per control file: check puts the run's
// message on the line the run has reached (the line the run's message names,
// where it names one), skips what the run skips and exits 0 only when the run
// completes with no record skipped.
TEST_F(CommandLine, CheckFindsWhatTheRunReports) {
    const std::string data(KESTRELSHAKE_DATA_DIR);
    const fs::path copy = dir_ / "data";
    fs::create_directories(copy);
    fs::copy(fs::path(data) / "coefficients", copy / "coefficients");
    fs::copy(fs::path(data) / "rjb2rrup", copy / "rjb2rrup");
    fs::copy(fs::path(data) / "applicability", copy / "applicability");
    // The copy is the program's data: an output over its ranges file harms no shipped file.
    ::setenv("KESTRELSHAKE_DATA", copy.c_str(), 1);
    const std::string ranges = (copy / "applicability" / "ranges.csv").string();
    const std::string ranges_before = read_file(ranges);
    fs::create_directory_symlink(copy / "rjb2rrup", dir_ / "linked");
    fs::create_symlink(out_, dir_ / "table_link.csv");
    const std::string copied_coefficients = (copy / "coefficients").string() + "/";
    const std::string copied_conversion = (copy / "rjb2rrup").string() + "/";
    const std::string ctl = (dir_ / "run.ctl").string();
    const std::string good = "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n";
    const std::string base = control(good + good);
    const std::string over_copy = with_line(with_line(base, 6, copied_coefficients), 8, copied_conversion);
    const std::string values = "0.2 6.5 1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 ";
    const std::string nul(1, '\0');
    const struct {
        const char* what;
        std::string text;
        int ends_at;  // the line where the run ends; 0: it completes
        std::string csv = "";
    } cases[] = {
        {"every record evaluated", base, 0},
        {"mixed records", control(mixed_records), 0},
        {"every record check",
         control("-0.5 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"     // T < 0, not -1
                 "0.2 -1 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"       // M unspecified
                 "0.2 6.5 -1 50 -1 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"      // Rjb unspecified
                 "0.2 6.5 -9.99 999 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"  // no side of the fault
                 "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 0 -1 -1 0\n"        // Vs30 = 0
                 "0.2 6.5 0 90 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"       // footwall, hanging-wall azimuth
                 "0.2 6.5 1 -90 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"      // hanging wall, footwall azimuth
                 "0.2 6.5 1 50 10 -1 -1 90 0 -1 -1 760 -1 -1 0\n"       // dip 0
                 "0.2 6.5 1 50 10 -1 -1 90 91 -1 -1 760 -1 -1 0\n"      // dip past 90
                 "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 2\n"      // AS = 2
                 "0.2 6.5 0.5 -50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"    // Fhw_in = 0.5
                 "0.2 6.5 1 50 0 1.0 -1 90 45 -1 3 760 -1 -1 0\n"       // Rjb = 0, Rrup_in < Ztor
                 "0.2 6.5 1 50 5 5.5 -1 90 45 -1 3 760 -1 -1 0\n"       // Rrup_in < sqrt(Rjb^2+Ztor^2)
                 + good),
         0},
        {"wrong version", with_line(base, 2, "09/09/11"), 2},
        {"version past 30", with_line(base, 2, "09/09/10" + std::string(25, ' ') + "x"), 2},
        {"heading past 160", with_line(base, 4, std::string(161, 'h')), 4},
        {"heading with a control byte", with_line(base, 4, "Test\x01run"), 4},
        {"coefficient directory past 150",
         with_line(base, 6, padded_directory(data + "/coefficients/", ks::len_path + 1)), 6},
        {"coefficient directory with a control byte", with_line(base, 6, data + "/coeff\x1b" "icients/"), 6},
        {"coefficient directory missing", with_line(base, 6, data + "/nowhere/"), 6},
        {"coefficient file missing", [&] {
             fs::create_directories(dir_ / "partial");
             fs::copy(copy / "coefficients" / "AS08_COEFS.TXT", dir_ / "partial");
             return with_line(base, 6, (dir_ / "partial").string() + "/");
         }(), 6},
        {"conversion directory past 150", with_line(base, 8, padded_directory(data + "/rjb2rrup/", ks::len_path + 1)), 8},
        {"conversion file names past 150", with_line(base, 8, padded_directory(data + "/rjb2rrup/", ks::len_path - ks::longest_conversion_file_name() + 1)), 8},
        {"conversion directory missing", with_line(base, 8, data + "/nowhere/"), 14},
        {"output past 300", with_line(base, 10, padded_directory(dir_.string() + "/", ks::len_record - 8) + "table.out"), 10},
        {"output with a NUL", with_line(base, 10, out_ + nul + ".out"), 10},
        {"output with a control byte", with_line(base, 10, out_ + "\x01.out"), 10},
        {"output with a tab inside", with_line(base, 10, out_ + "\t.out"), 10},
        {"output in no directory", with_line(base, 10, (dir_ / "none" / "table.out").string()), 10},
        {"output over the control file", with_line(base, 10, ctl), 10},
        {"output over a coefficient file", with_line(over_copy, 10, copied_coefficients + "BA08_COEFS.TXT"), 10},
        {"output over a conversion file by a link",
         with_line(over_copy, 10, (dir_ / "linked" / "rjb2rrup_ss_m_5_6.75.txt").string()), 10},
        {"units past 300", with_line(base, 12, "Y" + std::string(299, ' ') + "es"), 12},
        {"output over the ranges of applicability", with_line(base, 10, ranges), 10},
        // The CSV is refused with the table, before the table is started.
        {"CSV over a conversion file", over_copy, 10, copied_conversion + "rjb2rrup_gen_m_5_6.75.txt"},
        {"CSV over the control file", base, 10, ctl},
        {"CSV in no directory", base, 10, (dir_ / "none" / "t.csv").string()},
        {"CSV over the ranges of applicability", base, 10, ranges},
        {"CSV the table by another name", base, 10, (dir_ / "." / "table.out").string()},
        {"CSV the table by a link", base, 10, (dir_ / "table_link.csv").string()},
        {"CSV on a device that takes nothing", base, 10, "/dev/full"},
        {"output on a device that takes nothing", with_line(base, 10, "/dev/full"), 10},
        {"control file ends before its units", base.substr(0, base.find("! units")), 10},
        {"NUL in a comment", with_line(base, 13, "! records" + nul), 13},
        {"NUL in a record", control(good + "0.2 6.5 1 50 10 -1 -1 0 -1 -1 -1 760" + nul + " -1 -1 0\n"), 15},
        {"record values past 300",
         control(good + std::string(ks::len_record - values.size() - 3, ' ') + values + "0.1e1\n"), 15},
        {"fourteen values", control(good + "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1\n"), 15},
        {"a value that is not a number", control(good + "0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 x\n"), 15},
        {"period past the tables", control(good + good + "10.5 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"), 16},
        {"period below the tables", control(good + "0.005 6.5 -1 50 10 -1 -1 999 -1 -1 -1 760 -1 -1 0\n"), 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_control(c.text);
        fs::remove(out_);
        std::vector<std::string> check_args{"check", ctl}, run_args{"run", ctl};
        if (!c.csv.empty()) {
            check_args.insert(check_args.end(), {"--csv", c.csv});
            run_args.insert(run_args.end(), {"--csv", c.csv});
        }
        const result check = cli(check_args);
        EXPECT_FALSE(fs::exists(out_)) << "check wrote the output file";
        const result run = cli(run_args);
        const bool skipped = run.out.find("SKIP TO NEXT RECORD") != std::string::npos;
        EXPECT_EQ(run.status, c.ends_at == 0 ? 0 : 1) << run.out;
        EXPECT_EQ(check.status, run.status != 0 || skipped ? 1 : 0) << check.out;
        EXPECT_EQ(check.err, "");
        for (const auto& [line, message] : run_record_messages(run.out, 14)) {
            const std::string expected = ctl + ":" + std::to_string(line) + ": skipped: " + message;
            EXPECT_NE(check.out.find(expected + "\n"), std::string::npos) << expected << "\n" << check.out;
        }
        const std::vector<std::string> reported = lines_of(check.out);
        const auto skips = std::count_if(reported.begin(), reported.end(), [](const std::string& l) {
            return l.find(": skipped: ") != std::string::npos;
        });
        EXPECT_EQ(run_record_messages(run.out, 14).size(), static_cast<std::size_t>(skips)) << check.out;
        const auto first_error = std::find_if(reported.begin(), reported.end(), [](const std::string& l) {
            return l.find(": error: ") != std::string::npos;
        });
        if (c.ends_at == 0) {
            EXPECT_EQ(first_error, reported.end()) << check.out;
            EXPECT_NE(reported.back().find("a run would complete"), std::string::npos) << check.out;
            continue;
        }
        ASSERT_NE(first_error, reported.end()) << check.out;
        const std::string at = ctl + ":" + std::to_string(c.ends_at) + ": error: ";
        ASSERT_EQ(first_error->rfind(at, 0), 0u) << *first_error << "\nexpected " << at;
        // The run's own message (check adds where the conversion directory is set).
        std::string message = first_error->substr(at.size());
        message = message.substr(0, message.find(" (conversion directory setting, line "));
        EXPECT_TRUE(ends_with_message(run.out, message)) << message << "\n" << run.out;
        std::smatch named;
        if (std::regex_search(message, named, std::regex("line ([0-9]+)"))) {
            EXPECT_EQ(std::stoi(named[1]), c.ends_at) << message;
        }
        EXPECT_NE(reported.back().find("a run would end at line " + std::to_string(c.ends_at)), std::string::npos)
            << check.out;
        // A refused CSV leaves no table started in its place.
        if (!c.csv.empty()) {
            EXPECT_FALSE(fs::exists(out_));
        }
    }
    EXPECT_EQ(read_file(ranges), ranges_before);
    ::unsetenv("KESTRELSHAKE_DATA");
}

// A control file name the run refuses before it reads anything: check refuses it with the same message.
TEST_F(CommandLine, CheckRefusesTheControlFileNamesTheRunRefuses) {
    const std::string ctl = write_control(control("0.2 6.5 -1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n"));
    std::string long_name = dir_.string();
    while (long_name.size() < ks::len_file_name) long_name += "/.";
    long_name += "/run.ctl";
    ASSERT_TRUE(fs::exists(long_name));
    const result run = cli({"run", long_name});
    const result check = cli({"check", long_name});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(check.status, 1);
    const std::string message = " ERROR: the name of the control file is longer than its 200 characters; STOP!\n";
    EXPECT_EQ(run.out, message);
    EXPECT_EQ(check.err, message);
    EXPECT_EQ(check.out, "");
}

TEST_F(CommandLine, TemplateNamesTheDataAndRuns) {
    const result t = cli({"template"});
    ASSERT_EQ(t.status, 0) << t.err;
    const std::string data = ks::data_location();
    EXPECT_NE(t.out.find("\n" + data + "coefficients/\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("\n" + data + "rjb2rrup/\n"), std::string::npos);
    EXPECT_EQ(data.front(), '/');
    const std::string ctl = write_control(t.out, "my.ctl");
    const result check = cli({"check", ctl});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(problem_lines(check.out), std::vector<std::string>{}) << check.out;
}

TEST_F(CommandLine, DataLocationFromTheEnvironment) {
    ::setenv("KESTRELSHAKE_DATA", KESTRELSHAKE_DATA_DIR, 1);
    EXPECT_EQ(ks::data_location(), fs::weakly_canonical(KESTRELSHAKE_DATA_DIR).string() + "/");
    ::setenv("KESTRELSHAKE_DATA", dir_.c_str(), 1);
    const result t = cli({"template"});
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.out, "");
    EXPECT_NE(t.err.find("KESTRELSHAKE_DATA = " + dir_.string()), std::string::npos) << t.err;
    ::unsetenv("KESTRELSHAKE_DATA");
}

}  // namespace
