// rjb2rrup_fit <output-dir> [--seed N] [--ruptures N] [--sites-per-bin N]
// Simulates ruptures of each fault class and magnitude range, fits the
// Rjb-to-Rrup conversion polynomial to the binned mean Rrup - Rjb and writes
// the six coefficient files into <output-dir>.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "conversion_fit.hpp"

namespace cf = kestrelshake::conversion_fit;

namespace {

struct options {
    std::string directory;
    std::uint64_t seed = cf::default_seed;
    long ruptures = cf::default_ruptures;
    int sites_per_bin = cf::default_sites_per_bin;
};

bool parse_options(int argc, char** argv, options& opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) return false;
            const std::string value = argv[++i];
            if (arg == "--seed") {
                opt.seed = std::stoull(value);
            } else if (arg == "--ruptures") {
                opt.ruptures = std::stol(value);
            } else if (arg == "--sites-per-bin") {
                opt.sites_per_bin = std::stoi(value);
            } else {
                return false;
            }
        } else if (opt.directory.empty()) {
            opt.directory = arg;
        } else {
            return false;
        }
    }
    return !opt.directory.empty() && opt.ruptures > 0 && opt.sites_per_bin > 0;
}

void report(const cf::conversion_file& file, const cf::chosen_fit& fit) {
    std::printf("%-28s M powers by Rjb power %d %d %d %d  rms %.3f km  worst %.3f km  min(Rrup-Rjb) %.3f km\n",
                file.name, fit.powers[0], fit.powers[1], fit.powers[2], fit.powers[3], fit.quality.rms,
                fit.quality.worst, fit.quality.min_excess);
}

}  // namespace

int main(int argc, char** argv) {
    options opt;
    try {
        if (!parse_options(argc, argv, opt)) {
            std::cerr << "usage: rjb2rrup_fit <output-dir> [--seed N] [--ruptures N] [--sites-per-bin N]\n";
            return 2;
        }
        int stream = 0;
        for (const cf::conversion_file& file : cf::conversion_files()) {
            report(file, cf::make_conversion_file(file, opt.directory, opt.seed, stream, opt.ruptures,
                                                  opt.sites_per_bin));
            ++stream;
        }
    } catch (const std::exception& e) {
        std::cerr << "rjb2rrup_fit: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
