// Every input that once made a fuzz target fail, and the seed corpora, replayed
// through the same targets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_targets.hpp"
#include "text/text.hpp"

namespace {

namespace fs = std::filesystem;
using target = void (*)(const std::uint8_t*, std::size_t);

void replay(const std::string& name, target run) {
    const fs::path root = fs::path(KESTRELSHAKE_SOURCE_DIR) / "tests" / "fuzz";
    int replayed = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = root / kind / name;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            EXPECT_FALSE(kestrelshake::unit_is_open(99)) << "a unit was left open";
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0) << "no inputs for " << name;
}

TEST(FuzzReplay, RecordReader) { replay("record_reader", kestrelshake::fuzz::record_reader); }
TEST(FuzzReplay, WholeRun) { replay("whole_run", kestrelshake::fuzz::whole_run); }
TEST(FuzzReplay, CoefficientReader) {
    replay("coefficient_reader", kestrelshake::fuzz::coefficient_reader);
}

}  // namespace
