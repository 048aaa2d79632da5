// The Rjb-to-Rrup conversion: file choice by class and magnitude, the
// polynomial, the distance limit and the failures of a conversion file.
// The fixture files of tests/data/scenario/rjb2rrup hold Rrup - Rjb as a
// constant that names the file (1 general lower range, 2 general upper, 3
// dip-slip lower, 5 strike-slip lower, 6 strike-slip upper), except the
// dip-slip upper-range file, which sets all twenty coefficients.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "kestrelshake/published_routines.hpp"
#include "kestrelshake/scenario.hpp"
#include "support/test_support.hpp"
#include "text/fixed_text.hpp"
#include "text/units.hpp"

namespace ks = kestrelshake;

namespace {

// Both directories end in a slash because file names are appended to them directly, here and in
// the expected messages.
const std::string fixture_dir = std::string(KESTRELSHAKE_TEST_DATA_DIR) + "/scenario/rjb2rrup/";
const std::string bad_dir = std::string(KESTRELSHAKE_TEST_DATA_DIR) + "/scenario/rjb2rrup_bad/";

using kestrelshake::testing::padded;

// The uncached overload edits its two texts in place, so each call gets fresh padded copies and
// the caller's strings stay as they were.
float convert(std::string_view fault_type, float m, float rjb, const std::string& dir) {
    std::string type_text = padded(fault_type, 10);
    std::string path = padded(dir, ks::len_path);
    float rrup = 0.0f;
    ks::rjb2rrup(type_text, m, rjb, rrup, path);
    return rrup;
}

// Rjb is fixed at 10, well inside the distance limit, so the outcome depends on the class, the
// magnitude and the directory.
std::string fatal_message(std::string_view fault_type, float m, const std::string& dir) {
    return ks::testing::fatal_message([&] { convert(fault_type, m, 10.0f, dir); });
}

// rrup is the expected result; -999 marks a distance beyond the limit.
struct conversion_case {
    std::string fault_type;
    float m;
    float rjb;
    float rrup;
};

TEST(Rjb2rrup, ChoosesTheFileOfClassAndMagnitudeRange) {
    // The result less rjb tells which file was read: SS at 7 gives 16 - 10 = 6, the strike-slip
    // upper file. 6.7500005f is the next float above 6.75, so it pins the boundary as closely as
    // the type allows. At rjb 101 the result is -999, not 102.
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
        // Exact equality holds because the sums are small whole numbers, which a float represents
        // without rounding.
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
        // The tolerance is relative because this fixture's coefficients do not give exact sums:
        // for 31.638 it is about 6e-4.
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
    // 20 + 3 shows that the dip-slip lower file was found in spite of the blanks before both
    // texts.
    EXPECT_EQ(rrup, 23.0f);
    EXPECT_EQ(type_text, padded("SHD", 10));
    // The path is left-justified like the class but keeps its case, since upper-casing it would
    // name another directory on a case-sensitive file system.
    EXPECT_EQ(path, padded(fixture_dir, ks::len_path));
}

// The message shows the class after trimming and upper-casing, so ' xy' is reported as XY. A lone
// S is refused because strike-slip needs both letters, and a blank class leaves the brackets
// empty.
TEST(Rjb2rrup, UnknownFaultClassEndsTheRun) {
    EXPECT_EQ(fatal_message(" xy", 6.0f, fixture_dir), " Invalid fault type (XY) QUITTING!");
    EXPECT_EQ(fatal_message("S", 6.0f, fixture_dir), " Invalid fault type (S) QUITTING!");
    EXPECT_EQ(fatal_message("", 6.0f, fixture_dir), " Invalid fault type () QUITTING!");
}

TEST(Rjb2rrup, UnreadableConversionFileEndsTheRunNamingTheFileAndLeavesNoUnitOpen) {
    // file is the name expected in the message after bad_dir; what labels the row in a failure.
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
        // The free unit number is taken before and after the failed conversion. A unit left open
        // by the failure would no longer be free, and the two numbers would differ.
        ks::get_lun(free_before);
        const std::string message = fatal_message(c.fault_type, c.m, bad_dir);
        // Searches for parts of the message, since its wording may differ between a file that
        // cannot be opened and one that cannot be read through.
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

// The conversion through a run's cache.
float convert_cached(std::string_view fault_type, float m, float rjb, const std::string& path,
                     ks::rjb2rrup_cache& cache) {
    // The class alone is copied into a buffer. The path is handed on as const and must already be
    // padded by the caller, which lets several threads share one string.
    std::string type_text = padded(fault_type, 10);
    float rrup = 0.0f;
    ks::rjb2rrup(type_text, m, rjb, rrup, path, cache);
    return rrup;
}

TEST(Rjb2rrupCache, GivesTheValuesOfTheFileAndLeavesTheSettingAsItIs) {
    // One cache serves all the combinations, so the first use of a file reads it and the later
    // distances and magnitudes are answered from memory. The uncached call beside it gives the
    // reference.
    ks::rjb2rrup_cache cache;
    const std::string path = padded("  " + fixture_dir, ks::len_path);
    for (const char* type : {"GEN", "SHD", "SS", " gen"}) {
        for (const float m : {4.5f, 6.0f, 6.75f, 7.0f, 8.0f}) {
            for (const float rjb : {0.0f, 10.0f, 30.0f, 100.0f, 101.0f}) {
                EXPECT_EQ(convert_cached(type, m, rjb, path, cache), convert(type, m, rjb, fixture_dir))
                    << type << " m " << m << " rjb " << rjb;
            }
        }
    }
    // The two leading blanks must still be there, whereas the uncached overload would have removed
    // them from its argument.
    EXPECT_EQ(path, padded("  " + fixture_dir, ks::len_path));
}

// A scratch copy of the fixture files that a test may change.
class Rjb2rrupCacheFiles : public ::testing::Test {
protected:
    // The process number and the test name keep tests that run at the same time out of each
    // other's directory. A leftover of the same name is removed first, so a test starts with no
    // files.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("ks_rjb2rrup_cache_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // The slash is added by hand because the path object's text does not end in one.
        path_ = padded(dir_.string() + "/", ks::len_path);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void copy_fixture(const char* name) {
        std::filesystem::copy_file(fixture_dir + name, dir_ / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(Rjb2rrupCacheFiles, ReadsEachFileOnce) {
    copy_fixture("rjb2rrup_gen_m_5_6.75.txt");
    ks::rjb2rrup_cache cache;
    EXPECT_EQ(convert_cached("GEN", 6.0f, 10.0f, path_, cache), 11.0f);
    // The file changed on disk: the run keeps what it read.
    std::ofstream(dir_ / "rjb2rrup_gen_m_5_6.75.txt") << "heading\n9 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n";
    // Had the changed file been read, the result would be 10 + 9 = 19. The temporary stream above
    // closes at the end of its statement, so the new text is on disk by now.
    EXPECT_EQ(convert_cached("GEN", 6.0f, 10.0f, path_, cache), 11.0f);
    // A new cache (a new run) reads it again.
    ks::rjb2rrup_cache next_run;
    EXPECT_EQ(convert_cached("GEN", 6.0f, 10.0f, path_, next_run), 19.0f);
}

TEST_F(Rjb2rrupCacheFiles, MissingFileIsNotKeptAndGivesTheMessageOfEveryCall) {
    ks::rjb2rrup_cache cache;
    // A copy, because the uncached overload changes its path and path_ is needed again below.
    std::string uncached_path = path_;
    const std::string uncached = ks::testing::fatal_message([&] {
        std::string type_text = padded("SS", 10);
        float rrup = 0.0f;
        ks::rjb2rrup(type_text, 6.0f, 10.0f, rrup, uncached_path);
    });
    EXPECT_NE(uncached.find("rjb2rrup_ss_m_5_6.75.txt"), std::string::npos) << uncached;
    // Two calls, so that a failure remembered by the first would show up as a different outcome in
    // the second.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(ks::testing::fatal_message([&] { convert_cached("SS", 6.0f, 10.0f, path_, cache); }),
                  uncached);
    }
    copy_fixture("rjb2rrup_ss_m_5_6.75.txt");
    // The same cache now finds the file, 10 + 5 = 15, which it could not do if it had stored the
    // earlier failure.
    EXPECT_EQ(convert_cached("SS", 6.0f, 10.0f, path_, cache), 15.0f);
}

TEST(Rjb2rrupCacheThreads, SharingOneCacheGivesTheFileValues) {
    ks::rjb2rrup_cache cache;
    const std::string path = padded(fixture_dir, ks::len_path);
    const char* types[] = {"GEN", "SHD", "SS"};
    const float magnitudes[] = {6.0f, 7.0f};
    float expected[3][2];
    for (int c = 0; c < 3; ++c) {
        // The reference values are read through the uncached overload before a thread starts, so
        // the threads only read this array.
        for (int k = 0; k < 2; ++k) expected[c][k] = convert(types[c], magnitudes[k], 10.0f, fixture_dir);
    }
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so the references stay valid. Each thread
    // writes its own counter, which needs no lock.
    std::vector<int> wrong(8, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        // The index t is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < 300; ++i) {
                // Six consecutive values of i cover all six pairs of class and magnitude. The
                // offset t makes neighbouring threads begin with different classes, so first reads
                // of several files overlap.
                const std::size_t c = (i + t) % 3, k = i % 2;
                if (convert_cached(types[c], magnitudes[k], 10.0f, path, cache) != expected[c][k]) {
                    ++wrong[t];
                }
            }
        });
    }
    // All threads must have ended before the counters are read, and the test's assertions are made
    // on the main thread alone.
    for (std::thread& t : threads) t.join();
    for (const int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
