// The Rjb-to-Rrup conversion: file choice by class and magnitude, the
// polynomial, the distance limit and the failures of a conversion file.
// The fixture files of tests/data/scenario/rjb2rrup hold Rrup - Rjb as a
// constant that names the file (1 general lower range, 2 general upper, 3
// dip-slip lower, 5 strike-slip lower, 6 strike-slip upper), except the
// dip-slip upper-range file, which sets all twenty coefficients.
#include <gtest/gtest.h>

#include <cmath>

#include "kestrelshake/scenario.hpp"
#include "text/text.hpp"
#include "support/test_support.hpp"

namespace ks = kestrelshake;

namespace {

const std::string fixture_dir = std::string(KESTRELSHAKE_TEST_DATA_DIR) + "/scenario/rjb2rrup/";
const std::string bad_dir = std::string(KESTRELSHAKE_TEST_DATA_DIR) + "/scenario/rjb2rrup_bad/";

using kestrelshake::testing::padded;

float convert(std::string_view fault_type, float m, float rjb, const std::string& dir) {
    std::string type_text = padded(fault_type, 10);
    std::string path = padded(dir, ks::len_path);
    float rrup = 0.0f;
    ks::rjb2rrup(type_text, m, rjb, rrup, path);
    return rrup;
}

std::string fatal_message(std::string_view fault_type, float m, const std::string& dir) {
    return ks::testing::fatal_message([&] { convert(fault_type, m, 10.0f, dir); });
}

struct conversion_case {
    std::string fault_type;
    float m;
    float rjb;
    float rrup;
};

TEST(Rjb2rrup, ChoosesTheFileOfClassAndMagnitudeRange) {
    const conversion_case cases[] = {
        {"GEN", 6.75f, 10.0f, 11.0f},  // the boundary belongs to the lower range
        {"GEN", 4.5f, 10.0f, 11.0f},   // below the range in the name: still the lower file
        {"GEN", 8.0f, 10.0f, 12.0f},   // above the range in the name: the upper file
        {"GEN", 6.7500005f, 10.0f, 12.0f},
        {"SHD", 6.0f, 10.0f, 13.0f},
        {"SS", 6.75f, 10.0f, 15.0f},
        {"SS", 7.0f, 10.0f, 16.0f},
        {"gen", 6.0f, 10.0f, 11.0f},  // upper-cased before the comparison
        {"   ss", 7.0f, 10.0f, 16.0f},  // left-justified before the comparison
        {"sHd", 5.0f, 10.0f, 13.0f},
        {"GENERAL", 8.0f, 10.0f, 12.0f},  // only the first three characters count
        {"SSX", 5.0f, 10.0f, 15.0f},      // only the first two characters count
        {"GEN", 6.0f, 100.0f, 101.0f},    // the distance limit is included
        {"GEN", 6.0f, 101.0f, -999.0f},
        {"SS", 8.0f, 1000.0f, -999.0f},
        {"GEN", 6.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert(c.fault_type, c.m, c.rjb, fixture_dir), c.rrup)
            << c.fault_type << " m " << c.m << " rjb " << c.rjb;
    }
}

TEST(Rjb2rrup, EvaluatesThePolynomialInRjbAndMagnitude) {
    // Hand evaluations in double precision of the dip-slip upper-range fixture.
    const conversion_case cases[] = {
        {"SHD", 7.0f, 30.0f, 31.638005f},
        {"SHD", 7.0f, 0.0f, 0.7415f},  // rjb 0: the first row alone
        {"SHD", 8.0f, 100.0f, 101.5f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(convert(c.fault_type, c.m, c.rjb, fixture_dir), c.rrup,
                    2e-5f * std::abs(c.rrup))
            << "m " << c.m << " rjb " << c.rjb;
    }
}

TEST(Rjb2rrup, TrimsAndUpperCasesItsTextsInPlace) {
    std::string type_text = padded("  shd", 10);
    std::string path = padded("   " + fixture_dir, ks::len_path);
    float rrup = 0.0f;
    ks::rjb2rrup(type_text, 6.0f, 20.0f, rrup, path);
    EXPECT_EQ(rrup, 23.0f);
    EXPECT_EQ(type_text, padded("SHD", 10));
    EXPECT_EQ(path, padded(fixture_dir, ks::len_path));
}

TEST(Rjb2rrup, UnknownFaultClassEndsTheRun) {
    EXPECT_EQ(fatal_message(" xy", 6.0f, fixture_dir), " Invalid fault type (XY) QUITTING!");
    EXPECT_EQ(fatal_message("S", 6.0f, fixture_dir), " Invalid fault type (S) QUITTING!");
    EXPECT_EQ(fatal_message("", 6.0f, fixture_dir), " Invalid fault type () QUITTING!");
}

TEST(Rjb2rrup, UnreadableConversionFileEndsTheRunNamingTheFileAndLeavesNoUnitOpen) {
    struct failure_case {
        std::string what;
        std::string fault_type;
        float m;
        std::string file;
    };
    const failure_case cases[] = {
        {"missing", "SS", 6.0f, "rjb2rrup_ss_m_5_6.75.txt"},
        {"three rows", "GEN", 6.0f, "rjb2rrup_gen_m_5_6.75.txt"},
        {"text in a row", "GEN", 7.0f, "rjb2rrup_gen_m_6.75_7.5.txt"},
        {"empty", "SHD", 6.0f, "rjb2rrup_shd_m_5_6.75.txt"},
    };
    for (const auto& c : cases) {
        int free_before = 0;
        ks::get_lun(free_before);
        const std::string message = fatal_message(c.fault_type, c.m, bad_dir);
        EXPECT_NE(message.find(bad_dir + c.file), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("QUITTING!"), std::string::npos) << c.what << ": " << message;
        int free_after = 0;
        ks::get_lun(free_after);
        EXPECT_EQ(free_after, free_before) << c.what;
    }
}

TEST(Rjb2rrup, ShortFileReportsMissingValues) {
    EXPECT_EQ(fatal_message("GEN", 6.0f, bad_dir),
              " ERROR: Rjb-to-Rrup coefficient file " + bad_dir +
                  "rjb2rrup_gen_m_5_6.75.txt ends or holds text that is not a number before its "
                  "20 values; QUITTING!");
}

}  // namespace
