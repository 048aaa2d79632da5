// Reads the independent verification tables (tab separated, one case per line)
// and compares a model's values with them, reporting every case outside tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrelshake::testing {

// Turns each non-empty row of a tab-separated table into a case, hands the case to a model's
// callback and judges the returned value by its relative difference from the expected one. What is
// particular to a model, such as deriving flags from the rake or choosing the output that a
// quantity names, belongs to the callback, so the same check serves different models. A case
// outside tolerance is recorded and the loop goes on, and a summary is printed at the end. An
// unreadable file shows up as an empty list, which the check rejects before comparing.
struct verification_case {
    int line = 0;
    std::string source;
    float mag = 0, rake = 0, dip = 0, ztor = 0, width = 0;
    float rrup = 0, rjb = 0, rx = 0, vs30 = 0, vs30measured = 0, z1pt0 = 0, z2pt5 = 0;
    // Empty cells are stored as 0, so these flags are the only way to tell an absent value from a
    // real zero, such as a Ztor of 0.
    bool has_dip = false, has_ztor = false, has_width = false, has_rrup = false, has_rx = false,
         has_z1pt0 = false, has_z2pt5 = false;
    std::string quantity;
    float period = 0;
    double expected = 0;
};

inline std::vector<verification_case> read_verification_table(const std::string& path) {
    std::vector<verification_case> cases;
    std::ifstream in(path);
    std::string line;
    // If the file did not open, this read and the loop's first read both fail, and the function
    // returns an empty list.
    std::getline(in, line);  // column names
    int number = 1;
    while (std::getline(in, line)) {
        // Counted before the blank-line test, so reported numbers match the file: the header is 1
        // and the first row after it is 2.
        ++number;
        if (line.empty()) continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        // Splitting yields no item for an empty last cell, so a short row is padded to sixteen
        // fields to keep the indexing up to f[15] valid.
        std::string item;
        while (std::getline(ss, item, '\t')) f.push_back(item);
        while (f.size() < 16) f.emplace_back();
        auto num = [](const std::string& s) { return s.empty() ? 0.0f : std::stof(s); };
        verification_case c;
        c.line = number;
        c.source = f[0];
        c.mag = num(f[1]);
        c.rake = num(f[2]);
        c.dip = num(f[3]), c.has_dip = !f[3].empty();
        c.ztor = num(f[4]), c.has_ztor = !f[4].empty();
        c.width = num(f[5]), c.has_width = !f[5].empty();
        c.rrup = num(f[6]), c.has_rrup = !f[6].empty();
        c.rjb = num(f[7]);
        c.rx = num(f[8]), c.has_rx = !f[8].empty();
        c.vs30 = num(f[9]);
        c.vs30measured = num(f[10]);
        c.z1pt0 = num(f[11]), c.has_z1pt0 = !f[11].empty();
        c.z2pt5 = num(f[12]), c.has_z2pt5 = !f[12].empty();
        c.quantity = f[13];
        c.period = num(f[14]);
        // Read in double precision and without the empty-cell rule: an empty expected value throws
        // instead of being compared as 0.
        c.expected = std::stod(f[15]);
        cases.push_back(c);
    }
    return cases;
}

// compute returns the model's value for a case; excluded returns the reason a
// case is left out (a difference of definition), or nothing.
inline void check_against_table(
    const std::string& file, double tolerance,
    const std::function<double(const verification_case&)>& compute,
    const std::function<std::optional<std::string>(const verification_case&)>& excluded = {}) {
    const auto cases = read_verification_table(std::string(KESTRELSHAKE_TEST_DATA_DIR) +
                                               "/verification/" + file);
    // A fatal assertion returns from this function only, not from the test that called it.
    ASSERT_FALSE(cases.empty()) << "no cases read from " << file;
    double worst = 0;
    // Largest relative difference of the medians, largest absolute difference
    // of the standard deviations (natural-log units).
    double worst_median = 0, worst_sigma = 0;
    int compared = 0, failed = 0, skipped = 0;
    for (const auto& c : cases) {
        // The default is an empty std::function, which tests false, so without a filter every case
        // is compared.
        if (excluded) {
            if (auto reason = excluded(c)) {
                ++skipped;
                continue;
            }
        }
        const double actual = compute(c);
        const double rel = std::abs(actual - c.expected) / std::abs(c.expected);
        ++compared;
        if (!(rel <= worst)) worst = rel;
        if (c.quantity == "Y") {
            if (!(rel <= worst_median)) worst_median = rel;
        } else {
            const double abs_difference = std::abs(actual - c.expected);
            if (!(abs_difference <= worst_sigma)) worst_sigma = abs_difference;
        }
        // Written as a negation so that NaN fails: a comparison with NaN is false, and rel >
        // tolerance would let it pass.
        if (!(rel <= tolerance)) {
            ++failed;
            ADD_FAILURE() << file << " line " << c.line << " (" << c.source << ", " << c.quantity
                          << ") period " << c.period << ": expected " << c.expected
                          << ", actual " << actual << ", relative difference " << rel;
        }
    }
    // Without this, a filter that excluded all cases would let the test pass with nothing
    // compared.
    EXPECT_GT(compared, 0) << "every case of " << file << " was excluded";
    std::cout << file << ": " << compared << " cases compared, " << failed << " outside "
              << tolerance << ", " << skipped << " excluded; largest relative difference "
              << worst << " (medians " << worst_median
              << "; largest absolute difference of standard deviations " << worst_sigma
              << ")\n";
}

}  // namespace kestrelshake::testing
