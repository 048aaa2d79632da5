// The ranges of applicability: the shipped file as loaded, the ranges named for
// derived records (mechanism splits, models that give no value, bounds that
// are inside), and a ranges file that is not one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "record/applicability.hpp"
#include "record/record.hpp"
#include "support/test_support.hpp"

namespace ks = kestrelshake;
namespace fs = std::filesystem;

namespace {

const std::string ranges_file = std::string(KESTRELSHAKE_DATA_DIR) + "/applicability/ranges.csv";

// A record as a control-file line gives it, derived as a run derives it.
ks::scenario_record derived(const std::vector<float>& values) {
    ks::scenario_record r;
    ks::set_record_inputs(values.data(), r.in);
    ks::rjb2rrup_cache conversion;
    EXPECT_EQ(ks::check_and_derive_record(std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/", r, conversion),
              nullptr);
    return r;
}

TEST(Applicability, ShippedFileHoldsEveryPublishedRange) {
    const ks::applicability_ranges ranges(ranges_file);
    ASSERT_EQ(ranges.ranges().size(), 22u);
    const ks::applicability_range& cb_normal = ranges.ranges()[12];
    EXPECT_EQ(cb_normal.name(), "CB08:M");
    EXPECT_EQ(cb_normal.mechanism, "normal");
    EXPECT_EQ(cb_normal.lower, 4.0f);
    EXPECT_EQ(cb_normal.upper, 7.5f);
    EXPECT_EQ(cb_normal.sources, "P");
    const ks::applicability_range& cy_ztor = ranges.ranges().back();
    EXPECT_EQ(cy_ztor.name(), "CY08:Ztor");
    EXPECT_EQ(cy_ztor.upper, 15.0f);
    EXPECT_EQ(cy_ztor.note, "O uses 20");
}

TEST(Applicability, RangesARecordIsOutsideOf) {
    const ks::applicability_ranges ranges(ranges_file);
    //        T    M   Fhw  Az  Rjb Rrup Zhyp rake Dip  W  Ztor Vs30 Z1p0 Z2p5 AS
    const struct {
        std::vector<float> record;
        std::string outside;
    } cases[] = {
        {{0.2f, 7.0f, -1, 50, 10, -1, -1, 0, -1, -1, -1, 400, -1, -1, 0}, ""},
        {{0.2f, 9.0f, -1, 50, 10, -1, -1, 0, -1, -1, -1, 400, -1, -1, 0}, "AS08:M;BA08:M;CB08:M;CY08:M"},
        // Upper bounds are inside: M 8.5 strike-slip for AS08, CB08 and CY08.
        {{0.2f, 8.5f, -1, 50, 10, -1, -1, 0, -1, -1, -1, 400, -1, -1, 0}, "BA08:M"},
        // Normal faulting: only CB08 stops at 7.5.
        {{0.2f, 7.8f, -1, 50, 10, -1, -1, -90, -1, -1, -1, 400, -1, -1, 0}, "CB08:M"},
        // Reverse: AS08 and CB08 stop at 8.0, CY08 goes on to 8.5.
        {{0.2f, 8.2f, -1, 50, 10, -1, -1, 90, -1, -1, -1, 400, -1, -1, 0}, "AS08:M;BA08:M;CB08:M"},
        // Small magnitude: AS08 and BA08 begin at 5.
        {{0.2f, 4.5f, -1, 50, 10, -1, -1, 0, -1, -1, -1, 400, -1, -1, 0}, "AS08:M;BA08:M"},
        // Unspecified rake: only BA08 gives a value.
        {{0.2f, 9.0f, -1, 50, 10, -1, -1, 999, -1, -1, -1, 400, -1, -1, 0}, "BA08:M"},
        // Aftershock: BA08 and CB08 give no value.
        {{0.2f, 9.0f, -1, 50, 10, -1, -1, 0, -1, -1, -1, 400, -1, -1, 1}, "AS08:M;CY08:M"},
        // Far away: rupture distance for three models, Rjb for BA08; Rjb 200 is inside
        // (the rupture distance, to a buried top edge, is not).
        {{0.2f, 7.0f, -1, 50, 250, -1, -1, 0, -1, -1, -1, 400, -1, -1, 0}, "AS08:Rrup;BA08:Rjb;CB08:Rrup;CY08:Rrup"},
        {{0.2f, 7.0f, -1, 50, 200, -1, -1, 0, 90, -1, -1, 400, -1, -1, 0}, "AS08:Rrup;CB08:Rrup;CY08:Rrup"},
        // Soft soil: BA08 starts at 180 m/s, the others at 150.
        {{0.2f, 7.0f, -1, 50, 10, -1, -1, 0, -1, -1, -1, 160, -1, -1, 0}, "BA08:Vs30"},
        {{0.2f, 7.0f, -1, 50, 10, -1, -1, 0, -1, -1, -1, 1400, -1, -1, 0}, "BA08:Vs30"},
        {{0.2f, 7.0f, -1, 50, 10, -1, -1, 0, -1, -1, -1, 140, -1, -1, 0}, "AS08:Vs30;BA08:Vs30;CB08:Vs30;CY08:Vs30"},
        // Deep top of rupture, shallow dip, deep basin (Z2.5 in m, bounded in km).
        {{0.2f, 7.0f, -1, 50, 10, -1, -1, 0, 90, 10, 16, 400, -1, -1, 0}, "AS08:Ztor;CB08:Ztor;CY08:Ztor"},
        {{0.2f, 7.0f, -1, 50, 10, -1, -1, 90, 10, -1, -1, 400, -1, -1, 0}, "AS08:Dip;CB08:Dip"},
        {{0.2f, 7.0f, -1, 50, 10, -1, -1, 0, -1, -1, -1, 400, -1, 12000, 0}, "CB08:Z2p5"},
    };
    for (const auto& c : cases) {
        const ks::scenario_record r = derived(c.record);
        EXPECT_EQ(ks::range_names(ranges.outside(r)), c.outside)
            << "M " << c.record[1] << " Rjb " << c.record[4] << " rake " << c.record[7] << " Dip "
            << c.record[8] << " Ztor " << c.record[10] << " Vs30 " << c.record[11];
    }
}

TEST(Applicability, DescribesTheValueAndTheBounds) {
    const ks::applicability_ranges ranges(ranges_file);
    const ks::scenario_record r = derived({0.2f, 7.8f, -1, 50, 10, -1, -1, -90, -1, -1, -1, 400, -1, -1, 0});
    const auto outside = ranges.outside(r);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(ks::describe_outside(*outside[0], r), "CB08:M: M = 7.8 is outside 4 to 7.5 (normal)");
    EXPECT_EQ(ks::range_names(outside, "CB08"), "CB08:M");
    EXPECT_EQ(ks::range_names(outside, "AS08"), "");
}

TEST(Applicability, RefusesAFileThatIsNotARangesFile) {
    const fs::path dir = fs::temp_directory_path() / ("ks_ranges_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string heading = "model,quantity,mechanism,lower,upper,unit,sources,note\n";
    const struct {
        std::string text, message;
    } cases[] = {
        {"# only comments\n", "line 1: no heading line"},
        {"model,quantity\n", "line 1: not the heading"},
        {heading + "AS08,M,any,5,8,,P,\nXX08,M,any,5,8,,P,\n", "line 3: unknown model XX08"},
        {heading + "AS08,Mw,any,5,8,,P,\n", "line 2: unknown quantity Mw"},
        {heading + "AS08,M,oblique,5,8,,P,\n", "line 2: unknown mechanism oblique"},
        {heading + "# comment\nAS08,M,any,8,5,,P,\n", "line 3: bounds that are not two numbers, lower first"},
        {heading + "AS08,M,any,five,8,,P,\n", "line 2: bounds"},
        {heading + "AS08,M,any,5,8\n", "line 2: fewer than 8 fields"},
    };
    for (const auto& c : cases) {
        const std::string file = (dir / "ranges.csv").string();
        std::ofstream(file, std::ios::binary) << c.text;
        const std::string message = ks::testing::fatal_message([&] { ks::applicability_ranges{file}; });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find(file), std::string::npos) << message;
    }
    const std::string missing = (dir / "none.csv").string();
    EXPECT_NE(ks::testing::fatal_message([&] { ks::applicability_ranges{missing}; }).find(missing),
              std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
