// The unavoidable text work of a run, for comparison: read each record line of
// a control file with the program's own reader, parse its fifteen values and
// write one 492-character output line with the program's own field formatter.
// Usage: io_floor control-file output-file
#include <cstdio>
#include <string>
#include <vector>

#include "kestrelshake/driver.hpp"
#include "driver/output_table.hpp"
#include "text/text.hpp"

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

// Derived values and results of a typical evaluated record, so that every field
// of the line is formatted from a number with as many digits as a real one has;
// the fifteen values read from each record overwrite their own fields.
ks::scenario_record typical_record() {
    ks::scenario_record r;
    r.Zhyp = 9.94f, r.W = 11.42f, r.Dip = 40.0f, r.Ztor = 5.61f, r.az = 90.0f, r.Fhw = 1.0f;
    r.Rx = 13.7f, r.Rrup_calc = 13.12f, r.Rrup_scherbaum = 9.43f, r.Rrup = 13.12f;
    r.Zsed1p0_AS08 = 289.2f, r.Zsed1p0_CY08 = 215.9f, r.Zsed2p5_km = 2.5f;
    r.Y_as08 = 0.8231f, r.Sigest_as08 = 0.4771f, r.Sigmea_as08 = 0.4633f, r.Tau_as08 = 0.307f;
    r.SigTest_as08 = 0.5673f, r.SigTmea_as08 = 0.5558f;
    r.Y_ba08 = 0.717f, r.Sigma_ba08 = 0.523f, r.Tau_U_ba08 = 0.283f, r.Tau_M_ba08 = 0.288f;
    r.Sig_TU_ba08 = 0.596f, r.Sig_TM_ba08 = 0.596f;
    r.Y_cb08 = 0.771f, r.Sigma_cb08 = 0.4744f, r.Tau_cb08 = 0.249f, r.SigmaArb_cb08 = 0.5671f;
    r.SigT_cb08 = 0.5357f;
    r.Y_cy08 = 0.8899f, r.SigInfer_cy08 = 0.506f, r.SigMeas_cy08 = 0.4888f, r.Tau_cy08 = 0.3207f;
    r.SigTinfer_cy08 = 0.5728f, r.SigTmeas_cy08 = 0.5577f;
    return r;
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
        ks::scenario_record r = typical_record();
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
            ks::set_record_inputs(v, r);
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
