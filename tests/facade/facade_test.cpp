// The facade against the record path of a run: for thousands of random
// scenarios every value of the table line, bit for bit, and every refusal with
// the run's message; the same bits from many threads; nothing on the console.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "driver/output_table.hpp"
#include "models/coefficient_files.hpp"
#include "kestrelshake/facade.hpp"
#include "kestrelshake/missing.hpp"
#include "record/applicability.hpp"
#include "record/record.hpp"
#include "record/table_columns.hpp"
#include "support/test_support.hpp"
#include "text/console.hpp"

namespace ks = kestrelshake;

namespace {

// Written without a trailing slash, because the facade takes a path. The run's functions take a
// directory setting instead, so the record path below appends the slash itself.
const std::string coefficient_dir = std::string(KESTRELSHAKE_DATA_DIR) + "/coefficients";
const std::string rjb2rrup_dir = std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup";

const std::string ranges_file = std::string(KESTRELSHAKE_DATA_DIR) + "/applicability/ranges.csv";

// Each test loads a set of its own, with the ranges file as third argument. The tests that load
// from a copied directory leave that argument out.
ks::ground_motion_models load_models() {
    return ks::ground_motion_models::load(coefficient_dir, rjb2rrup_dir, ranges_file);
}

// Random scenarios over the whole input space: every input sometimes empty,
// sometimes at a class boundary, sometimes refused, sometimes a negative
// number given (which a record takes as unspecified).
class scenario_source {
public:
    // A fixed seed repeats the same scenarios from run to run with one standard library. The
    // standard fixes the numbers of mt19937 but not those of the distributions, so another library
    // may draw other scenarios.
    explicit scenario_source(unsigned seed) : gen_(seed) {}

    // The inputs are drawn in a fixed order from one generator, so adding, removing or moving a
    // draw changes what follows it and every later scenario.
    ks::scenario_inputs next() {
        ks::scenario_inputs s;
        s.T = period();
        // M, Rjb and Vs30 are plain numbers that cannot be left empty. For M and Rjb the special
        // value -1 stands in for an empty field: one special in five at 5% gives M = -1 in about
        // 1% of scenarios.
        s.M = pick({-1.0f, 4.0f, 5.77f, 6.75f, 8.5f}, 0.05f, 4.0f, 8.5f);
        s.Rjb = pick({-1.0f, 0.0f, 100.0f, 200.0f}, 0.15f, 0.0f, 250.0f);
        // Empty in 40% of scenarios, else 0, 1 or -1 with 20% each. The azimuth is empty in 30%
        // independently, so at least 12% of scenarios give neither and are refused.
        s.Fhw_in = maybe(0.4f, {0.0f, 1.0f, -1.0f}, 0.0f, 1.0f, true);
        s.Az_in = maybe(0.3f, {-180.0f, 180.0f, 0.0f, -90.0f, 999.0f}, -180.0f, 180.0f);
        s.Rrup_in = maybe(0.6f, {0.0f, 2.0f, -3.0f}, 0.0f, 260.0f);
        s.Zhyp_in = maybe(0.6f, {0.0f, -2.0f}, 0.0f, 20.0f);
        // The class limits are listed because the models do not share them: at 30 degrees the AS08
        // reverse flag is set and the CB08 one is not. 999 is the mark of an unspecified rake.
        s.rake = maybe(0.25f, {-180.0f, 180.0f, 30.0f, -30.0f, 150.0f, -150.0f, -60.0f, -120.0f, 999.0f},
                       -180.0f, 180.0f);
        s.Dip_in = maybe(0.6f, {90.0f, 0.0f, 95.0f, -1.0f}, 5.0f, 90.0f);
        s.W_in = maybe(0.6f, {0.0f, -5.0f}, 0.5f, 60.0f);
        s.Ztor_in = maybe(0.6f, {0.0f, -1.0f}, 0.0f, 15.0f);
        s.Vs30 = pick({0.0f, 180.0f, 500.0f, 1100.0f}, 0.1f, 120.0f, 1600.0f);
        s.Zsed1p0_in = maybe(0.6f, {0.0f, 1000.0f, -1.0f}, 0.0f, 1500.0f);
        s.Zsed2p5_in = maybe(0.6f, {0.0f, -1.0f}, 0.0f, 9000.0f);
        s.AS = uniform() < 0.1f ? 1.0f : 0.0f;
        return s;
    }

private:
    float uniform() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(gen_); }
    float between(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen_); }
    float one_of(const std::vector<float>& v) {
        // The integer distribution includes both of its ends, hence size() - 1. The list must not
        // be empty, since 0 - 1 would wrap to the largest index.
        return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(gen_)];
    }
    // A special value with probability p_special, else a value drawn from [lo, hi].
    float pick(const std::vector<float>& special, float p_special, float lo, float hi) {
        // A continuous draw practically never lands on a chosen limit, so values that must be met
        // exactly have to be in the special list.
        return uniform() < p_special ? one_of(special) : between(lo, hi);
    }
    // Empty with probability p_empty, else as pick (a flag takes whole values).
    std::optional<float> maybe(float p_empty, const std::vector<float>& special, float lo, float hi,
                               bool whole = false) {
        // An empty optional and a negative number are two ways to leave an input out, and both
        // must reach the same result. With p_empty 0.6, a special value comes up in 0.4 x 0.15 =
        // 6% of scenarios.
        if (uniform() < p_empty) return std::nullopt;
        // lo and hi are not used for a flag, which takes its values from the list alone.
        if (whole) return one_of(special);
        return pick(special, 0.15f, lo, hi);
    }
    float period() {
        // One draw selects among three groups: 10% peak motions and odd or out-of-range periods,
        // 40% tabulated periods and 50% periods in between.
        const float u = uniform();
        if (u < 0.1f) return one_of({0.0f, -1.0f, -0.5f, 0.005f, 12.0f});
        // 0.04 s is a row of the AS08 and CY08 tables but not of the other two, so the same period
        // is a row for some models and interpolated for others.
        if (u < 0.5f) return one_of({0.01f, 0.02f, 0.04f, 0.1f, 0.2f, 0.3f, 1.0f, 3.0f, 7.5f, 10.0f});
        // Uniform in the logarithm, so each of the three decades from 0.01 to 10 s gets about a
        // third of these draws. A uniform draw in T would put about 90% of them above 1 s.
        return std::exp(between(std::log(0.01f), std::log(10.0f)));
    }
    std::mt19937 gen_;
};

// What a run does with one record line holding these values: the message it
// writes for a refused record, or the 52 values of its data line (in g).
struct run_outcome {
    // Empty means the record was evaluated; only then do the values and the range names below hold
    // results.
    std::string message;
    std::array<float, 52> values{};
    std::string outside_ranges;  // as the run's CSV names them
};

// The expected side of the comparison: it calls the record functions directly, in the order check
// and derive, evaluate, table values, and stops at the first refusal. The facade is not involved.
run_outcome run_record_path(const ks::model_tables& tables, const ks::applicability_ranges& ranges,
                            const ks::record_inputs& v) {
    ks::scenario_record r;
    r.in = v;
    run_outcome out;
    const float acc_factor = ks::acc_factor_of(r.in.T, false);
    // A new conversion object for each scenario, so that it carries nothing over from the scenario
    // before.
    ks::rjb2rrup_cache conversion;
    // A refusal at this stage comes back as a text pointer, null when the record is good. Faults
    // met during evaluation are caught as fatal errors below instead.
    if (const char* fault = ks::check_and_derive_record(rjb2rrup_dir + "/", r, conversion)) {
        out.message = fault;
        return out;
    }
    out.message = ks::testing::fatal_message([&] { ks::evaluate_record(tables, r); });
    // The helper returns this exact text when nothing failed. If its wording changed, every
    // evaluated scenario would count as refused here and the comparison with the facade would
    // fail.
    if (out.message != "(no fatal error)") return out;
    out.message.clear();
    out.values = ks::table_values(r, acc_factor);
    out.outside_ranges = ks::range_names(ranges.outside(r));
    return out;
}

// The first line of a message without its leading blank, as the facade reports it.
std::string first_line(const std::string& message) {
    // The message must hold a character other than a blank: otherwise the search gives npos and
    // substr throws. A message without a line end is returned whole, because the next search then
    // gives npos as the length.
    const std::string text = message.substr(message.find_first_not_of(' '));
    return text.substr(0, text.find('\n'));
}

// Equality of floats would take 0 and -0 as equal and a NaN as different from itself. Comparing
// the bit patterns settles both cases.
std::vector<std::uint32_t> bits(const std::array<float, 52>& values) {
    std::vector<std::uint32_t> b;
    for (float v : values) b.push_back(std::bit_cast<std::uint32_t>(v));
    return b;
}

std::string describe(const ks::scenario_inputs& s) {
    std::ostringstream o;
    const ks::record_inputs values = ks::record_values(s);
    // Each list entry holds a pointer to a member of record_inputs, so the trace shows the values
    // in the list's order, with empty inputs as the record's own marks.
    for (const ks::record_input& input : ks::record_input_list) o << values.*input.value << ' ';
    return o.str();
}

TEST(Facade, EveryValueOfThousandsOfRandomScenariosEqualsTheRunsTableValue) {
    const ks::ground_motion_models models = load_models();
    // The run's way: the tables of the directory setting.
    const ks::model_tables tables = ks::load_model_tables_at(coefficient_dir + "/");
    const ks::applicability_ranges ranges(ranges_file);
    scenario_source source(20240611u);
    int evaluated = 0, outside = 0;
    for (int i = 0; i < 4000; ++i) {
        const ks::scenario_inputs s = source.next();
        // record_values turns the optional inputs into the values a record line would hold, so
        // both sides start from the same scenario.
        const run_outcome expected = run_record_path(tables, ranges, ks::record_values(s));
        const ks::scenario_evaluation got = models.evaluate(s);
        SCOPED_TRACE(describe(s));
        if (!expected.message.empty()) {
            // A refusal has to agree in both directions: this line catches a scenario only the run
            // refuses, the assertion after the branch one that only the facade refuses.
            ASSERT_TRUE(got.error.has_value());
            EXPECT_EQ(*got.error, first_line(expected.message));
            continue;
        }
        ASSERT_FALSE(got.error.has_value()) << *got.error;
        // A fatal assertion, so that a difference common to many scenarios stops at the first one,
        // with its inputs in the trace.
        ASSERT_EQ(bits(got.table_line()), bits(expected.values));
        std::string names;
        // The facade gives a list of names and the run one text, so the names are joined with
        // semicolons before the comparison.
        for (const std::string& name : got.outside_ranges) names += (names.empty() ? "" : ";") + name;
        ASSERT_EQ(names, expected.outside_ranges);
        outside += !names.empty();
        ++evaluated;
    }
    // The draw reaches the models for most scenarios, not only the refusals.
    EXPECT_GT(evaluated, 1500);
    // Without some scenarios outside the ranges, comparing names would only compare empty texts.
    // The upper bound makes sure that scenarios inside the ranges occur too.
    EXPECT_GT(outside, 100);
    EXPECT_LT(outside, evaluated);
}

TEST(Facade, DerivationHoldsTheFlagsTheTableLeavesOut) {
    const ks::ground_motion_models models = load_models();
    // There are no CY08 fields, since its two flags are expected to equal those of AS08.
    struct flag_case {
        float rake;
        float Fnm_as08, Frv_as08, U, SS, NS, RS, Fnm_cb08, Frv_cb08;
    };
    const float mm = ks::missing_mark;
    // The first two rows sit on limits where the models part: a rake of 30 is reverse for AS08 and
    // RS but neither for CB08, and -30 sets NS alone. At -60 all agree on normal. With 999 only U
    // is set, and the AS08, CY08 and CB08 flags hold the missing mark.
    const flag_case cases[] = {
        {30.0f, 0, 1, 0, 0, 0, 1, 0, 0},   {-30.0f, 0, 0, 0, 0, 1, 0, 0, 0},
        {-60.0f, 1, 0, 0, 0, 1, 0, 1, 0},  {180.0f, 0, 0, 0, 1, 0, 0, 0, 0},
        {999.0f, mm, mm, 1, 0, 0, 0, mm, mm},
    };
    for (const flag_case& c : cases) {
        ks::scenario_inputs s;
        s.M = 6.5f, s.Rjb = 10.0f, s.Vs30 = 400.0f, s.Az_in = 45.0f, s.rake = c.rake;
        const ks::scenario_derivation d = models.derive(s);
        SCOPED_TRACE(c.rake);
        ASSERT_FALSE(d.error.has_value());
        EXPECT_EQ(d.derived.Fnm_as08, c.Fnm_as08);
        EXPECT_EQ(d.derived.Frv_as08, c.Frv_as08);
        EXPECT_EQ(d.derived.Fnm_cy08, c.Fnm_as08);
        EXPECT_EQ(d.derived.Frv_cy08, c.Frv_as08);
        EXPECT_EQ(d.derived.U, c.U);
        EXPECT_EQ(d.derived.SS, c.SS);
        EXPECT_EQ(d.derived.NS, c.NS);
        EXPECT_EQ(d.derived.RS, c.RS);
        EXPECT_EQ(d.derived.Fnm_cb08, c.Fnm_cb08);
        EXPECT_EQ(d.derived.Frv_cb08, c.Frv_cb08);
        EXPECT_EQ(d.derived.rake_unspecified, c.rake == 999.0f);
    }
}

TEST(Facade, RefusalsComeBackAsValues) {
    const ks::ground_motion_models models = load_models();
    // A scenario that evaluates, as the last line of the test confirms, so each refusal below
    // comes from the single change made to it.
    ks::scenario_inputs base;
    base.T = 0.2f, base.M = 6.5f, base.Rjb = 10.0f, base.Vs30 = 400.0f, base.Az_in = 45.0f;
    struct refusal {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(ks::scenario_inputs&);
        const char* message;
    };
    // Each message is the whole first line, without the leading blank a run writes. In the
    // footwall row the base azimuth of 45 is on the hanging-wall side and contradicts the flag 0.
    // In the last row the given Rrup of 3 is less than the Ztor of 5 while Rjb is 0.
    const refusal cases[] = {
        {"empty magnitude given as a negative number", [](ks::scenario_inputs& s) { s.M = -1.0f; },
         "ERROR: M is unspecified, SKIP TO NEXT RECORD!!!"},
        {"neither side nor azimuth", [](ks::scenario_inputs& s) { s.Az_in.reset(); },
         "ERROR: Both Fhw_in and az_in are undefined, SKIP TO NEXT RECORD!!!"},
        {"footwall flag with a hanging-wall azimuth", [](ks::scenario_inputs& s) { s.Fhw_in = 0.0f; },
         "ERROR: Inconsistent values of Fhw_in (0) and az_in (>= 0.0); SKIP TO NEXT RECORD!!!"},
        {"period beyond the tables", [](ks::scenario_inputs& s) { s.T = 12.0f; },
         "ERROR: per = 12 is outside the tabulated range in per_gmpe table"},
        {"a magnitude that is not a number", [](ks::scenario_inputs& s) { s.M = std::nanf(""); },
         "ERROR: M is not a finite number, SKIP TO NEXT RECORD!!!"},
        {"an infinite given depth", [](ks::scenario_inputs& s) { s.Zhyp_in = INFINITY; },
         "ERROR: Zhyp_in is not a finite number, SKIP TO NEXT RECORD!!!"},
        {"rupture distance shorter than its top above the rupture",
         [](ks::scenario_inputs& s) { s.Rjb = 0.0f, s.Ztor_in = 5.0f, s.Rrup_in = 3.0f; },
         "ERROR: Rjb = 0 and Rrup_in < Ztor, no closest point on the rupture, SKIP TO NEXT RECORD!!!"},
    };
    for (const refusal& c : cases) {
        // A new copy each time, so that changes do not add up from case to case.
        ks::scenario_inputs s = base;
        c.change(s);
        SCOPED_TRACE(c.what);
        const ks::scenario_evaluation e = models.evaluate(s);
        ASSERT_TRUE(e.error.has_value());
        EXPECT_EQ(*e.error, c.message);
    }
    ASSERT_FALSE(models.evaluate(base).error.has_value());
}

TEST(Facade, AzimuthNoteStaysOffTheConsoleAndTheAzimuthChanges) {
    const ks::ground_motion_models models = load_models();
    ks::scenario_inputs s;
    s.T = 1.0f, s.M = 7.0f, s.Rjb = 20.0f, s.Vs30 = 300.0f, s.Az_in = -180.0f, s.rake = 0.0f;
    std::ostringstream console;
    std::ostringstream standard_output;
    // Standard output is caught as well as the bound console, since a note could reach either. The
    // old buffer is put back before the first assertion that can leave the test, or std::cout
    // would keep pointing at a destroyed stream.
    std::streambuf* const saved = std::cout.rdbuf(standard_output.rdbuf());
    ks::scenario_evaluation e;
    {
        const ks::console_binding bound(console);
        e = models.evaluate(s);
    }
    std::cout.rdbuf(saved);
    EXPECT_EQ(console.str(), "");
    EXPECT_EQ(standard_output.str(), "");
    ASSERT_FALSE(e.error.has_value());
    EXPECT_EQ(e.derived.Az_in, 180.0f);
    // The table line carries the azimuth after the change from -180 to 180, while the inputs
    // returned with the result keep what the caller gave.
    EXPECT_EQ(e.table_line()[2], 180.0f);
    EXPECT_EQ(e.inputs.Az_in, -180.0f);
    EXPECT_TRUE(e.derived.azimuth_reset);
}

TEST(Facade, ManyThreadsGiveTheBitsOfOne) {
    const ks::ground_motion_models models = load_models();
    scenario_source source(7u);
    std::vector<ks::scenario_inputs> scenarios;
    for (int i = 0; i < 2000; ++i) scenarios.push_back(source.next());
    std::vector<std::vector<std::uint32_t>> alone;
    // Worked out before any thread starts. Refused scenarios are kept too, so their table lines
    // must also agree between threads.
    for (const auto& s : scenarios) alone.push_back(bits(models.evaluate(s).table_line()));

    constexpr int nthreads = 8;
    // The outer vector gets its full size here and is not resized again, so the threads can each
    // fill their own element without a lock.
    std::vector<std::vector<std::vector<std::uint32_t>>> together(nthreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < nthreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // rest is captured by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            // Each thread starts at its own place, so different scenarios run at once.
            const std::size_t n = scenarios.size();
            together[t].resize(n);
            for (std::size_t k = 0; k < n; ++k) {
                // With 2000 scenarios and 8 threads the starts are 250 apart: thread 7 begins at
                // 1750 and wraps to 0 after 250 steps. Results are stored under the scenario's own
                // index, so the order of work does not affect the comparison.
                const std::size_t i = (k + static_cast<std::size_t>(t) * n / nthreads) % n;
                together[t][i] = bits(models.evaluate(scenarios[i]).table_line());
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < nthreads; ++t) EXPECT_EQ(together[t], alone) << "thread " << t;
}

TEST(Facade, ConversionFilesAreReadAtLoadAndNotAgain) {
    const ks::ground_motion_models models = load_models();
    const std::filesystem::path scratch = ks::testing::make_scratch_directory("ks_facade_conversion_");
    const std::filesystem::path copied = scratch / "rjb2rrup";
    std::filesystem::copy(rjb2rrup_dir, copied);
    const ks::ground_motion_models from_copy = ks::ground_motion_models::load(coefficient_dir, copied);
    // Gone from disk after the load: every fault class and magnitude range still converts.
    std::filesystem::remove_all(scratch);
    int converted = 0;
    for (const float rake : {0.0f, 90.0f, -90.0f}) {
        // One magnitude on each side of 6.75, where the conversion file names divide the range.
        // With three rakes this makes the six conversions counted at the end.
        for (const float M : {5.5f, 7.2f}) {
            ks::scenario_inputs s;
            s.T = 1.0f, s.M = M, s.Rjb = 30.0f, s.Vs30 = 400.0f, s.Az_in = 45.0f, s.rake = rake;
            const ks::scenario_evaluation expected = models.evaluate(s);
            const ks::scenario_evaluation got = from_copy.evaluate(s);
            SCOPED_TRACE(describe(s));
            ASSERT_FALSE(got.error.has_value()) << *got.error;
            // Rrup is not given, so it has to come from the conversion. This check keeps the test
            // from passing when both sets merely lack a converted distance in the same way.
            EXPECT_GT(got.derived.Rrup_scherbaum, s.Rjb);
            EXPECT_EQ(bits(got.table_line()), bits(expected.table_line()));
            ++converted;
        }
    }
    EXPECT_EQ(converted, 6);
}

// A directory is a path, not a control file's setting: no length of its own.
TEST(Facade, DirectoryNamesLongerThanAControlFileSettingLoad) {
    const ks::ground_motion_models models = load_models();
    const std::filesystem::path scratch = ks::testing::make_scratch_directory("ks_facade_long_");
    // 160 characters exceed the 150 of a control file's directory setting, yet stay below the 255
    // that common file systems allow for one name.
    const std::filesystem::path deep = scratch / std::string(160, 'd');
    std::filesystem::create_directories(deep);
    std::filesystem::copy(coefficient_dir, deep / "coefficients");
    std::filesystem::copy(rjb2rrup_dir, deep / "rjb2rrup");
    const ks::ground_motion_models from_deep =
        ks::ground_motion_models::load(deep / "coefficients", deep / "rjb2rrup");
    // Removed before the assertions, so a failed one leaves nothing behind, and the evaluation
    // below must work from what was loaded.
    std::filesystem::remove_all(scratch);
    ks::scenario_inputs s;
    s.T = 0.2f, s.M = 7.0f, s.Rjb = 12.0f, s.Vs30 = 350.0f, s.Az_in = 60.0f, s.rake = 90.0f;
    const ks::scenario_evaluation got = from_deep.evaluate(s);
    ASSERT_FALSE(got.error.has_value()) << *got.error;
    EXPECT_EQ(bits(got.table_line()), bits(models.evaluate(s).table_line()));
}

TEST(Facade, ShortConversionFileIsRefusedAtLoad) {
    const std::filesystem::path scratch = ks::testing::make_scratch_directory("ks_facade_short_");
    std::filesystem::copy(rjb2rrup_dir, scratch);
    const std::string file = (scratch / "rjb2rrup_shd_m_6.75_7.5.txt").string();
    // The temporary stream empties the copied file, writes three values where 20 are needed, and
    // closes at the end of the statement, so the load sees the finished text.
    std::ofstream(file) << "heading\n1 2 3\n";
    const std::string message =
        ks::testing::fatal_message([&] { ks::ground_motion_models::load(coefficient_dir, scratch); });
    std::filesystem::remove_all(scratch);
    EXPECT_NE(message.find(file), std::string::npos) << message;
    EXPECT_NE(message.find("before its 20 values"), std::string::npos) << message;
}

TEST(Facade, TitlesAreTheTablesTitles) {
    std::string line;
    ks::format_title_line(line);
    std::istringstream words(line);
    std::vector<std::string> titles;
    // The titles are split at white space, so this works only while no title contains a blank.
    for (std::string w; words >> w;) titles.push_back(w);
    // The sizes must agree before the loop uses one list's index in the other.
    ASSERT_EQ(titles.size(), ks::table_columns);
    for (std::size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(ks::table_titles()[i], titles[i]);
}

TEST(Facade, LoadErrorsThrowNamingTheFile) {
    const std::string none = std::string(KESTRELSHAKE_DATA_DIR) + "/none";
    // The messages also fix which file is reported first when a whole directory is absent: the
    // AS08 table for the coefficients, the gen file of the lower magnitudes for the conversion.
    EXPECT_EQ(ks::testing::fatal_message([&] { ks::ground_motion_models::load(none, rjb2rrup_dir); }),
              " ERROR: the file " + none + "/AS08_COEFS.TXT does not exist; QUITTING!");
    EXPECT_EQ(ks::testing::fatal_message([&] { ks::ground_motion_models::load(coefficient_dir, none); }),
              " ERROR: the file " + none + "/rjb2rrup_gen_m_5_6.75.txt does not exist; QUITTING!");
    // A second set loads beside the first; a failed load leaves both as they were.
    const ks::ground_motion_models first = load_models();
    // The process number keeps test processes running at the same time out of each other's
    // directory.
    const std::filesystem::path other =
        std::filesystem::temp_directory_path() / ("ks_facade_" + std::to_string(::getpid()));
    std::filesystem::copy(coefficient_dir, other);
    const ks::ground_motion_models second = ks::ground_motion_models::load(other, rjb2rrup_dir);
    // Replaces the table after the second set was loaded from it. Without overwrite_existing,
    // copy_file reports an error when the target exists.
    std::filesystem::copy_file(
        std::string(KESTRELSHAKE_TEST_DATA_DIR) + "/models/as08/row23_not_pga/AS08_COEFS.TXT",
        other / "AS08_COEFS.TXT", std::filesystem::copy_options::overwrite_existing);
    const std::string refused =
        ks::testing::fatal_message([&] { ks::ground_motion_models::load(other, rjb2rrup_dir); });
    std::filesystem::remove_all(other);
    EXPECT_NE(refused.find("has no PGA row"), std::string::npos) << refused;
    ks::scenario_inputs s;
    s.M = 6.0f, s.Az_in = 10.0f, s.Rjb = 5.0f, s.Vs30 = 500.0f;
    const ks::scenario_evaluation a = first.evaluate(s);
    ASSERT_FALSE(a.error.has_value());
    // The second set still gives the first one's bits although its source file was replaced,
    // refused on a new load and then deleted.
    EXPECT_EQ(bits(a.table_line()), bits(second.evaluate(s).table_line()));
}

}  // namespace

namespace {

// The long form's values are the table's columns of each model and kind: a
// swapped kind or model shows as another column's title.
TEST(Facade, LongFormTakesEachModelsColumnsOfItsKind) {
    using titles = std::array<std::string_view, 4>;
    // For AS08 and CY08 a measured Vs30 changes the total and Sigma titles but not Tau. For BA08 a
    // missing rake changes the total and Tau, from Sig_TM and Tau_M to Sig_TU and Tau_U. For CB08
    // only the arbitrary component changes a title, that of the total.
    const struct {
        ks::model_code model;
        bool measured, arbitrary, rake_given;
        titles expected;
    } cases[] = {
        {ks::model_code::as08, false, false, true, {"Y_as", "SigTest_as", "Tau_as", "Sigestv_as"}},
        {ks::model_code::as08, true, false, true, {"Y_as", "SigTmea_as", "Tau_as", "Sigmeav_as"}},
        {ks::model_code::ba08, false, false, true, {"Y_ba", "Sig_TM_ba", "Tau_M_ba", "Sigma_ba"}},
        {ks::model_code::ba08, true, true, false, {"Y_ba", "Sig_TU_ba", "Tau_U_ba", "Sigma_ba"}},
        {ks::model_code::cb08, true, false, true, {"Y_cb", "SigT_cb", "Tau_cb", "Sigma_cb"}},
        {ks::model_code::cb08, false, true, true, {"Y_cb", "Sig_Arb_cb", "Tau_cb", "Sigma_cb"}},
        {ks::model_code::cy08, false, true, true, {"Y_cy", "SgTinfr_cy", "Tau_cy", "SigInfr_cy"}},
        {ks::model_code::cy08, true, false, false, {"Y_cy", "SgTmeas_cy", "Tau_cy", "SigMeas_cy"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ks::long_form_table_titles(c.model, {c.measured, c.arbitrary}, c.rake_given), c.expected)
            << ks::model_name(c.model) << " " << c.measured << c.arbitrary << c.rake_given;
    }
}

TEST(Facade, LongFormAndInputColumnsAreNamedAsTheTableNamesThem) {
    const std::vector<std::string_view>& names = ks::long_form_names();
    // 15 inputs, 11 derived values and 9 further columns make 35 names: the inputs take places 0
    // to 14, and the derived values start at 15 with Az.
    ASSERT_EQ(names.size(), 15u + 11u + 9u);
    EXPECT_EQ(names[12], "Zsed1p0_in");
    EXPECT_EQ(names[15], "Az");
    EXPECT_EQ(names.back(), "outside_ranges");
    const std::vector<ks::long_form_column>& derived = ks::long_form_derived_titles();
    ASSERT_EQ(derived.size(), 11u);
    // A derived column has two names, its own in the long form and the title of the table column
    // it is taken from, such as Rrup and Rrup_use.
    EXPECT_EQ(derived[0].table_title, "Az_use");
    EXPECT_EQ(derived[2].name, "Rrup");
    EXPECT_EQ(derived[2].table_title, "Rrup_use");
    EXPECT_EQ(derived[3].table_title, "Rx_calc");
    EXPECT_EQ(derived[10].table_title, "Zsd2p5(km)");
    const auto& inputs = ks::table_input_titles();
    EXPECT_EQ(inputs[3], "Az_in");
    // The same input as names[12] above, under the table's shorter title: the two lists agree in
    // position, not in spelling.
    EXPECT_EQ(inputs[12], "Zsd1p0_in");
    EXPECT_EQ(inputs[13], "Zsd2p5_in");
    EXPECT_EQ(inputs[14], "AS");
}

}  // namespace
