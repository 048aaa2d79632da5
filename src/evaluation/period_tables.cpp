// The models' period tables: the special rows of a table, the ground-motion
// type of a period, the range test and the bracketing of a spectral period.
#include <string>

#include "kestrelshake/error.hpp"
#include "kestrelshake/evaluation.hpp"
#include "text/fixed_text.hpp"
#include "text/numbers.hpp"

namespace kestrelshake {

namespace {

// Period of row i of a table, rows counted from 1.
float entry(const float* per_gmpe, const int& i) { return per_gmpe[i - 1]; }

// The table as the error messages list it: a heading line, then one period a line.
std::string table_listing(const float* per_gmpe, const int& nper_gmpe) {
    std::string listing = " per_gmpe ";
    for (int i = 1; i <= nper_gmpe; ++i) listing += "\n " + free_format(entry(per_gmpe, i));
    return listing;
}

// Shortest positive period; left as the caller had it when the table has none.
void find_permin(const float* per_gmpe, const int& nper_gmpe, int& indx_permin) {
    float permin = 9999.9f;
    for (int i = 1; i <= nper_gmpe; ++i) {
        if (entry(per_gmpe, i) < permin && entry(per_gmpe, i) > 0.0f) {
            permin = entry(per_gmpe, i);
            indx_permin = i;
        }
    }
}

// Longest period.
void find_permax(const float* per_gmpe, const int& nper_gmpe, int& indx_permax) {
    float permax = -1.0f;
    for (int i = 1; i <= nper_gmpe; ++i) {
        if (entry(per_gmpe, i) > permax) {
            permax = entry(per_gmpe, i);
            indx_permax = i;
        }
    }
}

// First row holding the period code (0 for PGA, -1 for PGV), 0 when none does.
int first_row_of(const float* per_gmpe, const int& nper_gmpe, const float& code) {
    for (int i = 1; i <= nper_gmpe; ++i) {
        if (entry(per_gmpe, i) == code) return i;
    }
    return 0;
}

}  // namespace

void get_indices(const float* per_gmpe, const int& nper_gmpe, int& indx_permin, int& indx_permax,
                 int& indx_pgv, int& indx_pga) {
    find_permin(per_gmpe, nper_gmpe, indx_permin);
    find_permax(per_gmpe, nper_gmpe, indx_permax);
    indx_pgv = first_row_of(per_gmpe, nper_gmpe, -1.0f);
    if (indx_pgv == 0) throw fatal_error(" ERROR; coefficients for pgv not found; QUIT");
    indx_pga = first_row_of(per_gmpe, nper_gmpe, 0.0f);
    if (indx_pga == 0) throw fatal_error(" ERROR; coefficients for pga not found; QUIT");
}

void get_y_type(const float& per, std::string& y_type) {
    y_type = blank_text(len_y_type);
    set_text(y_type, per <= 0.0f ? "PGVorPGA" : "PSA");
}

void trap_per_outside_range(const float& per, const float* per_gmpe, const int& nper_gmpe,
                            const int& indx_permin, const int& indx_permax) {
    if (per <= 0.0f) return;
    if (per < entry(per_gmpe, indx_permin) || per > entry(per_gmpe, indx_permax)) {
        throw fatal_error(" ERROR: per = " + free_format(per) +
                          " is outside the tabulated range in per_gmpe table\n" +
                          table_listing(per_gmpe, nper_gmpe) + "\n QUITTING!!!");
    }
}

void get_period_interval(const float& per, const float* per_gmpe, const int& nper_gmpe,
                         float& per1, float& per2) {
    // The last spectral period is the upper end of the last interval.
    const int last_psa = nper_gmpe - 2;
    if (per == entry(per_gmpe, last_psa)) {
        per1 = entry(per_gmpe, last_psa - 1);
        per2 = entry(per_gmpe, last_psa);
        return;
    }
    // Any other tabulated period is the lower end of its interval.
    for (int i = 1; i <= nper_gmpe - 3; ++i) {
        if (entry(per_gmpe, i) <= per && per < entry(per_gmpe, i + 1)) {
            per1 = entry(per_gmpe, i);
            per2 = entry(per_gmpe, i + 1);
            return;
        }
    }
    throw fatal_error(" ERROR: could not find per = " + free_format(per) + " in per_gmpe table\n" +
                      table_listing(per_gmpe, nper_gmpe) + "\n QUITTING!!!");
}

}  // namespace kestrelshake
