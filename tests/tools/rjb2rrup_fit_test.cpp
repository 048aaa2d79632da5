// The Rjb-to-Rrup conversion fit: its random numbers, elementary functions,
// rupture geometry and site placement, the least-squares solver, and the
// coefficient files it writes, including the six that the program ships.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_fit.hpp"
#include "exact_math.hpp"
#include "kestrelshake/published_routines.hpp"
#include "kestrelshake/scenario.hpp"
#include "least_squares.hpp"
#include "polynomial.hpp"
#include "prng.hpp"
#include "rupture.hpp"
#include "site_means.hpp"
#include "text/fixed_text.hpp"
#include "text/numbers.hpp"
#include "text/units.hpp"

namespace cf = kestrelshake::conversion_fit;

namespace {

const std::string shipped_dir = std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup";

// A fresh empty directory under the system's temporary directory.
std::filesystem::path scratch_dir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kestrelshake_rjb2rrup_fit_" + name + "_" +
                                       std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run_tool(const std::string& arguments) {
    const std::string command = std::string("\"") + RJB2RRUP_FIT_EXE + "\" " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A conversion file read the way the program reads it: heading line skipped,
// then four free-format rows of five values.
struct read_file {
    std::string heading;
    cf::float_table coeff{};
    bool complete = false;
};

read_file read_conversion_file(const std::string& path) {
    read_file f;
    int lun = 0;
    kestrelshake::get_lun(lun);
    kestrelshake::open_unit_read(lun, path);
    kestrelshake::read_line(lun, f.heading);
    f.complete = true;
    for (auto& row : f.coeff) f.complete = f.complete && kestrelshake::read_values(lun, row.data(), 5);
    kestrelshake::close_unit(lun);
    return f;
}

// Rrup - Rjb of a file as the program gives it, on the grid of magnitudes
// 4.5 to 8.5 in steps of 0.125 (those at which the program reads the file)
// and Rjb 0 to 100 km in steps of 1 km: one row per magnitude.
struct grid_profile {
    std::vector<float> magnitudes;
    std::vector<std::vector<float>> excess;
};

grid_profile program_profile(const std::string& dir, const cf::conversion_file& file) {
    std::string path = kestrelshake::blank_text(kestrelshake::len_path);
    kestrelshake::set_text(path, dir + "/");
    grid_profile g;
    for (int k = 0; k <= 32; ++k) {
        const float m = 4.5f + 0.125f * static_cast<float>(k);
        if ((m > 6.75f) != file.upper_range) continue;
        g.magnitudes.push_back(m);
        std::vector<float> row;
        for (int n = 0; n <= 100; ++n) {
            const float rjb = static_cast<float>(n);
            std::string fault_type = kestrelshake::blank_text(10);
            kestrelshake::set_text(fault_type, file.class_text);
            float rrup = 0.0f;
            kestrelshake::rjb2rrup(fault_type, m, rjb, rrup, path);
            row.push_back(rrup - rjb);
        }
        g.excess.push_back(row);
    }
    return g;
}

// The physical bounds on the grid: Rrup never below Rjb, Rrup - Rjb never
// higher at a larger Rjb by more than 0.3 km, and at Rjb = 0 within 1 km of
// the simulated mean; and the RMS within M 5 to 7.5 against the means at
// whole-km Rjb.
struct grid_figures {
    double least_excess = 1e30;
    double largest_rise = 0.0;
    double worst_at_rjb0 = 0.0;
    double core_rms = 0.0;
};

grid_figures grid_figures_of(const grid_profile& g, const std::vector<cf::site_mean>& means) {
    grid_figures f;
    double sum2 = 0.0;
    int count = 0;
    for (std::size_t k = 0; k < g.magnitudes.size(); ++k) {
        const std::vector<float>& row = g.excess[k];
        float lowest = row[0];
        for (const float e : row) {
            f.least_excess = std::min(f.least_excess, static_cast<double>(e));
            f.largest_rise = std::max(f.largest_rise, static_cast<double>(e - lowest));
            lowest = std::min(lowest, e);
        }
        for (const cf::site_mean& s : means) {
            if (static_cast<float>(s.magnitude) != g.magnitudes[k] || s.rjb != std::floor(s.rjb)) continue;
            const double d = static_cast<double>(row[static_cast<std::size_t>(s.rjb)]) - s.excess;
            if (s.rjb == 0.0) f.worst_at_rjb0 = std::max(f.worst_at_rjb0, std::abs(d));
            if (s.magnitude >= 5.0 && s.magnitude <= 7.5) {
                sum2 += d * d;
                ++count;
            }
        }
    }
    f.core_rms = count == 0 ? 0.0 : std::sqrt(sum2 / count);
    return f;
}

void expect_physical(const grid_figures& f, const std::string& what) {
    EXPECT_GE(f.least_excess, 0.0) << what;
    EXPECT_LE(f.largest_rise, 0.3) << what;
    EXPECT_LE(f.worst_at_rjb0, 1.0) << what;
}

}  // namespace

// Reference outputs computed independently (Python, 64-bit integer arithmetic).
TEST(Rjb2rrupFitRandom, GeneratorsGiveReferenceSequences) {
    std::uint64_t state = 0;
    EXPECT_EQ(cf::splitmix64(state), 0xe220a8397b1dcdafULL);
    EXPECT_EQ(cf::splitmix64(state), 0x6e789e6aa1b965f4ULL);
    EXPECT_EQ(cf::splitmix64(state), 0x06c45d188009454fULL);
    cf::xoshiro256ss rng(20080909);
    EXPECT_EQ(rng.next(), 0xd3fd59b73aeece4dULL);
    EXPECT_EQ(rng.next(), 0x70cdff75831e1bddULL);
    EXPECT_EQ(rng.next(), 0x2068118aba2120f2ULL);
    cf::xoshiro256ss uniform(20080909);
    EXPECT_DOUBLE_EQ(uniform.uniform(), static_cast<double>(0xd3fd59b73aeece4dULL >> 11) / 9007199254740992.0);
}

TEST(Rjb2rrupFitMath, QuarterTurnFunctionsAndPowersOfTen) {
    struct trig_case {
        double x;
        double sin;
        double cos;
    };
    const trig_case trig[] = {
        {0.0, 0.0, 1.0},
        {cf::pi / 6.0, 0.5, 0.8660254037844386},
        {cf::pi / 4.0, 0.7071067811865476, 0.7071067811865476},
        {cf::pi / 2.0, 1.0, 6.123233995736766e-17},
    };
    for (const trig_case& c : trig) {
        EXPECT_NEAR(cf::quarter_sin(c.x), c.sin, 4.5e-16) << c.x;
        EXPECT_NEAR(cf::quarter_cos(c.x), c.cos, 4.5e-16) << c.x;
    }
    // Widths of a strike-slip M 7 and a reverse M 5 rupture, and exact powers.
    EXPECT_NEAR(cf::pow10(-0.76 + 0.27 * 7.0), 13.48962882591654, 1e-14);
    EXPECT_NEAR(cf::pow10(-1.61 + 0.41 * 5.0), 2.7542287033381645, 2e-15);
    EXPECT_NEAR(cf::pow10(-0.56), 0.27542287033381663, 2e-16);
    EXPECT_EQ(cf::pow10(2.0), 100.0);
    EXPECT_EQ(cf::pow10(-3.0), 1e-3);
}

TEST(Rjb2rrupFitRupture, PlacementClipsAtSurfaceAndLayerBase) {
    struct placement_case {
        double width;
        double dip;
        double zhyp;
        double ztor;
        double kept_width;
    };
    const placement_case cases[] = {
        {8.0, 90.0, 10.0, 5.2, 8.0},    // hypocentre 0.6 of 8 km below the top
        {10.0, 30.0, 8.0, 5.0, 10.0},   // dipping: 0.6 of the width times sin(dip)
        {30.0, 40.0, 4.0, 0.0, 30.0},   // would break out above the surface: top at 0, width kept
        {20.0, 90.0, 18.0, 6.0, 14.0},  // would pass 20 km: narrowed to end there
    };
    for (const placement_case& c : cases) {
        const cf::rupture r = cf::place_rupture(6.0, 10.0, c.width, c.dip, c.zhyp);
        EXPECT_NEAR(r.ztor, c.ztor, 1e-12) << c.width << " " << c.dip;
        EXPECT_NEAR(r.width, c.kept_width, 1e-12) << c.width << " " << c.dip;
    }
}

TEST(Rjb2rrupFitRupture, DistancesToVerticalAndDippingRectangles) {
    struct distance_case {
        double dip;
        double x;
        double y;
        double rjb;
        double rrup;
    };
    // Vertical: length 20, top 5.2 km. Dip 30: length 20, width 10, top 5 km,
    // surface projection 0 <= y <= 8.660; hand-computed in double precision.
    const distance_case cases[] = {
        {90.0, 10.0, 3.0, 3.0, 6.003332407921454},          // beside the trace
        {90.0, -4.0, 0.0, 4.0, 6.560487786742691},          // beyond the end
        {30.0, 10.0, 4.0, 0.0, 6.330127018922194},          // over the plane: perpendicular distance
        {30.0, 10.0, -3.0, 3.0, 5.830951894845301},         // footwall: to the top edge
        {30.0, 10.0, 30.0, 21.33974596215561, 23.566602592001605},  // hanging wall: to the bottom edge
        {30.0, -3.0, -4.0, 5.0, 7.0710678118654755},        // off a corner of the top edge
    };
    for (const distance_case& c : cases) {
        const cf::rupture r = c.dip == 90.0 ? cf::place_rupture(6.0, 20.0, 8.0, 90.0, 10.0)
                                            : cf::place_rupture(6.0, 20.0, 10.0, 30.0, 8.0);
        EXPECT_NEAR(cf::distance_jb(r, c.x, c.y), c.rjb, 1e-12) << c.dip << " " << c.x << " " << c.y;
        EXPECT_NEAR(cf::distance_rup(r, c.x, c.y), c.rrup, 1e-12) << c.dip << " " << c.x << " " << c.y;
    }
}

TEST(Rjb2rrupFitSites, SitesLieAtTheirDistanceOrOverTheProjection) {
    const cf::rupture r = cf::place_rupture(6.5, 30.0, 15.0, 40.0, 9.0);
    for (const double d : {0.3, 2.0, 57.5, 100.0}) {
        for (int n = 0; n < 64; ++n) {
            double x = 0.0;
            double y = 0.0;
            cf::site_at_distance(r, d, n / 64.0, x, y);
            EXPECT_NEAR(cf::distance_jb(r, x, y), d, 1e-9) << d << " " << n;
        }
    }
    // The far corner of the projection (30 km by 15 cos 40 km) and its middle.
    double x = 0.0;
    double y = 0.0;
    cf::site_over_projection(r, 0.999999, 0.999999, x, y);
    EXPECT_NEAR(x, 30.0, 1e-4);
    EXPECT_NEAR(y, 15.0 * 0.766044443118978, 1e-4);
    EXPECT_EQ(cf::distance_jb(r, x, y), 0.0);
    cf::site_over_projection(r, 0.5, 0.5, x, y);
    EXPECT_NEAR(x, 15.0, 1e-12);
    EXPECT_NEAR(y, 7.5 * 0.766044443118978, 1e-12);
}

// The means come at every magnitude of the grid and every site distance, in
// order, and behave as distances to a buried plane must: never below Rjb,
// largest over the rupture, small far away.
TEST(Rjb2rrupFitSites, MeansAtExactDistancesForEachMagnitude) {
    const std::vector<double>& d = cf::site_distances();
    ASSERT_EQ(d.front(), 0.0);
    EXPECT_EQ(d[1], 0.5);
    EXPECT_EQ(d.back(), 100.0);
    EXPECT_NE(std::find(d.begin(), d.end(), 3.0), d.end());
    EXPECT_NE(std::find(d.begin(), d.end(), 4.0), d.end());
    EXPECT_EQ(std::find(d.begin(), d.end(), 3.5), d.end());
    const std::vector<double> m = cf::grid_magnitudes(6.75, 8.5);
    ASSERT_EQ(m.size(), 15u);
    EXPECT_EQ(m.back(), 8.5);
    const auto means = cf::simulate({cf::fault_class::strike_slip, 6.75, 8.5, 3, 200, 1});
    ASSERT_EQ(means.size(), m.size() * d.size());
    for (std::size_t k = 0; k < means.size(); ++k) {
        EXPECT_EQ(means[k].magnitude, m[k / d.size()]) << k;
        EXPECT_EQ(means[k].rjb, d[k % d.size()]) << k;
        EXPECT_GE(means[k].excess, 0.0) << k;
    }
    // Strike-slip M 6.75: a top edge some 2 to 4 km down gives a few km over
    // the rupture; at 100 km that depth adds only tenths of a kilometre.
    EXPECT_GT(means.front().excess, 1.5);
    EXPECT_LT(means[d.size() - 1].excess, 0.6);
}

TEST(Rjb2rrupFitLeastSquares, SolvesOverdeterminedAndRecoversPolynomial) {
    // Line through (0, 0), (1, 1), (2, 1): intercept 1/6, slope 1/2.
    const std::vector<double> x = cf::least_squares({1, 0, 1, 1, 1, 2}, {0, 1, 1}, 3, 2);
    EXPECT_NEAR(x[0], 1.0 / 6.0, 1e-14);
    EXPECT_NEAR(x[1], 0.5, 1e-14);

    // Exact data of a polynomial in raw powers over the upper magnitude range.
    cf::coefficient_table truth{};
    truth[0] = {30.0, -6.0, 0.3, 0.0, 0.0};
    truth[1] = {-0.2, 0.01, 0.0, 0.0, 0.0};
    truth[2] = {0.002, 0.0, 0.0, 0.0, 0.0};
    std::vector<cf::site_mean> means;
    for (int k = 0; k < 6; ++k) {
        for (int n = 0; n < 50; ++n) {
            const double m = 6.8 + 0.125 * k;
            const double r = 1.0 + 2.0 * n;
            means.push_back({r, m, truth[0][0] + truth[0][1] * m + truth[0][2] * m * m +
                                       (truth[1][0] + truth[1][1] * m) * r + truth[2][0] * r * r});
        }
    }
    cf::coefficient_table c{};
    ASSERT_TRUE(cf::fit_powers(means, {2, 1, 0, -1}, 3.0, {}, c));
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 5; ++j) EXPECT_NEAR(c[i][j], truth[i][j], 1e-9 * (1.0 + std::abs(truth[i][j])));
    }
}

TEST(Rjb2rrupFitLeastSquares, InequalitiesHoldTheSolution) {
    // The line through (0, 0), (1, 1), (2, 1) with its intercept held at 0.5
    // or more: the least squares in the slope alone, 0.3.
    std::vector<double> x;
    ASSERT_TRUE(cf::least_squares_with_bounds({1, 0, 1, 1, 1, 2}, {0, 1, 1}, 3, 2, {1, 0}, {0.5}, x));
    EXPECT_NEAR(x[0], 0.5, 1e-12);
    EXPECT_NEAR(x[1], 0.3, 1e-12);
    // A condition the free solution meets already changes nothing.
    ASSERT_TRUE(cf::least_squares_with_bounds({1, 0, 1, 1, 1, 2}, {0, 1, 1}, 3, 2, {0, 1}, {0.0}, x));
    EXPECT_NEAR(x[0], 1.0 / 6.0, 1e-12);
    EXPECT_NEAR(x[1], 0.5, 1e-12);
    // x >= 1 and x <= 0 together: no solution.
    EXPECT_FALSE(cf::least_squares_with_bounds({1}, {0.5}, 1, 1, {1, -1}, {1.0, 0.0}, x));
    // Non-negative least squares: the negative part of the target is not reached.
    const std::vector<double> u = cf::non_negative_least_squares({1, 0, 0, 1}, {2, -1}, 2, 2);
    EXPECT_NEAR(u[0], 2.0, 1e-12);
    EXPECT_EQ(u[1], 0.0);
}

// The fit holds the bounds where the plain least squares breaks them: a
// near-field peak that a cubic in Rjb follows only with a dip below zero
// far away.
TEST(Rjb2rrupFitLeastSquares, BoundedFitKeepsRruptAboveRjb) {
    std::vector<cf::site_mean> means;
    for (const double m : cf::grid_magnitudes(4.5, 6.75)) {
        for (const double r : cf::site_distances()) means.push_back({r, m, 64.0 / (r + 8.0)});
    }
    const cf::conversion_file& file = cf::conversion_files()[0];
    cf::coefficient_table plain{};
    ASSERT_TRUE(cf::fit_powers(means, {1, 1, 1, 1}, 3.0, {}, plain));
    EXPECT_FALSE(cf::holds_bounds(cf::assess(cf::as_read(plain), false, means, cf::fine_check_grid)));
    cf::chosen_fit fit{};
    ASSERT_TRUE(cf::bounded_fit(means, file, {1, 1, 1, 1}, 3.0, fit));
    EXPECT_TRUE(cf::holds_bounds(fit.quality));
    EXPECT_GE(fit.quality.least_excess, 0.0);
    EXPECT_LE(fit.quality.largest_rise, 0.3);
    EXPECT_LE(fit.quality.bands[0].worst, 1.0);
}

TEST(Rjb2rrupFitTool, RejectsBadCommandLines) {
    EXPECT_EQ(run_tool(""), 2);
    EXPECT_EQ(run_tool("a b"), 2);
    EXPECT_EQ(run_tool("a --ruptures"), 2);
    EXPECT_EQ(run_tool("a --ruptures 0"), 2);
    EXPECT_EQ(run_tool("a --colour blue"), 2);
    EXPECT_EQ(run_tool("/nonexistent/dir --ruptures 300"), 1);
}

// A quick run: its files parse, name their origin, and keep the physical
// bounds on the grid against the means of the same simulation.
TEST(Rjb2rrupFitTool, QuickRunHoldsTheBoundsOnItsOwnMeans) {
    const std::filesystem::path dir = scratch_dir("quick");
    ASSERT_EQ(run_tool(dir.string() + " --seed 7 --ruptures 1500"), 0);
    int stream = 0;
    for (const cf::conversion_file& file : cf::conversion_files()) {
        const read_file f = read_conversion_file((dir / file.name).string());
        ASSERT_TRUE(f.complete) << file.name;
        EXPECT_NE(f.heading.find(std::string("class ") + file.class_text + ","), std::string::npos) << f.heading;
        EXPECT_NE(f.heading.find("1500 simulated ruptures per magnitude"), std::string::npos) << f.heading;
        EXPECT_NE(f.heading.find("seed 7, stream " + std::to_string(stream)), std::string::npos) << f.heading;
        const auto means = cf::simulate(cf::setup_for(file, 7, stream, 1500, cf::default_sites_per_distance));
        expect_physical(grid_figures_of(program_profile(dir.string(), file), means), file.name);
        ++stream;
    }
    std::filesystem::remove_all(dir);
}

// The shipped files on the grid of M 4.5 to 8.5 by 0.125 and Rjb 0 to 100 km
// by 1 km, as the program evaluates them, against a fresh simulation with
// another seed: the physical bounds hold, above and below the magnitudes in
// the files' names too, and the RMS within M 5 to 7.5 is that stated for them.
TEST(Rjb2rrupFitShipped, FilesHoldTheBoundsOnAnIndependentSimulation) {
    // RMS within M 5 to 7.5 (km) of each file as stated, with room for the
    // scatter of the smaller simulation.
    const double stated_rms[6] = {0.385, 0.152, 0.355, 0.144, 0.459, 0.134};
    int stream = 0;
    for (const cf::conversion_file& file : cf::conversion_files()) {
        const read_file f = read_conversion_file(shipped_dir + "/" + file.name);
        ASSERT_TRUE(f.complete) << file.name;
        EXPECT_NE(f.heading.find(std::string("class ") + file.class_text + ", M " + file.m_lo_text + " to " +
                                 file.m_hi_text),
                  std::string::npos)
            << f.heading;
        const auto means = cf::simulate(cf::setup_for(file, cf::default_seed + 1000, stream, 3000,
                                                      cf::default_sites_per_distance));
        const grid_figures g = grid_figures_of(program_profile(shipped_dir, file), means);
        expect_physical(g, file.name);
        EXPECT_LE(g.core_rms, stated_rms[stream] + 0.02) << file.name;
        ++stream;
    }
}

TEST(Rjb2rrupFitShipped, ToolRegeneratesShippedFilesByteForByte) {
    const std::filesystem::path dir = scratch_dir("regenerate");
    ASSERT_EQ(run_tool(dir.string()), 0);
    for (const cf::conversion_file& file : cf::conversion_files()) {
        const std::string shipped = file_bytes(shipped_dir + "/" + file.name);
        ASSERT_FALSE(shipped.empty()) << file.name;
        EXPECT_EQ(file_bytes(dir / file.name), shipped) << file.name;
    }
    std::filesystem::remove_all(dir);
}

// The tool judges its fits by its own single-precision evaluation; the program's
// conversion must give the very same Rrup from the shipped files.
TEST(Rjb2rrupFitShipped, ProgramConversionMatchesToolEvaluationExactly) {
    std::string path = kestrelshake::blank_text(kestrelshake::len_path);
    kestrelshake::set_text(path, shipped_dir + "/");
    for (const cf::conversion_file& file : cf::conversion_files()) {
        const read_file f = read_conversion_file(shipped_dir + "/" + file.name);
        ASSERT_TRUE(f.complete) << file.name;
        for (int k = 0; k <= 6; ++k) {
            const float m = static_cast<float>(file.m_fit_lo + (file.m_fit_hi - file.m_fit_lo) * k / 6.0);
            // M 6.75 itself is read from the lower range's file.
            if ((m > 6.75f) != file.upper_range) continue;
            for (const float rjb : {0.0f, 0.7f, 3.0f, 12.5f, 40.0f, 99.9f, 100.0f}) {
                std::string fault_type = kestrelshake::blank_text(10);
                kestrelshake::set_text(fault_type, file.class_text);
                float rrup = 0.0f;
                kestrelshake::rjb2rrup(fault_type, m, rjb, rrup, path);
                EXPECT_EQ(rrup, rjb + cf::evaluate_excess(f.coeff, m, rjb))
                    << file.name << " M " << m << " Rjb " << rjb;
            }
        }
    }
}
