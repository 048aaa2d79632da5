// The statistics over the models' estimates: the combination rules against
// their definitions and against sampling, the normal quantile and the
// correlation model against independent evaluations, the conditional mean
// spectrum's defining properties, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "kestrelshake/error.hpp"
#include "kestrelshake/statistics.hpp"

namespace ks = kestrelshake;

namespace {

// The tests that must hold whatever the rule loop over this list, so a new rule has to be added
// here to be covered.
constexpr std::array<ks::combination_rule, 3> rules{
    ks::combination_rule::mixture, ks::combination_rule::logmean, ks::combination_rule::linear};

// Four distinct models at one scenario and period (PSA in g).
const ks::model_estimates four{{{0.21f, 0.62f}, {0.15f, 0.55f}, {0.33f, 0.71f}, {0.18f, 0.66f}}};

// The median is widened before the logarithm so that the reference is computed in double; a float
// logarithm would miss the tolerances of 1e-15 used below.
double mu(const ks::model_estimate& e) { return std::log(static_cast<double>(e.median)); }
double sd(const ks::model_estimate& e) { return e.sigma; }

// Callers must give weight to at least one model that has a value, since the result is
// dereferenced. The check is an EXPECT because gtest's ASSERT macros need a function that returns
// void. A truncation of 0 means none.
ks::combined_estimate combined(const ks::model_estimates& e, const ks::model_weights& w,
                               ks::combination_rule rule, double truncation = 0.0) {
    const auto c = ks::combine(e, w, {rule, truncation});
    EXPECT_TRUE(c.has_value());
    return *c;
}

TEST(NormalQuantile, MatchesAnIndependentInversion) {
    // Values from Python's statistics.NormalDist().inv_cdf (Wichura's algorithm).
    const std::vector<std::pair<double, double>> cases{
        {0.975, 1.9599639845400536}, {0.84, 0.9944578832097528}, {0.16, -0.9944578832097528},
        {0.02, -2.0537489106318225}, {1e-10, -6.361340902404056}, {0.5, 0.0}};
    // The pair 0.84 and 0.16 checks the symmetry about 0, and 1e-10 reaches far into the lower
    // tail.
    for (const auto& [p, z] : cases) {
        EXPECT_NEAR(ks::normal_quantile(p), z, 1e-13) << p;
        // The way back through the distribution function checks the two functions against each
        // other, with an absolute tolerance on the probability.
        EXPECT_NEAR(ks::normal_cdf(ks::normal_quantile(p)), p, 1e-15) << p;
    }
}

TEST(Combination, WeightOneOnAModelIsThatModelInEveryRule) {
    for (std::size_t k = 0; k < ks::model_count; ++k) {
        ks::model_weights w{};
        w[k] = 1.0;
        const ks::model_estimate& m = four[k];
        for (ks::combination_rule rule : rules) {
            const ks::combined_estimate c = combined(four, w, rule);
            // Names the rule and the model in the failures of this pass, which the assertions
            // below do not do themselves.
            SCOPED_TRACE(std::string(ks::rule_name(rule)) + " " + std::string(ks::model_names[k]));
            // Compared after rounding to float, the precision of the inputs: the double arithmetic
            // may differ in its last bits, but the result must be the model's own number.
            EXPECT_EQ(static_cast<float>(c.median), m.median);
            EXPECT_EQ(static_cast<float>(c.sigma), m.sigma);
            for (double p : {2.5, 16.0, 84.0, 97.5}) {
                // A percentile of one model is exp(ln median + sigma z). For the first model at
                // 84, z is 0.99446 and the level is 0.21 exp(0.6166), about 0.389.
                const double expected = std::exp(mu(m) + sd(m) * ks::normal_quantile(p / 100.0));
                EXPECT_EQ(static_cast<float>(c.distribution.level_at_percentile(p)), static_cast<float>(expected));
            }
            EXPECT_EQ(static_cast<float>(c.distribution.level_at_epsilon(1.5)),
                      static_cast<float>(std::exp(mu(m) + 1.5 * sd(m))));
        }
    }
}

TEST(Combination, FourCopiesOfAModelAreThatModel) {
    const ks::model_estimate m{0.27f, 0.6f};
    const ks::model_estimates copies{{m, m, m, m}};
    for (ks::combination_rule rule : rules) {
        // Unequal weights that sum to 1, so that the result can match the model only if the
        // weighted sums are formed properly.
        const ks::combined_estimate c = combined(copies, {0.1, 0.2, 0.3, 0.4}, rule);
        EXPECT_EQ(static_cast<float>(c.median), m.median);
        EXPECT_EQ(static_cast<float>(c.sigma), m.sigma);
        // Identical medians leave no spread between models; the small tolerance allows for
        // rounding in the weighted mean.
        EXPECT_NEAR(c.sigma_between, 0.0, 1e-15);
        EXPECT_NEAR(c.distribution.level_at_percentile(84.0),
                    std::exp(mu(m) + sd(m) * ks::normal_quantile(0.84)), 1e-12);
    }
}

TEST(Combination, LogmeanAndLinearFollowTheirDefinitions) {
    const ks::model_weights w{0.1, 0.2, 0.3, 0.4};
    // The first two sums serve logmean, which averages ln medians and variances; the last two
    // serve linear, which averages medians and sigmas as they are. With these weights logmean
    // gives a median of about 0.2114 and a sigma of 0.6515, linear gives 0.222 and 0.649.
    double mean = 0.0, var = 0.0, median = 0.0, sigma = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
        mean += w[k] * mu(four[k]);
        var += w[k] * sd(four[k]) * sd(four[k]);
        median += w[k] * static_cast<double>(four[k].median);
        sigma += w[k] * sd(four[k]);
    }
    const ks::combined_estimate logmean = combined(four, w, ks::combination_rule::logmean);
    EXPECT_NEAR(logmean.median, std::exp(mean), 1e-15);
    EXPECT_NEAR(logmean.sigma, std::sqrt(var), 1e-15);
    const ks::combined_estimate linear = combined(four, w, ks::combination_rule::linear);
    EXPECT_NEAR(linear.median, median, 1e-15);
    EXPECT_NEAR(linear.sigma, sigma, 1e-15);
    // The linear rule's distribution is a single lognormal with the averaged median and sigma, so
    // its percentile has a closed form.
    EXPECT_NEAR(linear.distribution.level_at_percentile(84.0),
                median * std::exp(sigma * ks::normal_quantile(0.84)), 1e-14);
    // The mixture's moments: its total variance is the aleatory plus the between-model part.
    const ks::combined_estimate mixture = combined(four, w, ks::combination_rule::mixture);
    double between = 0.0;
    // The weighted variance of the ln medians about their weighted mean, here about 0.0934. With
    // the aleatory 0.4244 the total is 0.5178, a sigma of about 0.720.
    for (std::size_t k = 0; k < 4; ++k) between += w[k] * (mu(four[k]) - mean) * (mu(four[k]) - mean);
    EXPECT_NEAR(mixture.mean_ln, mean, 1e-15);
    EXPECT_NEAR(mixture.sigma_aleatory, std::sqrt(var), 1e-15);
    EXPECT_NEAR(mixture.sigma_between, std::sqrt(between), 1e-15);
    EXPECT_NEAR(mixture.sigma_total, std::sqrt(var + between), 1e-15);
}

TEST(Combination, MixturePercentilesAgreeWithSampling) {
    const ks::model_weights w{0.1, 0.2, 0.3, 0.4};
    const ks::combined_estimate c = combined(four, w, ks::combination_rule::mixture);
    constexpr int draws = 1000000;
    // A fixed seed makes the draws repeat from run to run with the same standard library, so the
    // statistical check below does not fail at random.
    std::mt19937_64 gen(20260101);
    std::discrete_distribution<int> which(w.begin(), w.end());
    std::normal_distribution<double> unit;
    std::vector<double> sample(draws);
    for (double& x : sample) {
        // A draw first picks a model by its weight and then takes a value from that model's normal
        // in ln units. This is the definition of the mixture, and it uses none of the code under
        // test.
        const auto& m = four[static_cast<std::size_t>(which(gen))];
        x = mu(m) + sd(m) * unit(gen);
    }
    for (double p : {2.5, 16.0, 50.0, 84.0, 97.5}) {
        // The sample holds ln values, so the level is brought to the same scale before counting.
        const double x = std::log(c.distribution.level_at_percentile(p));
        const double below = static_cast<double>(std::count_if(sample.begin(), sample.end(),
                                                               [x](double s) { return s <= x; })) / draws;
        const double q = p / 100.0;
        // Four standard errors of a sampled proportion.
        EXPECT_NEAR(below, q, 4.0 * std::sqrt(q * (1.0 - q) / draws)) << p;
        // The solve itself: the mixture's probability at the root, and the exceedance there.
        EXPECT_NEAR(c.distribution.cdf(x), q, 1e-9);
        // exceedance takes a level and cdf takes its logarithm, hence the exp here.
        EXPECT_NEAR(c.distribution.exceedance(std::exp(x)), 1.0 - q, 1e-9);
        // The density is the distribution function's slope.
        const double h = 1e-5;
        // The central difference errs by about h squared, 1e-10, and by rounding of about 1e-16 /
        // 1e-5 = 1e-11, both well under the tolerance.
        EXPECT_NEAR(c.distribution.density(x), (c.distribution.cdf(x + h) - c.distribution.cdf(x - h)) / (2 * h), 1e-8);
    }
    // The 50th percentile is the mixture's median, not exp of its mean.
    EXPECT_NEAR(c.median, c.distribution.level_at_percentile(50.0), 1e-15);
}

// The root of the mixture's distribution function by bisection alone, to the last bits.
double bisected_quantile(const ks::ln_distribution& d, double q) {
    // The bracket is in ln units and must hold the root: the ln medians used lie between -4 and
    // 0.5 with sigmas up to 0.9, far inside 60 either way.
    double lo = -60.0, hi = 60.0;
    // The root stays between lo, where the function is below q, and hi. Two hundred halvings of
    // 120 go past the resolution of a double, so the loop needs no stopping test.
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (d.cdf(mid) < q ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST(Combination, MixtureQuantilesAreSolvedToTheTolerance) {
    // Mixtures far apart and close together, wide and narrow, truncated or not.
    std::mt19937_64 gen(18);
    // The name median stands for a value in ln units here, which is why it may be negative: -4 is
    // a level of about 0.018.
    std::uniform_real_distribution<double> median(-4.0, 0.5), sigma(0.2, 0.9), weight(0.05, 1.0);
    for (int trial = 0; trial < 300; ++trial) {
        // Between one and four components. Truncation below depends on trial % 3, so over twelve
        // trials each component count occurs both with it and without it.
        std::vector<ks::ln_distribution::component> parts(1 + trial % 4);
        double sum = 0.0;
        // The raw weights are drawn and summed first, because the next loop needs the full sum to
        // scale them to 1.
        for (auto& c : parts) sum += c.weight = weight(gen);
        for (auto& c : parts) c = {c.weight / sum, median(gen), sigma(gen)};
        const ks::ln_distribution d(parts, trial % 3 == 0 ? 2.0 : 0.0);
        for (double q : {0.001, 0.02, 0.16, 0.5, 0.84, 0.975, 0.999}) {
            // A difference of 1e-9 in ln units is a relative error of 1e-9 in the level.
            EXPECT_NEAR(d.ln_quantile(q), bisected_quantile(d, q), 1e-9) << trial << " " << q;
        }
    }
}

TEST(Combination, ModelsWithoutAValueAreDroppedAndTheOthersRenormalised) {
    ks::model_estimates aftershock = four;
    // An empty estimate stands for a model that gives no value for the scenario.
    aftershock[1] = {};
    aftershock[2] = {};
    const ks::combined_estimate c = combined(aftershock, ks::equal_weights, ks::combination_rule::logmean);
    // The two equal weights that remain are scaled to 0.5 each. The dropped models hold exactly 0,
    // and the order of the models does not change.
    EXPECT_EQ(c.weights, (ks::model_weights{0.5, 0.0, 0.0, 0.5}));
    EXPECT_EQ(c.dropped, (std::array<bool, 4>{false, true, true, false}));
    EXPECT_NEAR(c.mean_ln, 0.5 * (mu(four[0]) + mu(four[3])), 1e-15);
    // Only dropped models weigh anything: no combination.
    EXPECT_FALSE(ks::combine(aftershock, {0.0, 1.0, 1.0, 0.0}, {}).has_value());
}

TEST(Combination, TruncationCutsTheTailsAndRenormalises) {
    const ks::model_estimate m = four[0];
    const ks::ln_distribution cut = ks::ln_distribution::of_model(m, 2.0);
    // Beyond the cut the probability is exactly 0, not merely small, so no tolerance is used.
    EXPECT_EQ(cut.exceedance(std::exp(mu(m) + 2.01 * sd(m))), 0.0);
    // The cut is the same on both sides, so the median stays where it was.
    EXPECT_NEAR(cut.exceedance(static_cast<double>(m.median)), 0.5, 1e-15);
    // The share of the normal beyond 1 sigma, of what lies within 2.
    const double kept = ks::normal_cdf(2.0) - ks::normal_cdf(-2.0);
    // About 0.1359 of the normal lies between 1 and 2 sigma and 0.9545 within 2, which gives
    // 0.1424 instead of the untruncated 0.1587.
    EXPECT_NEAR(cut.exceedance(std::exp(mu(m) + sd(m))), (ks::normal_cdf(2.0) - ks::normal_cdf(1.0)) / kept,
                1e-15);
    // Without the cut this percentile would lie near 3.09 sigma.
    EXPECT_LT(cut.level_at_percentile(99.9), std::exp(mu(m) + 2.0 * sd(m)));
    const ks::combined_estimate c = combined(four, ks::equal_weights, ks::combination_rule::mixture, 2.0);
    const double x = std::log(c.distribution.level_at_percentile(99.0));
    // Checks that the solver finds the root of the truncated mixture, not of the full one.
    EXPECT_NEAR(c.distribution.cdf(x), 0.99, 1e-9);
}

TEST(Weights, ParsedPlainOrByNameAndRefusedClearly) {
    ks::model_weights w{};
    // An empty text means accepted. The weights are stored as written, without scaling them to a
    // sum of 1.
    EXPECT_EQ(ks::parse_weights("1,2,3,4", w), "");
    EXPECT_EQ(w, (ks::model_weights{1, 2, 3, 4}));
    // Names may come in any order, and a model that is not named gets 0.
    EXPECT_EQ(ks::parse_weights("CY08=3,AS08=1", w), "");
    EXPECT_EQ(w, (ks::model_weights{1, 0, 0, 3}));
    EXPECT_EQ(ks::weights_text({0.5, 0, 0, 0.5}), "AS08=0.5;BA08=0;CB08=0;CY08=0.5");
    const std::vector<std::pair<std::string, std::string>> refused{
        {"1,-1,1,1", "the weight of BA08 must be a finite number, 0 or more"},
        {"1,nan,1,1", "the weight of BA08 must be a finite number, 0 or more"},
        {"0,0,0,0", "the weights must not all be 0"},
        {"XX08=1", "'XX08=1' does not name a model: the models are AS08, BA08, CB08, CY08"},
        {"AS08=1,AS08=2", "the weight of AS08 is given twice"},
        {"1,2,3", "'1,2,3' is not four weights w1,w2,w3,w4 (AS08, BA08, CB08, CY08) or named weights "
                  "such as AS08=0.5,CY08=0.5"},
    };
    for (const auto& [text, message] : refused) {
        // Filled with values that no refused text contains, so that a partial write before the
        // error was found would be seen.
        w = {9, 9, 9, 9};
        EXPECT_EQ(ks::parse_weights(text, w), message) << text;
        EXPECT_EQ(w, (ks::model_weights{9, 9, 9, 9})) << "refused weights must not be set";
    }
    // combine checks the weights itself as well: the negative one is refused although the sum,
    // 0.5, is positive.
    EXPECT_THROW(ks::combine(four, {1, 0, -0.5, 0}, {}), ks::fatal_error);
}

TEST(Weights, ScheduleInterpolatesInLogPeriod) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("ks_weights_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".csv");
    // The columns are not in the models' order and the row for period 0 stands last, so the reader
    // has to go by the heading and the period. The temporary stream closes here, before the file
    // is read.
    std::ofstream(file) << "T,CY08,AS08,BA08,CB08\n0.1,0,1,0,0\n1.0,1,0,1,0\n0,0,0,0,1\n";
    const ks::weight_schedule s = ks::weight_schedule::read_csv(file);
    // The schedule must hold all its rows in memory, since the file is gone before the first
    // lookup.
    std::filesystem::remove(file);
    // This period is 10 to the power -0.5, halfway between 0.1 and 1.0 in the logarithm.
    // Interpolating in the period itself would give the first model about 0.76 instead of 0.5.
    const ks::model_weights mid = s.at(0.31622776f);
    EXPECT_NEAR(mid[0], 0.5, 1e-6);  // AS08 from 1 to 0: the heading's order, not the file's columns
    EXPECT_NEAR(mid[3], 0.5, 1e-6);  // CY08 from 0 to 1
    // Outside the rows the end row is held, not extrapolated, and the row for period 0 takes no
    // part as a neighbour of short periods.
    EXPECT_EQ(s.at(0.01f), (ks::model_weights{1, 0, 0, 0}));  // before the first row: the first
    EXPECT_EQ(s.at(5.0f), (ks::model_weights{0, 1, 0, 1}));   // after the last: the last
    EXPECT_EQ(s.at(0.0f), (ks::model_weights{0, 0, 1, 0}));   // PGA: its own row
    EXPECT_THROW(s.at(-1.0f), ks::fatal_error);                // PGV: none given
}

TEST(Refusals, PercentilesLevelsAndPeriods) {
    // The checks return an empty text for an accepted value. Both ends are excluded because a
    // normal distribution has no finite level at 0 or 100 percent.
    EXPECT_NE(ks::check_percentile(0.0), "");
    EXPECT_NE(ks::check_percentile(100.0), "");
    // Not-a-number fails each ordered comparison, so a test written as p <= 0 or p >= 100 would
    // let it through.
    EXPECT_NE(ks::check_percentile(std::nan("")), "");
    EXPECT_EQ(ks::check_percentile(0.1), "");
    EXPECT_NE(ks::check_level(0.0), "");
    EXPECT_NE(ks::check_level(-0.1), "");
    EXPECT_NE(ks::check_truncation(-1.0), "");
    EXPECT_NE(ks::check_correlation_period(10.5), "");
    EXPECT_NE(ks::check_correlation_period(0.005), "");
    EXPECT_NE(ks::check_correlation_period(-1.0), "");
    EXPECT_EQ(ks::check_correlation_period(0.0), "");
    // As a double, 0.01f is 0.00999999977..., just below 0.01, so a strict comparison with the
    // double limit would refuse a valid period.
    EXPECT_EQ(ks::check_correlation_period(static_cast<double>(0.01f)), "");  // the shortest period as a float
}

TEST(Correlation, OneOnTheDiagonalSymmetricAndInTheUnitInterval) {
    const std::vector<double> periods{0.0, 0.01, 0.02, 0.05, 0.1, 0.109, 0.15, 0.2, 0.5, 1.0, 3.0, 10.0};
    for (double a : periods) {
        // Exactly 1, because the conditional spread at T* rests on 1 - rho squared becoming 0
        // there.
        EXPECT_EQ(ks::epsilon_correlation(a, a), 1.0);
        for (double b : periods) {
            const double r = ks::epsilon_correlation(a, b);
            EXPECT_EQ(r, ks::epsilon_correlation(b, a));
            EXPECT_GT(r, 0.0);
            // 1 itself is allowed off the diagonal too, since periods 0 and 0.01 count as the same
            // one.
            EXPECT_LE(r, 1.0);
        }
    }
    EXPECT_EQ(ks::epsilon_correlation(0.0, 0.5), ks::epsilon_correlation(0.01, 0.5));  // PGA as 0.01 s
    // A period of -1 is PGV, which the correlation model does not cover.
    EXPECT_THROW(ks::epsilon_correlation(-1.0, 1.0), ks::fatal_error);
}

TEST(Correlation, TheModelsValuesAtPeriodPairs) {
    // From an independent evaluation of the model's four terms in Python
    // (double), one pair in each branch: both below 0.109 s, across it below
    // 0.2 s, across it above, both above.
    const std::vector<std::array<double, 3>> pairs{
        {0.05, 0.08, 0.957195313844641},   {0.1, 0.15, 0.8843515529048606},
        {0.05, 0.5, 0.5925040604154739},   {0.2, 1.0, 0.44442506635664636},
        {1.0, 2.0, 0.7490206380670168},    {0.5, 5.0, 0.25352674106407525},
        {0.01, 10.0, 0.05764139146559094}, {0.1, 0.109, 0.9904902290910297}};
    for (const auto& [a, b, rho] : pairs) EXPECT_NEAR(ks::epsilon_correlation(a, b), rho, 1e-14) << a << " " << b;
}

// A spectrum of three periods around T* = 1 s with the models' values.
ks::cms_inputs three_periods(const ks::model_weights& w, ks::cms_condition condition) {
    // T* equals the second period and both use the same four estimates, so index 1 of a result is
    // the conditioning period. Estimates and periods go by the same index, and the covariance has
    // to be asked for.
    ks::cms_inputs in;
    in.Tstar = 1.0f;
    in.at_Tstar = four;
    in.weights = w;
    in.condition = condition;
    in.periods = {0.2f, 1.0f, 3.0f};
    in.estimates = {
        {{{0.5f, 0.6f}, {0.45f, 0.58f}, {0.6f, 0.65f}, {0.48f, 0.63f}}},
        four,
        {{{0.05f, 0.7f}, {0.04f, 0.66f}, {0.07f, 0.74f}, {0.045f, 0.69f}}},
    };
    in.covariance = true;
    return in;
}

TEST(ConditionalMeanSpectrum, MeetsTheTargetAtTstarWithNoSpread) {
    using kind = ks::cms_condition::kind;
    // The same target given in three ways; whichever is used, the spectrum must pass through the
    // level that the result reports.
    for (const ks::cms_condition condition : {ks::cms_condition{kind::epsilon, 1.5},
                                              ks::cms_condition{kind::level, 0.4},
                                              ks::cms_condition{kind::percentile, 84.0}}) {
        const ks::cms_result r = ks::conditional_mean_spectrum(three_periods({0.1, 0.2, 0.3, 0.4}, condition));
        const ks::cms_point& at = r.points[1];
        // At T* the correlation is 1, so a model's mean moves by its whole epsilon and lands on
        // the level, and the factor sqrt(1 - rho squared) removes the spread.
        EXPECT_NEAR(at.combined_mean_ln, std::log(r.level), 1e-12);
        EXPECT_NEAR(at.combined_sigma_ln, 0.0, 1e-12);
        // The models have different medians and sigmas, so each needs its own epsilon to arrive at
        // the common level.
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(at.mean_ln[k], std::log(r.level), 1e-12);
        // The covariance: nothing at T*, the conditional variance on the diagonal, symmetric.
        for (std::size_t i = 0; i < 3; ++i) {
            // The matrix is stored as nine values, three to a row. Index 3 * i + 1 is the column
            // of T*, and 4 * i is 3 * i + i, the diagonal.
            EXPECT_NEAR(r.covariance[3 * i + 1], 0.0, 1e-15);
            EXPECT_NEAR(r.covariance[4 * i], r.points[i].combined_sigma_ln * r.points[i].combined_sigma_ln, 1e-12);
            for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(r.covariance[3 * i + j], r.covariance[3 * j + i]);
        }
    }
}

TEST(ConditionalMeanSpectrum, ConditionsOnTheCombinationsLevel) {
    using kind = ks::cms_condition::kind;
    const ks::model_weights w{0.1, 0.2, 0.3, 0.4};
    const ks::cms_result by_percentile = ks::conditional_mean_spectrum(three_periods(w, {kind::percentile, 84.0}));
    // An epsilon for the combination is read as the percentile that a normal gives it, so the
    // quantile of 0.84 must lead to the same level as percentile 84.
    const ks::cms_result by_epsilon =
        ks::conditional_mean_spectrum(three_periods(w, {kind::epsilon, ks::normal_quantile(0.84)}));
    const ks::combined_estimate mixture = combined(four, w, ks::combination_rule::mixture);
    EXPECT_NEAR(by_percentile.level, mixture.distribution.level_at_percentile(84.0), 1e-12);
    EXPECT_NEAR(by_epsilon.level, by_percentile.level, 1e-9);
    // A model that makes the level likelier gains weight: posterior ~ w f(level).
    double sum = 0.0;
    std::array<double, 4> f{};
    for (std::size_t k = 0; k < 4; ++k) {
        // Each model's own epsilon is the distance of the common level from its ln median, in its
        // own sigmas.
        const double eps = (std::log(by_percentile.level) - mu(four[k])) / sd(four[k]);
        // Adds the unscaled posterior to the sum while storing it. The constant factor of the
        // normal density is left out because it cancels in the division below.
        sum += f[k] = w[k] * std::exp(-0.5 * eps * eps) / sd(four[k]);
    }
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(by_percentile.posterior[k], f[k] / sum, 1e-14);
}

TEST(ConditionalMeanSpectrum, OneModelOfWeightOneIsTheSingleModelSpectrum) {
    const ks::cms_inputs in = three_periods({0.0, 0.0, 1.0, 0.0}, {ks::cms_condition::kind::epsilon, 2.0});
    const ks::cms_result r = ks::conditional_mean_spectrum(in);
    // With all the weight on the third model its epsilon is the one asked for; the level is 0.33
    // exp(1.42), about 1.365.
    EXPECT_NEAR(r.epsilon[2], 2.0, 1e-13);
    EXPECT_EQ(r.posterior, (ks::model_weights{0.0, 0.0, 1.0, 0.0}));
    for (std::size_t i = 0; i < 3; ++i) {
        const ks::model_estimate& m = in.estimates[i][2];
        const double rho = ks::epsilon_correlation(in.periods[i], 1.0);
        // At 0.2 s the correlation with 1 s is 0.4444, so the mean is ln 0.6 + 0.4444 * 2 * 0.65,
        // about 0.067, and the spread is 0.65 sqrt(1 - 0.1975), about 0.582.
        EXPECT_NEAR(r.points[i].combined_mean_ln, mu(m) + rho * 2.0 * sd(m), 1e-12);
        EXPECT_NEAR(r.points[i].combined_sigma_ln, sd(m) * std::sqrt(1.0 - rho * rho), 1e-12);
        for (std::size_t j = 0; j < 3; ++j) {
            const double rho_j = ks::epsilon_correlation(in.periods[j], 1.0);
            // With one model there is no spread between models to add, so the combined covariance
            // is that model's own.
            EXPECT_NEAR(r.covariance[3 * i + j],
                        r.model_covariance[2][3 * i + j], 1e-15);
            // The covariance left after conditioning is sigma_i sigma_j (rho_ij - rho_i rho_j). If
            // j is T*, rho_j is 1 and rho_ij equals rho_i, which gives 0.
            EXPECT_NEAR(r.covariance[3 * i + j],
                        sd(m) * sd(in.estimates[j][2]) *
                            (ks::epsilon_correlation(in.periods[i], in.periods[j]) - rho * rho_j),
                        1e-12);
        }
    }
}

TEST(ConditionalMeanSpectrum, RefusesWhatItCannotCondition) {
    using kind = ks::cms_condition::kind;
    // A level of 0 has no logarithm to condition on. The inputs are changed step by step below so
    // that each call has a single reason to be refused.
    ks::cms_inputs in = three_periods(ks::equal_weights, {kind::level, 0.0});
    EXPECT_THROW(ks::conditional_mean_spectrum(in), ks::fatal_error);
    in.condition = {kind::percentile, 100.0};
    EXPECT_THROW(ks::conditional_mean_spectrum(in), ks::fatal_error);
    // A valid condition is put back first, so the refusal that follows can come from T* alone,
    // which lies beyond the longest period of 10 s.
    in.condition = {kind::epsilon, 1.0};
    in.Tstar = 12.0f;
    EXPECT_THROW(ks::conditional_mean_spectrum(in), ks::fatal_error);
    // T* is restored for the same reason; what remains is a spectrum period of -1, PGV, which has
    // no correlation with T*.
    in.Tstar = 1.0f;
    in.periods[0] = -1.0f;
    EXPECT_THROW(ks::conditional_mean_spectrum(in), ks::fatal_error);
}

}  // namespace
