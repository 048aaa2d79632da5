// The unavoidable text work of a run, for comparison: read each record line of
// a control file with the program's own reader, parse its fifteen values and
// write one 492-character output line with the program's own field formatter.
// Usage: io_floor control-file output-file
#include <cstdio>
#include <string>
#include <vector>

#include "kestrelshake/driver.hpp"
#include "kestrelshake/text.hpp"

namespace ks = kestrelshake;

namespace {

void skip_settings(const int& lun) {
    std::vector<std::string> comment(200, ks::blank_text(79));
    int ncomments = 0;
    std::string line;
    for (int setting = 0; setting < 6; ++setting) {
        ks::skipcmnt(lun, comment, ncomments);
        ks::read_line(lun, line);
    }
    ks::skipcmnt(lun, comment, ncomments);
}

void copy_values(const float* v, ks::scenario_record& r) {
    r.T = v[0], r.M = v[1], r.Fhw_in = v[2], r.Az_in = v[3], r.Rjb = v[4], r.Rrup_in = v[5];
    r.Zhyp_in = v[6], r.rake = v[7], r.Dip_in = v[8], r.W_in = v[9], r.Ztor_in = v[10];
    r.Vs30 = v[11], r.Zsed1p0_in = v[12], r.Zsed2p5_in = v[13], r.AS = v[14];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s control-file output-file\n", argv[0]);
        return 2;
    }
    try {
        ks::open_unit_read(99, argv[1]);
        ks::open_unit_write(98, argv[2]);
        skip_settings(99);
        ks::scenario_record r;
        std::string buf = ks::blank_text(ks::len_record), line, text;
        float v[ks::nvalues_record];
        while (ks::read_line(99, line)) {
            ks::set_text(buf, line);
            int nc_buf = 0;
            ks::trim_c(buf, nc_buf);
            std::string head = buf.substr(0, 4);
            ks::upstr(head);
            if (head == "STOP") break;
            if (!ks::read_values_from_text(ks::leading(buf, nc_buf), v, ks::nvalues_record)) break;
            copy_values(v, r);
            ks::format_data_line(r, 1.0f, 1.0f, text);
            ks::write_line(98, text);
        }
        ks::close_unit(99);
        ks::close_unit(98);
    } catch (const ks::fatal_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
