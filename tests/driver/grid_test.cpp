// The grid command against a run of the same records: its CSV rows, its
// choice of standard deviations, its value lists, ranges and defaults, its
// table form, its messages, and an output that never replaces what it reads.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/data_files.hpp"
#include "support/command_line.hpp"
#include "text/numbers.hpp"

namespace ks = kestrelshake;
namespace fs = std::filesystem;
using ks::testing::CommandLine;
using ks::testing::csv_row;
using ks::testing::csv_rows;
using ks::testing::lines_of;
using ks::testing::read_file;
using ks::testing::result;
using ks::testing::use_copy_of_data;

namespace {

// The tests drive the program through cli with an argument list and look at the status, output and
// messages it gives back. Where a run is the yardstick, the same scenarios go through run by way
// of a control file, and the two outputs are compared as text, column by column or as whole files.
// Row arithmetic rests on one layout: a CSV grid has a title line and then four rows per scenario,
// in the order AS08, BA08, CB08, CY08, with later inputs varying faster than earlier ones. The
// note below is compared whole, so a second copy of it would fail.
constexpr const char* rake_note =
    "note: the rake is unspecified (no --rake or --mechanism, or |rake| > 180), so AS08, CB08 and CY08 give "
    "no values; give --rake or --mechanism strike-slip|normal|reverse\n";

// What grid says on standard error: a derivation's note and the note of an
// unspecified rake once per grid, and a scenario whose values are not finite
// named as run names such a record.
TEST_F(CommandLine, GridMessages) {
    // Two periods and three magnitudes make 6 scenarios, hence 24 rows after the title line. All 6
    // share the azimuth of -180, yet its reset is reported once and ahead of the rake note;
    // comparing the whole of standard error catches a repeated or reordered message.
    const result reset = cli({"grid", "--T", "0,1", "--M", "5:7:3", "--Rjb", "10", "--Vs30", "400", "--Az", "-180"});
    EXPECT_EQ(reset.status, 0);
    EXPECT_EQ(reset.err, std::string(" az_in=-180, resetting to +180\n") + rake_note);
    EXPECT_EQ(lines_of(reset.out).size(), 1u + 6u * 4u);
    // A rake beyond +-180 is unspecified too; the table form says it the same way.
    for (const char* format : {"csv", "table"}) {
        // One rake of 999 beside a valid 0 is enough for the note, and it still comes once
        // although the two periods make two scenarios with that rake.
        const result some = cli({"grid", "--format", format, "--T", "0,1", "--M", "6", "--Rjb", "10", "--Vs30",
                                 "400", "--rake", "0,999"});
        EXPECT_EQ(some.status, 0);
        EXPECT_EQ(some.err, rake_note) << format;
    }

    // Only Vs30 has two values, so rows 0 to 3 belong to 1e-30 and rows 4 to 7 to 400. The
    // ordinary second value shows that the warning names just the scenario that breaks down.
    const std::vector<std::string> vanishing_vs30{"--T", "0.1", "--M", "6", "--Rjb", "10", "--rake", "0",
                                                  "--Vs30", "1e-30,400"};
    std::vector<std::string> args{"grid"};
    args.insert(args.end(), vanishing_vs30.begin(), vanishing_vs30.end());
    const result breakdown = cli(args);
    EXPECT_EQ(breakdown.status, 0);
    // The scenario is named by its 15 inputs in record order with the gaps filled: the azimuth
    // left out appears as 999, the side and AS as their default 0, the rest as -9.99. The column
    // goes by the run's title Y_as, although the grid's own CSV calls it median.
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

// grid -o over a file the program reads is refused, the file untouched; a grid
// that fails part-way leaves the old file as it was, and none of its own.
TEST_F(CommandLine, GridOutputNeverReplacesWhatIsRead) {
    // The test moves data files about and tries to write over them, so it works on a copy. The
    // environment variable is removed at the end, so that later tests do not look for their data
    // there.
    const fs::path data = use_copy_of_data(dir_);
    const std::vector<std::string> grid{"grid", "--M", "5:7:3", "--Rjb", "10", "--Vs30", "400"};
    // The files to protect come from data_files_read itself, so a file added to that list is
    // covered here without a change. ranges.csv is added separately, first by its plain path and
    // then through a linked directory, where the path differs but the file is the same: comparing
    // path texts would not be enough to refuse it.
    std::vector<std::string> inputs = ks::data_files_read((data / "coefficients/").string(),
                                                          (data / "rjb2rrup/").string());
    inputs.push_back((data / "applicability" / "ranges.csv").string());
    fs::create_directory_symlink(data / "applicability", dir_ / "linked");
    inputs.push_back((dir_ / "linked" / "ranges.csv").string());
    for (const std::string& input : inputs) {
        // The contents are read before the command and compared after it, because a refusal that
        // came only after the file was opened for writing would show the right message over an
        // emptied file. Status 2 sets this refusal apart from the status 1 of a grid that fails at
        // its work, as below.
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
    // An undisturbed run first proves the command line and the copied data good, so that the
    // failures below come from the file moved aside. Its 13 lines are the titles and 3 magnitudes
    // times 4 models, the period left out counting as one value.
    ASSERT_EQ(cli(args).status, 0);
    const std::string whole = read_file(out);
    EXPECT_EQ(lines_of(whole).size(), 1u + 3u * 4u);
    // Listed when grid.csv already exists, so a difference later means that the failing command
    // left a file behind, such as a partly written output, or removed one.
    const auto files_before = files_in_dir();
    for (const std::string_view name : ks::conversion_file_names) {
        SCOPED_TRACE(std::string(name));
        // The stream is a temporary and closes at the end of the statement, so the old text is on
        // disk before the command starts. Writing it anew in each round keeps the rounds
        // independent.
        std::ofstream(out, std::ios::binary) << old_grid;
        const fs::path file = data / "rjb2rrup" / name;
        // One conversion file is moved aside and put back before the checks, so that each round
        // lacks exactly the file whose name the message has to hold.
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

// The control-file value of an unspecified grid input.
std::string unspecified_value(int input) { return input == 3 || input == 7 ? "999" : "-9.99"; }

// The value lists feed both commands: as options for grid, and as one control-file record per
// combination for run. 4 periods, 2 magnitudes, 2 azimuths, 3 distances, 3 rakes, 2 dips and 2
// values of AS give 576 scenarios and so 2304 grid rows.
TEST_F(CommandLine, GridRowsEqualTheCsvOfARunOfTheSameRecords) {
    // Input values in record order; an empty list is an input left out.
    const std::vector<std::vector<std::string>> inputs = {
        {"0", "-1", "0.35", "3"}, {"5.5", "7.2"}, {}, {"-60", "45"}, {"0", "15", "250"}, {"4"}, {},
        {"0", "-90", "999"}, {"0", "50"}, {}, {"5"}, {"270"}, {}, {"3000"}, {"0", "1"}};
    const char* names[] = {"T", "M", "Fhw", "Az", "Rjb", "Rrup", "Zhyp", "rake", "Dip", "W", "Ztor", "Vs30", "Z1p0", "Z2p5", "AS"};
    std::vector<std::string> args{"grid", "--nsigma", "2"};
    // A list becomes one option, such as --Rjb 0,15,250, and an empty list becomes none, which
    // leaves the filling-in to grid. Index i must mean the same input in names, in inputs and in
    // unspecified_value.
    for (int i = 0; i < 15; ++i) {
        if (inputs[i].empty()) continue;
        std::string list;
        for (const std::string& v : inputs[i]) list += (list.empty() ? "" : ",") + v;
        args.push_back(std::string("--") + names[i]);
        args.push_back(list);
    }
    // The same scenarios as control-file records, the last input varying fastest.
    std::string records;
    // at holds the current position in each list and works like the digits of a counter, with AS
    // as the lowest digit.
    std::vector<std::size_t> at(15, 0);
    std::size_t scenarios = 0;
    while (true) {
        // The side is left out here and written as -9.99. That agrees with grid only because an
        // azimuth is given: with neither of them, grid would take the footwall, 0.
        for (int i = 0; i < 15; ++i) records += (inputs[i].empty() ? unspecified_value(i) : inputs[i][at[i]]) + " ";
        records += "\n";
        ++scenarios;
        int i = 14;
        // Step the last input; when its list is used up, set it back to the start and carry to the
        // one before. After AS 0 and AS 1 the carry passes the five inputs with a single value or
        // none and turns dip 0 into dip 50. When the carry runs off the front, i is -1 and all
        // combinations are written.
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
    // Refused scenarios change neither the status nor standard error in the CSV form: they are
    // told in the error column, and only the rake note remains here.
    EXPECT_EQ(grid.err, rake_note);

    const std::vector<csv_row> run_rows = csv_rows(read_file(csv));
    const std::vector<csv_row> grid_rows = csv_rows(grid.out);
    ASSERT_EQ(grid_rows.size(), 4 * scenarios);
    EXPECT_EQ(lines_of(grid.out)[0],
              "T,M,Fhw_in,Az_in,Rjb,Rrup_in,Zhyp_in,rake,Dip_in,W_in,Ztor_in,Vs30,Zsed1p0_in,Zsed2p5_in,AS,"
              "Az,Fhw,Rrup,Rx,Ztor,W,Dip,Zhyp,Zsed1p0_AS08,Zsed1p0_CY08,Zsed2p5_km,model,median,sigma,tau,phi,"
              "median_minus,median_plus,error,outside_ranges");
    // Each pair is grid's column name and the run's title for the same value. Fhw_in is among them
    // although the grid was not given it, so both CSVs must write an unspecified side alike.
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
        // The run's CSV has no row for a refused record, so the two files advance at different
        // speeds: next_run_row moves only for a scenario that grid accepted. The first two
        // scenarios have dip 0, so run row 0 belongs to scenario 2 at the earliest. A refusal by
        // only one of the commands puts the pairing out of step and fails.
        const csv_row& first = grid_rows[4 * s];
        if (!first.at("error").empty()) {
            ++refused;
            EXPECT_NE(run.out.find(first.at("error")), std::string::npos) << first.at("error");
            for (int m = 0; m < 4; ++m) EXPECT_EQ(grid_rows[4 * s + m].at("median"), "");
            continue;
        }
        ASSERT_LT(next_run_row, run_rows.size());
        const csv_row& r = run_rows[next_run_row++];
        // BA08 has one sigma and tau for a specified mechanism and another for an unspecified one,
        // and grid must choose by the scenario's rake. The other models have no such choice here.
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
            // The run puts the exceeded ranges of all models in one field, separated by
            // semicolons, while a grid row keeps those of its own model. rfind from position 0 is
            // a prefix test, so a model name further inside an entry does not count.
            std::string expected_outside;
            std::istringstream names_in(r.at("outside_ranges"));
            for (std::string name; std::getline(names_in, name, ';');) {
                if (name.rfind(model_names[m], 0) == 0) expected_outside += (expected_outside.empty() ? "" : ";") + name;
            }
            EXPECT_EQ(g.at("outside_ranges"), expected_outside) << "scenario " << s;
            if (!expected_outside.empty()) ++outside;
            // AS08, CB08 and CY08 give no median without a rake. The blank has already been
            // matched with the run's, and there is nothing to parse.
            if (g.at("median").empty()) continue;
            // median * exp(-/+ 2 sigma) in single precision.
            float median = 0, sigma = 0, minus = 0, plus = 0;
            // The bounds are recomputed from the printed decimals and compared exactly, so the CSV
            // must carry enough digits to give back the same float.
            ASSERT_TRUE(ks::parse_decimal(g.at("median"), median) && ks::parse_decimal(g.at("sigma"), sigma));
            ASSERT_TRUE(ks::parse_decimal(g.at("median_minus"), minus) && ks::parse_decimal(g.at("median_plus"), plus));
            // The 2 is the --nsigma given above. With a sigma of 0.5 the spread is 1, and the
            // bounds are the median divided and multiplied by about 2.718. Working in double here
            // could differ in the last bit and fail the exact comparison.
            const float spread = 2.0f * sigma;
            EXPECT_EQ(minus, median * std::exp(-spread));
            EXPECT_EQ(plus, median * std::exp(spread));
        }
    }
    // Every row of the run has found its scenario. The two counts after this keep the test from
    // passing with the refusal or the range branch never entered.
    EXPECT_EQ(next_run_row, run_rows.size());
    EXPECT_GT(refused, 0u);  // dip 0 is refused
    EXPECT_GT(outside, 0u);  // 250 km is outside every model's range
}

// The run writes all kinds of standard deviation side by side, whereas grid writes one sigma, tau
// and phi per row, chosen by its options. Each case names the run's columns that the options must
// select.
TEST_F(CommandLine, GridStandardDeviationKinds) {
    const std::string csv = (dir_ / "run.csv").string();
    // One strike-slip record and one with the rake unspecified.
    const std::string records = "1 6.5 -9.99 30 20 -9.99 -9.99 0 -9.99 -9.99 -9.99 400 -9.99 -9.99 0\n"
                                "1 6.5 -9.99 30 20 -9.99 -9.99 999 -9.99 -9.99 -9.99 400 -9.99 -9.99 0\n";
    ASSERT_EQ(cli({"run", write_control(control(records)), "--csv", csv}).status, 0);
    const std::vector<csv_row> run = csv_rows(read_file(csv));
    // model is the row within the first scenario, 0 for AS08 to 3 for CY08. A measured Vs30
    // changes sigma and phi of AS08 and CY08 but not tau; the arbitrary component changes only the
    // sigma of CB08; BA08 stays the same under both options.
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
        // The rakes 0 and 999 mirror the two records, so rows 0 to 3 answer to run[0] and rows 4
        // to 7 to run[1]. Row 5 is then BA08 without a mechanism, checked under every set of
        // options.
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
    // Takes every step-th row: 4 gives one value per scenario, a larger multiple one value per
    // block of scenarios that share a slower input.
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
    // The third number of a range counts values, both ends included: 5:7:5 steps by 2/4 = 0.5, and
    // 1:100:3:log multiplies by the square root of 100, which is 10. The comparison is by text, so
    // a computed 9.999999 would fail. The distance varies faster than the magnitude, so M changes
    // every 3 x 4 = 12 rows.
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
    // A given azimuth switches the footwall default off: the input column stays blank and the side
    // is derived, 30 degrees giving 1.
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

// A mechanism by name is the rake it stands for; long options are read in any case.
TEST_F(CommandLine, GridMechanismNamesAndOptionsInAnyCase) {
    const std::vector<std::string> inputs{"--T", "0.2,1", "--M", "6.5", "--Rjb", "5", "--Vs30", "400", "--Fhw", "1"};
    // The empty standard error is part of the check: a mechanism that was accepted but not turned
    // into a rake would bring the note of an unspecified rake.
    const auto grid = [&](std::vector<std::string> more) {
        std::vector<std::string> args{"grid"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        args.insert(args.end(), more.begin(), more.end());
        const result r = cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    };
    const std::string by_rake = grid({"--rake", "0,-90,90"});
    EXPECT_EQ(grid({"--mechanism", "strike-slip,normal,reverse"}), by_rake);
    // Swapping two names must change the output; otherwise names that were read but ignored could
    // pass the comparison above.
    EXPECT_NE(grid({"--mechanism", "strike-slip,reverse,normal"}), by_rake);
    const result lower = cli({"grid", "--t", "0.2,1", "--m", "6.5", "--rjb", "5", "--vs30", "400", "--fhw", "1",
                              "--RAKE", "0,-90,90"});
    EXPECT_EQ(lower.status, 0) << lower.err;
    EXPECT_EQ(lower.out, by_rake);
    // cms takes one mechanism where it takes one rake.
    const std::vector<std::string> cms{"cms", "--T", "0.2,1,2", "--Tstar", "1", "--epsilon", "1", "--M", "7",
                                       "--Rjb", "10", "--Vs30", "400"};
    std::vector<std::string> by_name = cms, by_number = cms;
    by_name.insert(by_name.end(), {"--mechanism", "reverse"});
    by_number.insert(by_number.end(), {"--rake", "90"});
    const result named = cli(by_name);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, cli(by_number).out);
    // Two empty outputs would be equal as well, so the result must also have some length.
    EXPECT_GT(lines_of(named.out).size(), 3u);
}

// The records are written in the order in which grid nests its inputs, the period outside and the
// distance inside, because the two files are compared byte for byte.
TEST_F(CommandLine, GridTableIsTheTableOfARun) {
    const std::string records = "0.2 6.5 0 -9.99 5 -9.99 -9.99 90 -9.99 -9.99 -9.99 400 -9.99 -9.99 0\n"
                                "0.2 6.5 0 -9.99 50 -9.99 -9.99 90 -9.99 -9.99 -9.99 400 -9.99 -9.99 0\n"
                                "-1 6.5 0 -9.99 5 -9.99 -9.99 90 -9.99 -9.99 -9.99 400 -9.99 -9.99 0\n"
                                "-1 6.5 0 -9.99 50 -9.99 -9.99 90 -9.99 -9.99 -9.99 400 -9.99 -9.99 0\n";
    std::string text = control(records);
    // The run's text appears in its table, so it is set to the one that makes the file equal to a
    // grid's.
    text.replace(text.find("Test run"), 8, "[BLANK]");
    ASSERT_EQ(cli({"run", write_control(text)}).status, 0);
    const std::string grid_file = (dir_ / "grid.out").string();
    // The inputs are given as -9.99 instead of being left out, to match the records: an azimuth
    // left out would stand as 999.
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

}  // namespace
