// The models' period tables: the range test and the bracketing of a spectral period.
#include <cmath>
#include <string>

#include "kestrelshake/error.hpp"
#include "kestrelshake/evaluation.hpp"
#include "math/float_math.hpp"
#include "text/fixed_text.hpp"
#include "text/numbers.hpp"

namespace kestrelshake {

namespace {

// The table as the error messages list it: a heading line, then one period a line.
std::string table_listing(const period_table& table) {
    std::string listing = " per_gmpe ";
    for (int i = 1; i <= table.count; ++i) listing += "\n " + free_format(table.at(i));
    return listing;
}

}  // namespace

std::string period_outside_table(const float& T, const period_table& table) {
    if (T <= 0.0f) return {};
    if (T < table.at(table.shortest_row) || T > table.at(table.longest_row)) {
        return " ERROR: per = " + free_format(T) + " is outside the tabulated range in per_gmpe table\n" +
               table_listing(table) + "\n QUITTING!!!";
    }
    return {};
}

void require_inside_table(const float& T, const period_table& table) {
    if (std::string outside = period_outside_table(T, table); !outside.empty()) {
        throw fatal_error(outside);
    }
}

period_bracket bracket_period(const float& T, const period_table& table) {
    period_bracket b;
    // The last spectral period is the upper end of the last interval.
    const int last_psa = table.count - 2;
    bool found = false;
    if (T == table.at(last_psa)) {
        b.Tb = table.at(last_psa - 1);
        b.Te = table.at(last_psa);
        found = true;
    }
    // Any other tabulated period is the lower end of its interval.
    for (int i = 1; !found && i <= table.count - 3; ++i) {
        if (table.at(i) <= T && T < table.at(i + 1)) {
            b.Tb = table.at(i);
            b.Te = table.at(i + 1);
            found = true;
        }
    }
    if (!found) {
        throw fatal_error(" ERROR: could not find per = " + free_format(T) + " in per_gmpe table\n" +
                          table_listing(table) + "\n QUITTING!!!");
    }
    b.lnTb = math::log(b.Tb);
    b.lnTe = math::log(b.Te);
    return b;
}

float interpolated(const float& y1, const float& y2, const float& x1, const float& x2,
                   const float& x) {
    const float slope = (y2 - y1) / (x2 - x1);
    return slope * (x - x1) + y1;
}

std::string period_fault(const float& T, const bool& rake_unspecified) {
    // BA08 is evaluated whatever the rake; AS08 before it when there is one.
    return period_outside_table(T, rake_unspecified ? ba08_periods : as08_periods);
}

}  // namespace kestrelshake
