// The template command: a control file naming the data by absolute path that
// checks clean, refused for data that are missing or too deep for a setting.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "record/data_files.hpp"
#include "support/command_line.hpp"
#include "text/fixed_text.hpp"

namespace ks = kestrelshake;
namespace fs = std::filesystem;
using ks::testing::CommandLine;
using ks::testing::problem_lines;
using ks::testing::result;
using ks::testing::use_copy_of_data;

namespace {

TEST_F(CommandLine, TemplateNamesTheDataAndRuns) {
    const result t = cli({"template"});
    ASSERT_EQ(t.status, 0) << t.err;
    const std::string data = ks::data_location();
    EXPECT_NE(t.out.find("\n" + data + "coefficients/\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("\n" + data + "rjb2rrup/\n"), std::string::npos);
    EXPECT_EQ(data.front(), '/');
    const std::string ctl = write_control(t.out, "my.ctl");
    const result check = cli({"check", ctl});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(problem_lines(check.out), std::vector<std::string>{}) << check.out;
}

// template names only data that is there: a missing data file is refused.
TEST_F(CommandLine, TemplateRefusesMissingData) {
    const fs::path data = use_copy_of_data(dir_);
    for (const fs::path& file : {data / "rjb2rrup" / "rjb2rrup_ss_m_5_6.75.txt",
                                 data / "coefficients" / "CB08_COEFS.TXT",
                                 data / "applicability" / "ranges.csv"}) {
        fs::rename(file, file.string() + ".aside");
        const result r = cli({"template"});
        fs::rename(file.string() + ".aside", file);
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(" ERROR: the data file " + file.string() + " is missing or cannot be read"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(cli({"template"}).status, 0);
    ::unsetenv("KESTRELSHAKE_DATA");
}

// A data directory whose settings would cut the names of its files: grid and
// template refuse it, rather than read or name files that are not there.
TEST_F(CommandLine, DataDirectoryTooLongForItsSettingsIsRefused) {
    std::string deep = dir_.string();
    while (deep.size() + std::string("/rjb2rrup/").size() + ks::longest_conversion_file_name() <= ks::len_path) {
        deep += "/d";
    }
    // Short enough for the conversion directory itself, too long for its file names.
    ASSERT_LE(deep.size() + std::string("/rjb2rrup/").size(), ks::len_path);
    const fs::path data = use_copy_of_data(deep);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"grid", "--M", "6", "--Rjb", "10", "--Vs30", "400"},
          std::vector<std::string>{"template"}}) {
        const result r = cli(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err.find(" is longer than a control file's 150-character directory setting"), std::string::npos)
            << r.err;
    }
    ::unsetenv("KESTRELSHAKE_DATA");
}

}  // namespace
