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
#include "kestrelshake/scenario.hpp"
#include "text/text.hpp"
#include "least_squares.hpp"
#include "prng.hpp"
#include "rupture.hpp"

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

// Accuracy of a file against binned means, worked out here: the differences
// at the bins, and the least Rrup - Rjb on a 0.5 km x 0.01 M grid.
struct accuracy {
    double rms = 0.0;
    double worst = 0.0;
    double min_excess = 1e30;
};

accuracy accuracy_of(const cf::float_table& c, const std::vector<cf::binned_mean>& means, double m_lo,
                     double m_hi) {
    accuracy a;
    double sum2 = 0.0;
    for (const cf::binned_mean& bin : means) {
        const double d = static_cast<double>(cf::evaluate_excess(c, static_cast<float>(bin.magnitude),
                                                                 static_cast<float>(bin.rjb))) -
                         bin.excess;
        sum2 += d * d;
        a.worst = std::max(a.worst, std::abs(d));
    }
    a.rms = std::sqrt(sum2 / static_cast<double>(means.size()));
    const int nm = static_cast<int>(std::lround((m_hi - m_lo) / 0.01));
    for (int k = 0; k <= nm; ++k) {
        const float m = static_cast<float>(m_lo + 0.01 * k);
        for (int n = 0; n <= 200; ++n) {
            const float rjb = 0.5f * static_cast<float>(n);
            a.min_excess = std::min(a.min_excess, static_cast<double>(cf::evaluate_excess(c, m, rjb)));
        }
    }
    return a;
}

void expect_within_bounds(const accuracy& a, const std::string& what) {
    EXPECT_LE(a.rms, 0.5) << what;
    EXPECT_LE(a.worst, 1.5) << what;
    EXPECT_GE(a.min_excess, -0.5) << what;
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

TEST(Rjb2rrupFitSites, SitesLieAtTheirDistanceAndInTheirBin) {
    const cf::rupture r = cf::place_rupture(6.5, 30.0, 15.0, 40.0, 9.0);
    for (const double d : {0.3, 2.0, 57.5, 100.0}) {
        for (int n = 0; n < 64; ++n) {
            double x = 0.0;
            double y = 0.0;
            cf::site_at_distance(r, d, n / 64.0, x, y);
            EXPECT_NEAR(cf::distance_jb(r, x, y), d, 1e-9) << d << " " << n;
        }
    }
    // Bin 0 mixes sites over the projection (Rjb = 0) with sites just outside.
    cf::xoshiro256ss rng(1);
    int inside = 0;
    for (int k = 0; k < cf::rjb_bins; ++k) {
        for (int n = 0; n < 200; ++n) {
            double x = 0.0;
            double y = 0.0;
            cf::site_in_bin(r, k, rng, x, y);
            const double rjb = cf::distance_jb(r, x, y);
            EXPECT_GE(rjb, 2.0 * k - 1e-9) << k;
            EXPECT_LE(rjb, 2.0 * k + 2.0 + 1e-9) << k;
            if (rjb == 0.0) ++inside;
        }
    }
    EXPECT_GT(inside, 0);
    // Bin 0 is the projection, 30 x 11.49 km = 344.7 km^2, and the ring of
    // perimeter 82.98 km x 2 km plus a circle of radius 2 km round it,
    // 178.5 km^2: a share of 0.659 of its sites over the projection.
    int inside_bin0 = 0;
    for (int n = 0; n < 4000; ++n) {
        double x = 0.0;
        double y = 0.0;
        cf::site_in_bin(r, 0, rng, x, y);
        if (cf::distance_jb(r, x, y) == 0.0) ++inside_bin0;
    }
    EXPECT_NEAR(inside_bin0 / 4000.0, 0.659, 0.03);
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
    std::vector<cf::binned_mean> means;
    for (int k = 0; k < 6; ++k) {
        for (int n = 0; n < 50; ++n) {
            const double m = 6.8 + 0.125 * k;
            const double r = 1.0 + 2.0 * n;
            means.push_back({r, m, truth[0][0] + truth[0][1] * m + truth[0][2] * m * m +
                                       (truth[1][0] + truth[1][1] * m) * r + truth[2][0] * r * r, 1});
        }
    }
    const cf::coefficient_table c = cf::fit_powers(means, {2, 1, 0, -1});
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 5; ++j) EXPECT_NEAR(c[i][j], truth[i][j], 1e-9 * (1.0 + std::abs(truth[i][j])));
    }
}

TEST(Rjb2rrupFitTool, RejectsBadCommandLines) {
    EXPECT_EQ(run_tool(""), 2);
    EXPECT_EQ(run_tool("a b"), 2);
    EXPECT_EQ(run_tool("a --ruptures"), 2);
    EXPECT_EQ(run_tool("a --ruptures 0"), 2);
    EXPECT_EQ(run_tool("a --colour blue"), 2);
    EXPECT_EQ(run_tool("/nonexistent/dir --ruptures 300"), 1);
}

// A quick run: its files parse, name their origin, and meet the accuracy
// bounds against the binned means of the same simulation.
TEST(Rjb2rrupFitTool, QuickRunMeetsBoundsOnItsOwnMeans) {
    const std::filesystem::path dir = scratch_dir("quick");
    ASSERT_EQ(run_tool(dir.string() + " --seed 7 --ruptures 4000"), 0);
    int stream = 0;
    for (const cf::conversion_file& file : cf::conversion_files()) {
        const read_file f = read_conversion_file((dir / file.name).string());
        ASSERT_TRUE(f.complete) << file.name;
        EXPECT_NE(f.heading.find(std::string("class ") + file.class_text + ","), std::string::npos) << f.heading;
        EXPECT_NE(f.heading.find("of 4000 simulated ruptures"), std::string::npos) << f.heading;
        EXPECT_NE(f.heading.find("seed 7, stream " + std::to_string(stream)), std::string::npos) << f.heading;
        const auto means = cf::simulate(cf::setup_for(file, 7, stream, 4000, cf::default_sites_per_bin));
        expect_within_bounds(accuracy_of(f.coeff, means, file.m_lo, file.m_hi), file.name);
        ++stream;
    }
    std::filesystem::remove_all(dir);
}

// The shipped files against a fresh simulation of the same size with another
// seed, so the fit is judged on means it was not made from.
TEST(Rjb2rrupFitShipped, FilesParseAndMeetBoundsOnAnIndependentSimulation) {
    int stream = 0;
    for (const cf::conversion_file& file : cf::conversion_files()) {
        const read_file f = read_conversion_file(shipped_dir + "/" + file.name);
        ASSERT_TRUE(f.complete) << file.name;
        EXPECT_NE(f.heading.find(std::string("class ") + file.class_text + ", M " + file.m_lo_text + " to " +
                                 file.m_hi_text),
                  std::string::npos)
            << f.heading;
        const auto means = cf::simulate(cf::setup_for(file, cf::default_seed + 1000, stream,
                                                      cf::default_ruptures, cf::default_sites_per_bin));
        const accuracy a = accuracy_of(f.coeff, means, file.m_lo, file.m_hi);
        expect_within_bounds(a, file.name);
        // Sites over small deep ruptures lie some 5 to 8 km from them.
        EXPECT_GT(cf::evaluate_excess(f.coeff, 5.5f, 0.0f), 4.0f) << file.name;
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
            const float m = static_cast<float>(file.m_lo + (file.m_hi - file.m_lo) * k / 6.0);
            // M 6.75 itself is read from the lower range's file.
            if ((m <= 6.75f) != (file.m_hi <= 6.75)) continue;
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
