// The derivation: what a record leaves unspecified, the site's side and
// azimuth, the rupture distance used, sediment depths and the models' flags.
// The conversion files are the fixtures of tests/data/scenario/rjb2rrup, whose
// lower-range files give Rrup - Rjb = 1 (general), 3 (dip-slip), 5 (strike-slip).
// Expected values are evaluated independently in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kestrelshake/missing.hpp"
#include "kestrelshake/scenario.hpp"
#include "support/test_support.hpp"
#include "text/console.hpp"

namespace ks = kestrelshake;

namespace {

// A negative input counts as not given, while 0 is a real value that must be kept; several source
// and sediment cases depend on that difference.
constexpr float unspecified = -1.0f;
// Expected in the flags of the models that give no value when the mechanism is unspecified. It is
// compared with EXPECT_EQ, so it has to be an ordinary number that equals itself.
constexpr float ynull = ks::missing_mark;

// Starting point of each case: a strike-slip event at M 6 with a hanging-wall site at Rjb 10.
// Az_in = 999 means no azimuth, so the side comes from Fhw_in. Tests overwrite the fields they
// examine, so changing a default here shifts the expected values of cases that leave that field
// alone.
struct record {
    float M = 6.0f, Fhw_in = 1.0f, Az_in = 999.0f, Rjb = 10.0f, Rrup_in = unspecified,
          Zhyp_in = unspecified, rake = 0.0f, Dip_in = unspecified, W_in = unspecified,
          Ztor_in = unspecified, Vs30 = 400.0f, Zsed1p0_in = unspecified,
          Zsed2p5_in = unspecified;
};

// Flat copy of the derived values, filled by position in assign. Nearly all members are floats, so
// a change of order here without the same change there still compiles and compares the wrong
// quantities.
struct assigned {
    float Az_in, zhyp, w, dip, ztor, az, Fhw, Rx, Rrup_calc, Rrup_scherbaum, Rrup, Zsed1p0_AS08,
        Zsed1p0_CY08, Zsed2p5_km, Fnm_as08, Frv_as08, U, SS, NS, RS, Fnm_cb08, Frv_cb08,
        Fnm_cy08, Frv_cy08;
    std::string console;
};

// The derivation of a record; the console holds the note the driver writes
// for the azimuth the derivation resets.
assigned assign(const record& r) {
    ks::record_inputs in;
    in.M = r.M, in.Fhw_in = r.Fhw_in, in.Az_in = r.Az_in, in.Rjb = r.Rjb, in.Rrup_in = r.Rrup_in;
    in.Zhyp_in = r.Zhyp_in, in.rake = r.rake, in.Dip_in = r.Dip_in, in.W_in = r.W_in;
    in.Ztor_in = r.Ztor_in, in.Vs30 = r.Vs30, in.Zsed1p0_in = r.Zsed1p0_in, in.Zsed2p5_in = r.Zsed2p5_in;
    // A new cache for each record, so no conversion loaded for one case can affect the next.
    ks::rjb2rrup_cache conversion;
    const ks::derived_scenario d =
        ks::derive_scenario(in, KESTRELSHAKE_TEST_DATA_DIR "/scenario/rjb2rrup/", conversion);
    // The order must follow the members of assigned exactly. The last element is the note plus a
    // newline if the azimuth was reset, otherwise an empty string.
    return {d.Az_in, d.Zhyp, d.W, d.Dip, d.Ztor, d.Az_use, d.Fhw, d.Rx, d.Rrup_calc,
            d.Rrup_scherbaum, d.Rrup, d.Zsed1p0_AS08, d.Zsed1p0_CY08, d.Zsed2p5_km, d.Fnm_as08,
            d.Frv_as08, d.U, d.SS, d.NS, d.RS, d.Fnm_cb08, d.Frv_cb08, d.Fnm_cy08, d.Frv_cy08,
            d.azimuth_reset ? std::string(ks::azimuth_reset_note) + "\n" : std::string()};
}

// Relative above 1 and absolute below it: 849.7991 allows about 0.0017, while an expected 0 still
// allows 2e-6 instead of demanding exact equality.
float tolerance(float expected) { return 2e-6f * std::max(1.0f, std::abs(expected)); }

// Source geometry of each class at M 6 when nothing is given.
struct class_geometry {
    // The last member is the constant offset in the fixture conversion files, which shows which
    // file was chosen for the class.
    float zhyp, w, dip, ztor, rrup_minus_rjb;
};
// In all four classes the top lies 0.6 of the down-dip width above the hypocentre: ztor = zhyp -
// 0.6 w sin(dip). For strike-slip, 9.71 - 0.6 * 7.24436 * 1 = 5.363384.
constexpr class_geometry general{10.74f, 8.128305f, 45, 7.291452f, 1};
constexpr class_geometry strike_slip{9.71f, 7.24436f, 90, 5.363384f, 5};
constexpr class_geometry normal{10.04f, 9.120108f, 55, 5.557547f, 3};
constexpr class_geometry reverse{10.04f, 7.079458f, 40, 7.309647f, 3};

struct rake_case {
    float rake;
    class_geometry geometry;
    float Fnm_as08, Frv_as08, U, SS, NS, RS, Fnm_cb08, Frv_cb08, Fnm_cy08, Frv_cy08;
};

TEST(Derivation, RakeSetsClassGeometryAndEveryModelsFlags) {
    constexpr float n = ynull;
    // The class limits and the models' own limits differ, so both sides are sampled. Rakes 30 and
    // 150 belong to the reverse class and set the AS08 and CY08 flags, but not the CB08 one. Rake
    // -30 is normal for the geometry and for BA08, yet the other models' normal flags are still 0
    // there and are 1 at -60. A rake beyond 180 either way, such as -180.5, is treated as
    // unspecified.
    const rake_case cases[] = {
        // rake     class        AS08 nm rv  BA08 U SS NS RS  CB08 nm rv  CY08 nm rv
        {180.0f, strike_slip, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {-180.0f, strike_slip, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {150.5f, strike_slip, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {150.0f, reverse, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
        {90.0f, reverse, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1},
        {30.0f, reverse, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
        {29.5f, strike_slip, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {0.0f, strike_slip, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {-30.0f, normal, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        {-60.0f, normal, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0},
        {-120.0f, normal, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0},
        {-150.0f, normal, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        {999.0f, general, n, n, 1, 0, 0, 0, n, n, n, n},
        {-180.5f, general, n, n, 1, 0, 0, 0, n, n, n, n},
    };
    for (const auto& c : cases) {
        record r;
        r.rake = c.rake;
        const assigned a = assign(r);
        const class_geometry& g = c.geometry;
        EXPECT_NEAR(a.zhyp, g.zhyp, tolerance(g.zhyp)) << "rake " << c.rake;
        EXPECT_NEAR(a.w, g.w, tolerance(g.w)) << "rake " << c.rake;
        EXPECT_EQ(a.dip, g.dip) << "rake " << c.rake;
        EXPECT_NEAR(a.ztor, g.ztor, tolerance(g.ztor)) << "rake " << c.rake;
        // Exact comparison works because the fixture offsets are whole numbers: Rjb 10 gives 11,
        // 13 or 15.
        EXPECT_EQ(a.Rrup_scherbaum, r.Rjb + g.rrup_minus_rjb) << "rake " << c.rake;
        const float got[] = {a.Fnm_as08, a.Frv_as08, a.U,        a.SS,       a.NS,
                             a.RS,       a.Fnm_cb08, a.Frv_cb08, a.Fnm_cy08, a.Frv_cy08};
        const float want[] = {c.Fnm_as08, c.Frv_as08, c.U,        c.SS,       c.NS,
                              c.RS,       c.Fnm_cb08, c.Frv_cb08, c.Fnm_cy08, c.Frv_cy08};
        for (std::size_t i = 0; i < std::size(got); ++i) {
            // Flags are assigned, not computed, so no tolerance is used. The number in the message
            // counts from 1 in the order of the table columns: 1 is Fnm_as08, 10 is Frv_cy08.
            EXPECT_EQ(got[i], want[i]) << "rake " << c.rake << ", flag " << i + 1;
        }
    }
}

// Inputs first, then the four expected results; -1 in an input column leaves that value to the
// derivation.
struct source_case {
    const char* what;
    float rake, Zhyp_in, W_in, Dip_in, Ztor_in;
    float zhyp, w, dip, ztor;
};

TEST(Derivation, GivenSourceValuesIncludingZeroAreKeptOthersDerived) {
    // With depth 10, width 10 and dip 30 the top is 10 - 0.6 * 10 * 0.5 = 7. With depth 2 and
    // width 20 the same formula gives -4, which is raised to 0. A width or dip of 0 puts the top
    // at the hypocentre depth.
    const source_case cases[] = {
        {"all given as 0", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"none given", 0, -1, -1, -1, -1, 9.71f, 7.24436f, 90, 5.363384f},
        {"top from given depth, width, dip", 0, 10, 10, 30, -1, 10, 10, 30, 7},
        {"top above the surface is put at 0", 0, 2, 20, 30, -1, 2, 20, 30, 0},
        {"hypocentre at 0", 90, 0, -1, -1, -1, 0, 7.079458f, 40, 0},
        {"width 0", -90, -1, 0, -1, -1, 10.04f, 0, 55, 10.04f},
        {"dip 0", 999, -1, -1, 0, -1, 10.74f, 8.128305f, 0, 10.74f},
        {"top at 0", 999, -1, -1, -1, 0, 10.74f, 8.128305f, 45, 0},
        {"top given", 999, -1, -1, -1, 3, 10.74f, 8.128305f, 45, 3},
    };
    for (const auto& c : cases) {
        record r;
        r.rake = c.rake;
        r.Zhyp_in = c.Zhyp_in;
        r.W_in = c.W_in;
        r.Dip_in = c.Dip_in;
        r.Ztor_in = c.Ztor_in;
        const assigned a = assign(r);
        EXPECT_NEAR(a.zhyp, c.zhyp, tolerance(c.zhyp)) << c.what;
        EXPECT_NEAR(a.w, c.w, tolerance(c.w)) << c.what;
        EXPECT_EQ(a.dip, c.dip) << c.what;
        EXPECT_NEAR(a.ztor, c.ztor, tolerance(c.ztor)) << c.what;
    }
}

// Az_out is the record's azimuth after any reset, az the one used in the geometry; they differ
// when no azimuth is given, as with 999 against 50.
struct site_case {
    const char* what;
    float Fhw_in, Az_in, Rjb, Rrup_in;
    float Az_out, az, Fhw, Rx, Rrup_calc, Rrup;
    const char* console;
};

TEST(Derivation, SideAzimuthAndRuptureDistanceOfTheSite) {
    // Unspecified mechanism at M 6: width 8.128305, dip 45, top 7.291452.
    const site_case cases[] = {
        {"azimuth -180 is taken as +180", -1, -180, 10, -1, 180, 180, 1, 0, 12.376f, 12.376f,
         " az_in=-180, resetting to +180\n"},
        {"azimuth just short of -180 stays", -1, -179.5f, 10, -1, -179.5f, -179.5f, 0, -0.08726535f,
         12.376f, 12.376f, ""},
        {"hanging wall from the azimuth", -1, 90, 10, -1, 90, 90, 1, 15.74758f, 16.29106f,
         16.29106f, ""},
        {"given rrup kept on the hanging wall", -1, 90, 10, 50, 90, 90, 1, 15.74758f, 16.29106f, 50,
         ""},
        {"footwall from the azimuth", -1, -90, 10, -1, -90, -90, 0, -10, 12.376f, 12.376f, ""},
        {"footwall ignores a given rrup", 0, -90, 10, 50, -90, -90, 0, -10, 12.376f, 12.376f, ""},
        {"no azimuth, hanging wall", 1, 999, 10, -1, 999, 50, 1, 10.4913f, 15.3496f, 15.3496f,
         ""},
        {"no azimuth, footwall", 0, -999, 10, -1, -999, -50, 0, -7.660444f, 12.376f, 12.376f,
         ""},
        {"rjb 0 forces the hanging wall", 0, -45, 0, -1, 90, 90, 1, 2.87379f, 7.837343f, 7.837343f,
         ""},
        {"rjb 0 with a given rrup", 0, -999, 0, 9, 90, 90, 1, 5.275863f, 9, 9, ""},
    };
    for (const auto& c : cases) {
        record r;
        // An unspecified mechanism gives dip 45, so the hanging-wall and footwall distances
        // differ; the default vertical strike-slip plane would have no horizontal width.
        r.rake = 999.0f;
        r.Fhw_in = c.Fhw_in;
        r.Az_in = c.Az_in;
        r.Rjb = c.Rjb;
        r.Rrup_in = c.Rrup_in;
        const assigned a = assign(r);
        EXPECT_EQ(a.Az_in, c.Az_out) << c.what;
        EXPECT_EQ(a.az, c.az) << c.what;
        EXPECT_EQ(a.Fhw, c.Fhw) << c.what;
        EXPECT_NEAR(a.Rx, c.Rx, tolerance(c.Rx)) << c.what;
        EXPECT_NEAR(a.Rrup_calc, c.Rrup_calc, tolerance(c.Rrup_calc)) << c.what;
        // Checked apart from Rrup_calc because a given distance replaces the calculated one on the
        // hanging wall only: 50 against 16.29106 there, but 12.376 for both on the footwall.
        EXPECT_NEAR(a.Rrup, c.Rrup, tolerance(c.Rrup)) << c.what;
        EXPECT_EQ(a.console, c.console) << c.what;
    }
}

// Input depths are in metres; of the results only Zsed2p5_km is in kilometres.
struct sediment_case {
    float Vs30, Zsed1p0_in, Zsed2p5_in;
    float Zsed1p0_AS08, Zsed1p0_CY08, Zsed2p5_km;
};

TEST(Derivation, SedimentDepthsGivenOrFromVs30) {
    // AS08 is flat up to Vs30 180, hence the same depth at 179 and 180, while CY08 still changes.
    // Z2.5 follows a given Z1.0 as 0.519 + 3.595 * Z1.0 in km, so 1000 m gives 4.114. An estimated
    // Z1.0 is not used for this: without a given one the result is 2.5 at any of the Vs30 values.
    const sediment_case cases[] = {
        {179, -1, -1, 849.7991f, 337.1232f, 2.5f},
        {180, -1, -1, 849.7991f, 337.105f, 2.5f},
        {400, -1, -1, 289.17f, 215.8957f, 2.5f},
        {500, -1, -1, 213.9561f, 111.1744f, 2.5f},
        {760, -1, -1, 33.72292f, 23.54497f, 2.5f},
        {400, 0, -1, 0, 0, 0.519f},
        {400, 1000, -1, 1000, 1000, 4.114f},
        {400, -1, 3000, 289.17f, 215.8957f, 3},
        {400, 1000, 0, 1000, 1000, 0},
    };
    for (const auto& c : cases) {
        record r;
        r.Vs30 = c.Vs30;
        r.Zsed1p0_in = c.Zsed1p0_in;
        r.Zsed2p5_in = c.Zsed2p5_in;
        const assigned a = assign(r);
        // These cases have no label, so the inputs themselves identify a failing row.
        const std::string what = "Vs30 " + std::to_string(c.Vs30) + ", Z1.0 " +
                                 std::to_string(c.Zsed1p0_in) + ", Z2.5 " +
                                 std::to_string(c.Zsed2p5_in);
        EXPECT_NEAR(a.Zsed1p0_AS08, c.Zsed1p0_AS08, tolerance(c.Zsed1p0_AS08)) << what;
        EXPECT_NEAR(a.Zsed1p0_CY08, c.Zsed1p0_CY08, tolerance(c.Zsed1p0_CY08)) << what;
        EXPECT_NEAR(a.Zsed2p5_km, c.Zsed2p5_km, tolerance(c.Zsed2p5_km)) << what;
    }
}

}  // namespace
