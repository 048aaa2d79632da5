// The model tables as objects: loading from a directory, the four loaded in
// order, tables independent of each other and of the default set that the
// published routines evaluate.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kestrelshake/model_tables.hpp"
#include "kestrelshake/models.hpp"
#include "support/test_support.hpp"

namespace kestrelshake {
namespace {

namespace fs = std::filesystem;
using testing::directory_setting;
using testing::fatal_message;

const std::string shipped = KESTRELSHAKE_DATA_DIR "/coefficients";
const std::string fixtures = KESTRELSHAKE_TEST_DATA_DIR "/models";

struct cb08_result {
    float Y = 0, Sigma = 0, Tau = 0, SigArb = 0, SigT = 0;
};

// Reverse rupture at 0.25 s, a period whose row the CB08 test table changes.
cb08_result cb08_at(const cb08_table& table) {
    cb08_result r;
    cb08_evaluate(table, 6.5f, 12.0f, 10.0f, 1.0f, 0.0f, 2.0f, 45.0f, 400.0f, 2.0f, 0.25f, r.Y,
                  r.Sigma, r.Tau, r.SigArb, r.SigT);
    return r;
}

cb08_result cb08_default() {
    cb08_result r;
    cb08_model(6.5f, 12.0f, 10.0f, 1.0f, 0.0f, 2.0f, 45.0f, 400.0f, 2.0f, 0.25f, r.Y, r.Sigma,
               r.Tau, r.SigArb, r.SigT);
    return r;
}

TEST(ModelTables, EachLoadedTableKeepsItsOwnValues) {
    const cb08_table shipped_table = load_cb08_table(shipped);
    const cb08_result before = cb08_at(shipped_table);
    const cb08_table changed = load_cb08_table(fixtures + "/cb08/low_psa_near_floor/");
    EXPECT_NE(cb08_at(changed).Y, before.Y);
    // Loading the second table changed nothing in the first.
    EXPECT_EQ(cb08_at(shipped_table).Y, before.Y);
    EXPECT_EQ(cb08_at(shipped_table).SigT, before.SigT);
}

TEST(ModelTables, DefaultSetIsWhatTheSetUpLoadedAndEvaluatesLikeALoadedTable) {
    std::string path = directory_setting(shipped + "/");
    cb08_model_setup(path);
    const cb08_result from_default = cb08_default();
    const cb08_result from_loaded = cb08_at(load_cb08_table(shipped));
    EXPECT_EQ(from_default.Y, from_loaded.Y);
    EXPECT_EQ(from_default.Sigma, from_loaded.Sigma);
    EXPECT_EQ(from_default.SigT, from_loaded.SigT);
    EXPECT_EQ(cb08_at(default_model_tables().cb08).Y, from_loaded.Y);

    // A table loaded by the caller does not touch the default set.
    const cb08_table changed = load_cb08_table(fixtures + "/cb08/low_psa_near_floor");
    EXPECT_NE(cb08_at(changed).Y, from_default.Y);
    EXPECT_EQ(cb08_default().Y, from_default.Y);
}

TEST(ModelTables, FailedSetUpLeavesTheDefaultTableEmpty) {
    std::string path = directory_setting(shipped + "/");
    cb08_model_setup(path);
    std::string refused = directory_setting(fixtures + "/cb08/row22_not_pga/");
    EXPECT_NE(fatal_message([&] { cb08_model_setup(refused); }), "(no fatal error)");
    EXPECT_FALSE(default_model_tables().cb08.loaded());
    EXPECT_EQ(fatal_message([] { cb08_default(); }),
              "\nIn CB08--ERROR: Period 0.25 is not supported; quitting\n");
    cb08_model_setup(path);
}

TEST(ModelTables, UnloadedTableSupportsNoPeriod) {
    const model_tables none;
    EXPECT_FALSE(none.as08.loaded());
    float Y, a, b, c, d, e;
    EXPECT_EQ(fatal_message([&] {
                  as08_evaluate(none.as08, 6, 10, 10, 0, 0, 0, 0, 0, 0, 90, 10, 400, 300, 0.0f,
                                Y, a, b, c, d, e);
              }),
              "\nIn AS08--ERROR: Period 0 is not supported; quitting\n");
    EXPECT_EQ(fatal_message([&] {
                  cy08_evaluate(none.cy08, 6, 10, 10, 0, 0, 90, 0, 0, 0, 0, 400, 300, -1.0f, Y, a,
                                b, c, d, e);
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
