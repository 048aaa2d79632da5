// The statistics of grid and the cms command, in-process: the combined row
// against the models' rows it must reproduce, the dropped models of a
// scenario, the refusals with status 2, and the numbers against the facade's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "kestrelshake/driver.hpp"
#include "kestrelshake/scenario_statistics.hpp"
#include "support/test_support.hpp"

namespace ks = kestrelshake;
namespace fs = std::filesystem;

namespace {

// What one run of the command leaves behind: its exit status and the full text of its two output
// streams. The tests below expect status 0 for success and 2 for a refusal.
struct result {
    int status;
    std::string out, err;
};

// Calls the command line's entry point directly, with string streams in place of the standard ones
// and an empty input. The environment variable is cleared for the whole process first, so a value
// set in the developer's shell cannot reach the run.
result cli(std::vector<std::string> args) {
    ::unsetenv("KESTRELSHAKE_DATA");
    std::vector<const char*> argv{"kestrelshake"};
    // The argument vector only borrows the strings' buffers. args is a local copy that is not
    // changed after this loop, so the pointers stay valid through the call.
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::istringstream in;
    std::ostringstream out, err;
    const int status = ks::run_command_line(static_cast<int>(argv.size()), argv.data(), in, out, err);
    return {status, out.str(), err.str()};
}

// Parses at single precision, so facade numbers must be narrowed to float before they are compared
// with it. An empty or non-numeric field gives 0 rather than an error, so a check against 0 alone
// does not prove the field was filled.
float number(const std::string& field) { return std::strtof(field.c_str(), nullptr); }

// Rows of a CSV (a message in quotes may hold commas; none holds a quote), by heading.
using csv_row = std::map<std::string, std::string>;
// The first line becomes the heading and every later line a map from heading to field, so tests do
// not depend on the order of columns. Text with no lines gives no rows, and a heading that occurs
// twice keeps its last field.
std::vector<csv_row> rows_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> heading;
    std::vector<csv_row> rows;
    for (std::string line; std::getline(in, line);) {
        // Starting with one empty field makes the count commas plus one: "a,,b" gives three fields
        // and "a," gives two, the last one empty. It also means the heading is never empty once a
        // line has been read.
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (char c : line) {
            if (c == '"') {
                // The quote itself is dropped and only switches the state, so a comma inside a
                // quoted message stays in its field.
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        if (heading.empty()) {
            heading = fields;
            continue;
        }
        EXPECT_EQ(fields.size(), heading.size()) << line;
        csv_row row;
        // The length check above does not stop the test, so the loop is bounded by the shorter of
        // the two lists. A column missing from a short row makes a later at() throw, which fails
        // the test.
        for (std::size_t j = 0; j < heading.size() && j < fields.size(); ++j) row[heading[j]] = fields[j];
        rows.push_back(row);
    }
    return rows;
}

// The scenario most tests share. facade_scenario below repeats these values, and the two must
// change together or the comparisons with the facade fail.
const std::vector<std::string> scenario{"--M", "7", "--Rjb", "10", "--Vs30", "400", "--rake", "0"};

// Works on its own copy of the first list, so the shared scenario is never altered and calls can
// be nested.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// With all the weight on one model, a mixture, a mean of logarithms and a linear mean all reduce
// to that model, so the three conventions must agree.
TEST(GridStatistics, WeightOneOnAModelGivesThatModelsRowInEveryConvention) {
    for (const char* rule : {"mixture", "logmean", "linear"}) {
        const result r = cli(with({"grid", "--T", "0.3,2"}, with(scenario, {"--weights", "CB08=1", "--combine", rule,
                                  "--percentiles", "16,84", "--epsilon", "1.5", "--exceed", "0.1"})));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<csv_row> rows = rows_of(r.out);
        // Two periods, each with four model rows and one combined row.
        ASSERT_EQ(rows.size(), 10u);
        for (std::size_t s = 0; s < 2; ++s) {
            // Rows come in blocks of five for each period: AS08, BA08, CB08, CY08, then combined.
            // For the second period CB08 is row 7 and the combination row 9.
            const csv_row& cb = rows[5 * s + 2];
            const csv_row& combined = rows[5 * s + 4];
            ASSERT_EQ(cb.at("model"), "CB08");
            ASSERT_EQ(combined.at("model"), "combined");
            for (const char* column : {"median", "sigma", "p16", "p84", "eps1.5", "exceed0.1"}) {
                // The fields are compared as text, so even the printed digits must match.
                EXPECT_EQ(combined.at(column), cb.at(column)) << rule << " " << column;
            }
            // The model's spread is formed in single precision, the combination's in double.
            for (const char* column : {"median_minus", "median_plus"}) {
                EXPECT_NEAR(number(combined.at(column)) / number(cb.at(column)), 1.0f, 3e-7f) << rule << " " << column;
            }
            EXPECT_EQ(combined.at("combine"), rule);
            EXPECT_EQ(combined.at("weights"), "AS08=0;BA08=0;CB08=1;CY08=0");
            EXPECT_EQ(cb.at("weight"), "1");
            EXPECT_EQ(combined.at("sigma_kind"), "vs30-kind=inferred;component=geomean");
        }
    }
}

// Two of the four models cannot be evaluated for this scenario. The remaining two share the whole
// weight, so each goes to 0.5, while a dropped model keeps its row with weight 0 and a blank
// percentile.
TEST(GridStatistics, DropsTheModelsAScenarioLacksAndNamesThem) {
    const result r = cli({"grid", "--T", "0.5", "--M", "6", "--Rjb", "20", "--Vs30", "500", "--rake", "0",
                          "--AS", "1", "--percentiles", "50", "--vs30-kind", "measured"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<csv_row> rows = rows_of(r.out);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4].at("dropped"), "BA08;CB08");
    EXPECT_EQ(rows[4].at("weights"), "AS08=0.5;BA08=0;CB08=0;CY08=0.5");
    EXPECT_EQ(rows[1].at("weight"), "0");
    EXPECT_EQ(rows[1].at("p50"), "");
    EXPECT_EQ(rows[4].at("sigma_kind"), "vs30-kind=measured;component=geomean");
    // A refused scenario: every row, the combined one too, carries the message.
    const result refused = cli({"grid", "--T", "1", "--Rjb", "10", "--Vs30", "400", "--percentiles", "84"});
    const std::vector<csv_row> refused_rows = rows_of(refused.out);
    ASSERT_EQ(refused_rows.size(), 5u);
    EXPECT_EQ(refused_rows[4].at("model"), "combined");
    EXPECT_NE(refused_rows[4].at("error"), "");
    EXPECT_EQ(refused_rows[4].at("median"), "");
}

// The 84th percentile is exceeded with probability 1 - 0.84 = 0.16, so feeding the first run's
// percentile to the second as a level must give 0.16 back.
TEST(GridStatistics, ExceedanceAtAPercentileIsItsComplement) {
    const result first = cli(with({"grid", "--T", "1"}, with(scenario, {"--percentiles", "84", "--weights", "1,2,3,4"})));
    // Kept as text, because the second run uses the level as it was typed in the name of its
    // column.
    const std::string p84 = rows_of(first.out)[4].at("p84");
    const result second = cli(with({"grid", "--T", "1"}, with(scenario, {"--exceed", p84, "--weights", "1,2,3,4"})));
    // The level read back at single precision: within its rounding of 0.16.
    EXPECT_NEAR(number(rows_of(second.out)[4].at("exceed" + p84)), 0.16, 1e-6);
}

TEST(GridStatistics, WithoutItsOptionsTheGridIsUnchanged) {
    const result plain = cli(with({"grid", "--T", "1"}, scenario));
    const result combined = cli(with({"grid", "--T", "1"}, with(scenario, {"--combine", "mixture"})));
    std::istringstream a(plain.out), b(combined.out);
    std::string heading_a, heading_b;
    std::getline(a, heading_a);
    std::getline(b, heading_b);
    // A prefix check: statistics columns may only be added after the existing ones, so readers
    // that go by position keep working.
    EXPECT_EQ(heading_b.substr(0, heading_a.size()), heading_a);
    EXPECT_EQ(heading_a.find("sigma_kind"), std::string::npos);
    EXPECT_EQ(rows_of(plain.out).size(), 4u);
}

TEST(StatisticsHelp, NamesTheConventionsAndSources) {
    const result grid = cli({"grid", "--help"});
    // The strings are matched exactly, including the line break and indentation in one of them, so
    // rewrapping the help text fails this test.
    for (const char* shown : {"--weights", "--combine", "--percentiles", "--epsilon", "--exceed", "--truncate",
                              "mixture", "logmean", "linear", "NOT a\n           distribution", "1e-9"}) {
        EXPECT_NE(grid.out.find(shown), std::string::npos) << shown;
    }
    const result cms = cli({"cms", "--help"});
    for (const char* shown : {"--Tstar", "--epsilon", "--Sa", "--percentile", "--covariance", "Baker and Jayaram (2008)",
                              "Lin et al. (2013)", "PGV has no correlation"}) {
        EXPECT_NE(cms.out.find(shown), std::string::npos) << shown;
    }
}

TEST(StatisticsRefusals, StatusTwoWithTheReason) {
    const fs::path dir = ks::testing::make_scratch_directory("ks_stats_");
    const std::string no_pgv = (dir / "weights.csv").string();
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // command reads it. Its only row is for period 0.1, which leaves period -1, PGV, without
    // weights.
    std::ofstream(no_pgv) << "T,AS08,BA08,CB08,CY08\n0.1,1,1,1,1\n";
    // Each case pairs the arguments with a fragment of the message expected on the error stream.
    // Weights given by position follow the model order, so a bad second value must be reported as
    // BA08's.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"grid", "--T", "1", "--weights", "1,-1,1,1"}, "the weight of BA08 must be a finite number, 0 or more"},
        {{"grid", "--T", "1", "--weights", "1,nan,1,1"}, "the weight of BA08 must be a finite number, 0 or more"},
        {{"grid", "--T", "1", "--weights", "0,0,0,0"}, "the weights must not all be 0"},
        {{"grid", "--T", "1", "--weights", "XX08=1"}, "does not name a model"},
        {{"grid", "--T", "1", "--percentiles", "0"}, "a percentile must lie strictly between 0 and 100"},
        {{"grid", "--T", "1", "--percentiles", "50,100"}, "a percentile must lie strictly between 0 and 100"},
        {{"grid", "--T", "1", "--exceed", "0"}, "a level of ground motion must be a positive number"},
        {{"grid", "--T", "1", "--truncate", "-2"}, "a truncation must be a number of standard deviations"},
        {{"grid", "--T", "1", "--combine", "average"}, "--combine"},
        {{"grid", "--T", "1", "--percentiles", "84", "--format", "table"}, "need the long CSV"},
        {{"grid", "--T", "-1", "--weights", no_pgv}, "no row for PGV"},
        {{"cms", "--Tstar", "11", "--epsilon", "1"}, "outside the correlation model"},
        {{"cms", "--Tstar", "-1", "--epsilon", "1"}, "PGV (period -1) has no correlation"},
        {{"cms", "--Tstar", "1", "--Sa", "0"}, "a level of ground motion must be a positive number"},
        {{"cms", "--Tstar", "1", "--Sa", "-0.2"}, "a level of ground motion must be a positive number"},
        {{"cms", "--Tstar", "1", "--percentile", "100"}, "a percentile must lie strictly between 0 and 100"},
        {{"cms", "--Tstar", "1", "--epsilon", "1", "--T", "0.1,-1"}, "PGV (period -1) has no correlation"},
        {{"cms", "--Tstar", "1"}, "--epsilon, --Sa or --percentile"},
        {{"cms", "--Tstar", "1", "--epsilon", "1", "--Sa", "0.3"}, "excludes"},
        {{"cms", "--Tstar", "1", "--epsilon", "1", "--Dip", "45,90"}, "--Dip takes one value in cms"},
        {{"cms", "--Tstar", "1", "--epsilon", "1", "--weights", "0,0,0,0"}, "the weights must not all be 0"},
    };
    for (const auto& [args, reason] : cases) {
        const result r = cli(with(args, scenario));
        EXPECT_EQ(r.status, 2) << args[0] << " " << args[2] << " " << args[4];
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        // A refusal must leave no partial table on the output stream.
        EXPECT_EQ(r.out, "");
    }
    fs::remove_all(dir);
}

const std::string data_dir = std::string(KESTRELSHAKE_DATA_DIR) + "/";

ks::ground_motion_models models() {
    return ks::ground_motion_models::load(data_dir + "coefficients", data_dir + "rjb2rrup",
                                          data_dir + "applicability/ranges.csv");
}

// The shared scenario in the facade's own type, with the period passed in because the command
// takes it from --T. Fhw_in is set here although the command's scenario has no option for it.
ks::scenario_inputs facade_scenario(float T) {
    ks::scenario_inputs s;
    s.T = T;
    s.M = 7.0f;
    s.Rjb = 10.0f;
    s.Vs30 = 400.0f;
    s.rake = 0.0f;
    s.Fhw_in = 0.0f;
    return s;
}

// Puts one request through the command and through the library and expects the same numbers. The
// four weights all differ, so swapping two models would change the combined results.
TEST(GridStatistics, TheFacadesNumbers) {
    const result r = cli(with({"grid", "--T", "0.2,1"}, with(scenario, {"--weights", "1,2,3,4", "--percentiles", "84",
                                                                        "--exceed", "0.3", "--truncate", "3"})));
    const std::vector<csv_row> rows = rows_of(r.out);
    // Mirrors the options above one by one: weights, truncation, percentile and level.
    ks::statistics_request q;
    q.weights = ks::weight_schedule({1, 2, 3, 4});
    q.combination.truncation = 3.0;
    q.levels.percentiles = {84.0};
    q.levels.levels = {0.3};
    const ks::ground_motion_models m = models();
    for (std::size_t s = 0; s < 2; ++s) {
        const ks::scenario_statistics st = ks::statistics_of(m.evaluate(facade_scenario(s == 0 ? 0.2f : 1.0f)), q);
        const csv_row& c = rows[5 * s + 4];
        // The facade works in double, so its value is narrowed before an exact comparison.
        // Equality therefore also requires the CSV to print enough digits to recover a float.
        EXPECT_EQ(number(c.at("median")), static_cast<float>(st.combined->median));
        EXPECT_EQ(number(c.at("sigma_total")), static_cast<float>(st.combined->sigma_total));
        EXPECT_EQ(number(c.at("p84")), static_cast<float>(st.combined_answers->at_percentile[0]));
        EXPECT_EQ(number(c.at("exceed0.3")), static_cast<float>(st.combined_answers->exceedance[0]));
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(number(rows[5 * s + k].at("p84")), static_cast<float>(st.models[k].answers->at_percentile[0]));
        }
    }
}

TEST(Cms, MeetsTheTargetAndAgreesWithTheFacade) {
    const fs::path dir = ks::testing::make_scratch_directory("ks_cms_");
    const std::string cov = (dir / "cov.csv").string();
    const result r = cli(with({"cms", "--Tstar", "1", "--percentile", "84", "--T", "0.1,1,3", "--weights", "1,2,3,4",
                               "--covariance", cov}, scenario));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<csv_row> rows = rows_of(r.out);
    // Three periods, each with four models and the combination.
    ASSERT_EQ(rows.size(), 15u);
    ks::cms_request q;
    q.scenario = facade_scenario(1.0f);
    q.Tstar = 1.0f;
    q.condition = {ks::cms_condition::kind::percentile, 84.0};
    q.periods = {0.1f, 1.0f, 3.0f};
    q.weights = ks::weight_schedule({1, 2, 3, 4});
    const ks::cms_result f = ks::conditional_mean_spectrum(models(), q);
    for (std::size_t i = 0; i < 3; ++i) {
        const csv_row& c = rows[5 * i + 4];
        // The facade keeps the mean as a logarithm while the CSV prints the spectrum itself, hence
        // the exponential. The spread stays in logarithmic units on both sides.
        EXPECT_EQ(number(c.at("cms_median")), static_cast<float>(std::exp(f.points[i].combined_mean_ln)));
        EXPECT_EQ(number(c.at("cms_sigma")), static_cast<float>(f.points[i].combined_sigma_ln));
        for (std::size_t k = 0; k < 4; ++k) {
            // There is one posterior weight for each model, not for each period, so the same four
            // values must repeat in every block.
            EXPECT_EQ(number(rows[5 * i + k].at("posterior_weight")), static_cast<float>(f.posterior[k]));
        }
    }
    // At T* the spectrum is the target, with no spread.
    EXPECT_EQ(rows[9].at("cms_median"), rows[9].at("Sa_Tstar"));
    EXPECT_EQ(rows[9].at("cms_sigma"), "0");
    EXPECT_EQ(rows[9].at("method"), "exact multi-model method of Lin et al. (2013)");
    // The covariance: four models and the combination, three periods each, nothing at T*.
    const std::vector<csv_row> cov_rows = rows_of([&] {
        std::ifstream in(cov);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    ASSERT_EQ(cov_rows.size(), 15u);
    for (const csv_row& c : cov_rows) {
        // In T*'s own row all three entries must be a plain "0", which joined together read "000".
        if (c.at("T") == "1") {
            EXPECT_EQ(c.at("0.1") + c.at("1") + c.at("3"), "000");
        }
        // The column for T* is zero in every row as well.
        EXPECT_EQ(c.at("1"), "0");
    }
    // The combination's block follows the four models' twelve rows, so rows 12 and 14 are its
    // periods 0.1 and 3. Their cross terms must match, as a covariance is symmetric.
    EXPECT_EQ(cov_rows[12].at("3"), cov_rows[14].at("0.1"));
    // A diagonal entry is a variance, so it equals the square of the spread at that period.
    EXPECT_EQ(number(cov_rows[14].at("3")), static_cast<float>(f.points[2].combined_sigma_ln * f.points[2].combined_sigma_ln));
    fs::remove_all(dir);
}

// With weights 0,1,0,0 only BA08 counts, so the combined spectrum must repeat its row digit for
// digit.
TEST(Cms, OneModelOfWeightOneIsThatModelsSpectrum) {
    const result r = cli(with({"cms", "--Tstar", "0.5", "--epsilon", "1.5", "--T", "0.2,0.5,2", "--weights", "0,1,0,0"},
                              scenario));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<csv_row> rows = rows_of(r.out);
    for (std::size_t i = 0; i < 3; ++i) {
        const csv_row& ba = rows[5 * i + 1];
        const csv_row& c = rows[5 * i + 4];
        EXPECT_EQ(c.at("cms_median"), ba.at("cms_median"));
        EXPECT_EQ(c.at("cms_sigma"), ba.at("cms_sigma"));
        EXPECT_EQ(ba.at("epsilon"), "1.5");
        const double rho = ks::epsilon_correlation(number(ba.at("T")), 0.5);
        // The conditional mean is the median times exp(rho * epsilon * sigma), rebuilt here from
        // the printed fields. At T = 0.5, which is T*, rho is 1 and the factor becomes exp(1.5 *
        // sigma). The tolerance covers the single-precision inputs.
        EXPECT_NEAR(number(ba.at("cms_median")),
                    static_cast<double>(number(ba.at("median"))) *
                        std::exp(rho * 1.5 * static_cast<double>(number(ba.at("sigma")))), 1e-6);
    }
}

}  // namespace
