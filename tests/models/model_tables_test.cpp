// The model tables as objects: loading from a directory or from a control
// file's directory setting, the four loaded in order, tables independent of
// each other.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kestrelshake/model_tables.hpp"
#include "kestrelshake/models.hpp"
#include "models/coefficient_files.hpp"
#include "support/test_support.hpp"

namespace kestrelshake {
namespace {

namespace fs = std::filesystem;
using testing::fatal_message;

const std::string shipped = KESTRELSHAKE_DATA_DIR "/coefficients";
const std::string fixtures = KESTRELSHAKE_TEST_DATA_DIR "/models";

// Reverse rupture at 0.25 s, a period whose row the CB08 test table changes.
cb08_outputs cb08_at(const cb08_table& table) {
    return cb08_evaluate(table, {6.5f, 12.0f, 10.0f, 1.0f, 0.0f, 2.0f, 45.0f, 400.0f, 2.0f}, 0.25f);
}

TEST(ModelTables, EachLoadedTableKeepsItsOwnValues) {
    const cb08_table shipped_table = load_cb08_table(shipped);
    const cb08_outputs before = cb08_at(shipped_table);
    const cb08_table changed = load_cb08_table(fixtures + "/cb08/low_psa_near_floor/");
    EXPECT_NE(cb08_at(changed).Y, before.Y);
    // Loading the second table changed nothing in the first.
    EXPECT_EQ(cb08_at(shipped_table).Y, before.Y);
    EXPECT_EQ(cb08_at(shipped_table).SigT, before.SigT);
}

// A control file's directory setting is joined straight onto the file names.
TEST(ModelTables, SettingPrefixIsJoinedStraightOn) {
    const model_tables t = load_model_tables_at(shipped + "/");
    EXPECT_EQ(cb08_at(t.cb08).Y, cb08_at(load_cb08_table(shipped)).Y);
    EXPECT_EQ(fatal_message([] { load_model_tables_at(shipped); }),
              " ******* FILE " + shipped + "AS08_COEFS.TXTDOES NOT EXIST ******* ");
}

TEST(ModelTables, UnloadedTableSupportsNoPeriod) {
    const model_tables none;
    EXPECT_FALSE(none.as08.loaded());
    EXPECT_EQ(fatal_message([&] {
                  as08_evaluate(none.as08, {6, 10, 10, 0, 0, 0, 0, 0, 0, 90, 10, 400, 300}, 0.0f);
              }),
              "\nIn AS08--ERROR: Period 0 is not supported; quitting\n");
    EXPECT_EQ(fatal_message([&] {
                  cy08_evaluate(none.cy08, {6, 10, 10, 0, 0, 90, 0, 0, 0, 0, 400, 300}, -1.0f);
              }),
              "\nIn CY08--ERROR: Period -1 is not supported; quitting\n");
}

TEST(ModelTables, LoadsFromADirectoryWithOrWithoutItsSeparator) {
    for (const std::string& directory : {shipped, shipped + "/"}) {
        const model_tables t = load_model_tables(directory);
        EXPECT_TRUE(t.as08.loaded() && t.ba08.loaded() && t.cb08.loaded() && t.cy08.loaded());
    }
    EXPECT_EQ(fatal_message([] { load_ba08_table(fixtures + "/absent"); }),
              " ******* FILE " + fixtures + "/absent/BA08_COEFS.TXTDOES NOT EXIST ******* ");
}

// The four files are read AS08, BA08, CB08, CY08: with only the first two
// present, the CB08 file is the one reported missing.
TEST(ModelTables, LoadsTheFourInOrder) {
    std::string pattern = (fs::path(::testing::TempDir()) / "ks_tables_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    for (const char* file : {"AS08_COEFS.TXT", "BA08_COEFS.TXT", "CY08_COEFS.TXT"}) {
        fs::copy_file(fs::path(shipped) / file, dir / file);
    }
    EXPECT_EQ(fatal_message([&] { load_model_tables(dir.string()); }),
              " ******* FILE " + (dir / "CB08_COEFS.TXT").string() + "DOES NOT EXIST ******* ");
    fs::remove(dir / "AS08_COEFS.TXT");
    EXPECT_EQ(fatal_message([&] { load_model_tables(dir.string()); }),
              " ******* FILE " + (dir / "AS08_COEFS.TXT").string() + "DOES NOT EXIST ******* ");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kestrelshake
