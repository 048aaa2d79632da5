// rjb2rrup_fit <output-dir> [--seed N] [--ruptures N] [--sites-per-distance N]
// Simulates ruptures of each fault class over each magnitude range, fits the
// Rjb-to-Rrup conversion polynomial to the mean Rrup - Rjb at exact Rjb
// values, writes the six coefficient files into <output-dir> and reports
// each fit's accuracy by band of Rjb and the bounds it holds.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "conversion_fit.hpp"

namespace cf = kestrelshake::conversion_fit;

namespace {

// parse_options overwrites these defaults; an empty directory stands for one not yet given.
struct options {
    std::string directory;
    std::uint64_t seed = cf::default_seed;
    long ruptures = cf::default_ruptures;
    int sites_per_distance = cf::default_sites_per_distance;
};

// Returns false for arguments that call for the usage text. A value that is no number at all makes
// the std::sto functions throw instead, so main reports it through its catch block with exit
// status 1, not 2.
bool parse_options(int argc, char** argv, options& opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            // An option takes the next argument as its value, even one that starts with --, so an
            // option in last place is refused.
            if (i + 1 >= argc) return false;
            const std::string value = argv[++i];
            if (arg == "--seed") {
                opt.seed = std::stoull(value);
            } else if (arg == "--ruptures") {
                opt.ruptures = std::stol(value);
            } else if (arg == "--sites-per-distance") {
                opt.sites_per_distance = std::stoi(value);
            } else {
                return false;
            }
        } else if (opt.directory.empty()) {
            opt.directory = arg;
        } else {
            return false;
        }
    }
    // simulate divides by the product of the two counts, so zero must not get through.
    return !opt.directory.empty() && opt.ruptures > 0 && opt.sites_per_distance > 0;
}

void report(const cf::conversion_file& file, const cf::chosen_fit& fit) {
    const cf::table_assessment& q = fit.quality;
    std::printf("%-28s fitted over M %.2f-%.2f, M powers by Rjb power %d %d %d %d\n", file.name, file.m_fit_lo,
                file.m_fit_hi, fit.powers[0], fit.powers[1], fit.powers[2], fit.powers[3]);
    std::printf("  Rjb (km)");
    for (int b = 0; b < cf::rjb_bands; ++b) {
        const cf::band_figures& f = q.bands[static_cast<std::size_t>(b)];
        std::printf("  %s: rms %.3f worst %.3f", cf::rjb_band_names[b], f.rms, f.worst);
    }
    // Band 0 holds Rjb 0 alone, so its worst error is the figure for that bound. BROKEN is only
    // printed and does not change the exit status.
    std::printf("\n  bounds    least Rrup-Rjb %.3f (>= %.1f)  largest rise %.3f (<= %.1f)  worst at Rjb 0 %.3f (<= %.1f): %s\n",
                q.least_excess, cf::least_excess_bound, q.largest_rise, cf::rise_bound, q.bands[0].worst,
                cf::rjb0_bound, cf::holds_bounds(q) ? "held" : "BROKEN");
    // The signed difference is negative when the new table is closer: 0.400 against 0.500 prints
    // -0.100.
    std::printf("  RMS within M 5-7.5 at whole-km Rjb %.3f km, previous table %.3f km (%+.3f)\n", q.core_rms,
                file.previous_rms, q.core_rms - file.previous_rms);
}

}  // namespace

int main(int argc, char** argv) {
    options opt;
    try {
        if (!parse_options(argc, argv, opt)) {
            std::cerr << "usage: rjb2rrup_fit <output-dir> [--seed N] [--ruptures N] [--sites-per-distance N]\n";
            return 2;
        }
        // Files get stream numbers 0, 1, 2 and so on in the order of conversion_files(), so
        // reordering that list changes the numbers passed with them.
        int stream = 0;
        for (const cf::conversion_file& file : cf::conversion_files()) {
            // The fit is finished before report prints; an exception from it leaves the loop, and
            // the remaining files are not attempted.
            report(file, cf::make_conversion_file(file, opt.directory, opt.seed, stream, opt.ruptures,
                                                  opt.sites_per_distance));
            ++stream;
        }
    } catch (const std::exception& e) {
        std::cerr << "rjb2rrup_fit: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
