// Every input that once made a fuzz target fail, and the seed corpora, replayed
// through the same targets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_targets.hpp"
#include "support/test_support.hpp"
#include "text/units.hpp"

namespace {

namespace fs = std::filesystem;
using target = void (*)(const std::uint8_t*, std::size_t);

// The targets return nothing and report most failures by aborting, so a bad input ends the whole
// test program here instead of failing one expectation. The name must match the subdirectory under
// both corpus and regressions.
void replay(const std::string& name, target run) {
    const fs::path root = fs::path(KESTRELSHAKE_SOURCE_DIR) / "tests" / "fuzz";
    int replayed = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = root / kind / name;
        // Either directory may be absent; the count after the loops fails only when neither gave
        // an input.
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            // The extra parentheses keep this from being parsed as a function declaration.
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            // Checked after each input, so a unit left open is reported against the file that
            // caused it.
            EXPECT_FALSE(kestrelshake::unit_is_open(99)) << "a unit was left open";
            ++replayed;
        }
    }
    // Without this, a misspelled name or a moved source tree would pass with nothing run.
    EXPECT_GT(replayed, 0) << "no inputs for " << name;
}

TEST(FuzzReplay, RecordReader) { replay("record_reader", kestrelshake::fuzz::record_reader); }
TEST(FuzzReplay, WholeRun) { replay("whole_run", kestrelshake::fuzz::whole_run); }
TEST(FuzzReplay, CoefficientReader) {
    replay("coefficient_reader", kestrelshake::fuzz::coefficient_reader);
}
TEST(FuzzReplay, Readers) { replay("readers", kestrelshake::fuzz::readers); }

// An input naming files by absolute or parent paths still writes and reads only
// inside the target's own scratch directory.
TEST(FuzzWholeRun, NamesStayInsideTheScratchDirectory) {
    // The directory exists beforehand, so a write through an unconfined path could succeed and be
    // noticed.
    const fs::path outside = kestrelshake::testing::make_scratch_directory("ks_fuzz_outside_");
    const std::string escaped = (outside / "escaped.out").string();
    // Before the run, whole_run turns each slash outside comment and version lines into an
    // underscore: "../" becomes ".._", and the absolute paths become plain names in the scratch
    // directory.
    const std::string input = "! c\n09/09/10\n! c\nh\n! c\n../\n! c\n" + outside.string() +
                              "/\n! c\n" + escaped + "\n! c\nN\n! c\n"
                              "0.2 6.5 1 50 10 -1 -1 0 -1 -1 -1 760 -1 -1 0\n";
    kestrelshake::fuzz::whole_run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    EXPECT_FALSE(fs::exists(escaped));
    EXPECT_TRUE(fs::is_empty(outside));
    fs::remove_all(outside);
}

}  // namespace
