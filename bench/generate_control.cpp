// Writes a control file of N scenario records for timing runs: a seeded mix of
// PGA, PGV and PSA at tabulated and in-between periods, given and unspecified
// geometry, strike-slip, reverse, normal and unspecified mechanisms, and
// aftershocks. Usage: bench_generate N seed control-file output-file data-dir
#include <cstdio>
#include <cstdlib>
#include <string>

#include "seeded_generator.hpp"

namespace {

using generator = kestrelshake::bench::seeded_generator;

const double tabulated[] = {0.01, 0.02, 0.03, 0.05, 0.075, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4,
                            0.5,  0.75, 1.0,  1.5,  2.0,  3.0,  4.0, 5.0,  7.5, 10.0};

// The 21 is the length of tabulated and has to follow it, or the pick could index past the end.
// The uniform draw lies inside the table's 0.01 to 10.0, so it has a tabulated period on either
// side.
double period(generator& g) {
    switch (g.pick(4)) {
        case 0: return g.chance(0.5) ? 0.0 : -1.0;
        case 1: return tabulated[g.pick(21)];
        default: return g.uniform(0.011, 9.9);  // between two tabulated periods
    }
}

double rake(generator& g) {
    const double rakes[] = {0.0, 180.0, 90.0, 45.0, -90.0, -60.0, 999.0};
    return rakes[g.pick(7)];
}

// The settings go out in the order in which prepare in bench/io_floor.cpp reads them. That reader
// passes the two directories on without adding a slash, so the closing slashes here are needed.
void write_header(std::FILE* f, const std::string& output, const std::string& data) {
    std::fprintf(f,
                 "! benchmark control file\n09/09/10\n! heading\nbenchmark\n! coefficients\n"
                 "%s/coefficients/\n! conversion\n%s/rjb2rrup/\n! output\n%s\n! units\nN\n"
                 "! records\n",
                 data.c_str(), data.c_str(), output.c_str());
}

void write_record(std::FILE* f, generator& g) {
    const double m = g.uniform(5.0, 7.8);
    const double rjb = g.chance(0.05) ? 0.0 : g.uniform(0.0, 150.0);
    const bool hanging = g.chance(0.5);
    // The sign of a given azimuth agrees with the hanging-wall flag: 0 to 180 with flag 1, -179 to
    // -1 with flag 0.
    const double az = g.chance(0.3) ? 999.0 : (hanging ? g.uniform(0, 180) : g.uniform(-179, -1));
    const bool given = g.chance(0.4);
    // One draw decides for dip, width, ztor and zhyp together, so a record holds all four or -1 in
    // each.
    const double dip = given ? g.uniform(30, 90) : -1;
    const double width = given ? g.uniform(5, 25) : -1;
    const double ztor = given ? g.uniform(0, 5) : -1;
    const double zhyp = given ? g.uniform(5, 15) : -1;
    // Built on rjb so that it is not the smaller distance: rjb 10 and a draw of 3.2 give 13.2.
    const double rrup = (given && rjb > 0 && g.chance(0.5)) ? rjb + g.uniform(0, 5) : -1;
    const double vs30 = g.uniform(180, 1200);
    const double z1 = g.chance(0.2) ? g.uniform(50, 800) : -1;
    const double z25 = g.chance(0.2) ? g.uniform(500, 5000) : -1;
    const int as = g.chance(0.1) ? 1 : 0;
    std::fprintf(f, "%.4f %.3f %d %.1f %.2f %.2f %.2f %.1f %.1f %.2f %.2f %.1f %.1f %.1f %d\n",
                 period(g), m, hanging ? 1 : 0, az, rjb, rrup, zhyp, rake(g), dip, width, ztor,
                 vs30, z1, z25, as);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s N seed control-file output-file data-dir\n", argv[0]);
        return 2;
    }
    const long n = std::strtol(argv[1], nullptr, 10);
    generator g{std::strtoull(argv[2], nullptr, 10)};
    std::FILE* f = std::fopen(argv[3], "w");
    if (f == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    write_header(f, argv[4], argv[5]);
    for (long i = 0; i < n; ++i) write_record(f, g);
    std::fputs("STOP\n", f);
    // The close writes out what is still buffered, so its failure also gives exit code 1.
    return std::fclose(f) == 0 ? 0 : 1;
}
