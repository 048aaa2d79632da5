// Where the program finds its data: KESTRELSHAKE_DATA first, refused when it
// names a directory without the data.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "support/command_line.hpp"

namespace ks = kestrelshake;
namespace fs = std::filesystem;
using ks::testing::CommandLine;
using ks::testing::result;

namespace {

TEST_F(CommandLine, DataLocationFromTheEnvironment) {
    ::setenv("KESTRELSHAKE_DATA", KESTRELSHAKE_DATA_DIR, 1);
    EXPECT_EQ(ks::data_location(), fs::weakly_canonical(KESTRELSHAKE_DATA_DIR).string() + "/");
    ::setenv("KESTRELSHAKE_DATA", dir_.c_str(), 1);
    const result t = cli({"template"});
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.out, "");
    EXPECT_NE(t.err.find("KESTRELSHAKE_DATA = " + dir_.string()), std::string::npos) << t.err;
    ::unsetenv("KESTRELSHAKE_DATA");
}

}  // namespace
