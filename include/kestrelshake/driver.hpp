// The run driver: console dialogue, control file, record loop and output table.
#pragma once

#include <iosfwd>
#include <string>

namespace kestrelshake {

// One scenario record: the fifteen values of a control-file line, the values
// derived from them and the four models' results. Units: km, degrees, m/s, m
// (Zsed2p5_km in km), s; medians in g (PSA, PGA) or cm/s (PGV).
struct scenario_record {
    // As read.
    float T = 0, M = 0, Fhw_in = 0, Az_in = 0, Rjb = 0, Rrup_in = 0, Zhyp_in = 0, rake = 0,
          Dip_in = 0, W_in = 0, Ztor_in = 0, Vs30 = 0, Zsed1p0_in = 0, Zsed2p5_in = 0, AS = 0;
    // Derived.
    float Zhyp = 0, W = 0, Dip = 0, Ztor = 0, az = 0, Fhw = 0, Rx = 0, Rrup_calc = 0,
          Rrup_scherbaum = 0, Rrup = 0, Zsed1p0_AS08 = 0, Zsed1p0_CY08 = 0, Zsed2p5_km = 0,
          Fnm_as08 = 0, Frv_as08 = 0, U = 0, SS = 0, NS = 0, RS = 0, Fnm_cb08 = 0,
          Frv_cb08 = 0, Fnm_cy08 = 0, Frv_cy08 = 0;
    bool absrake_gt_180 = false;
    // Results.
    float Y_as08 = 0, Sigest_as08 = 0, Sigmea_as08 = 0, Tau_as08 = 0, SigTest_as08 = 0,
          SigTmea_as08 = 0;
    float Y_ba08 = 0, Sigma_ba08 = 0, Tau_U_ba08 = 0, Tau_M_ba08 = 0, Sig_TU_ba08 = 0,
          Sig_TM_ba08 = 0;
    float Y_cb08 = 0, Sigma_cb08 = 0, Tau_cb08 = 0, SigmaArb_cb08 = 0, SigT_cb08 = 0;
    float Y_cy08 = 0, SigInfer_cy08 = 0, SigMeas_cy08 = 0, Tau_cy08 = 0, SigTinfer_cy08 = 0,
          SigTmeas_cy08 = 0;
};

// Number of values of a record line.
inline constexpr int nvalues_record = 15;

// Puts the values of a record line, in their order, into the record's inputs.
void set_record_inputs(const float* values, scenario_record& record);
// Length of the column-title line and of every data line of the output table.
inline constexpr std::size_t len_output_line = 492;

// Field forms of the output table. Each appends exactly w characters.
// Fixed: rounded to d decimals, a 0 before the point only where there is room.
void append_fixed(std::string& line, const float& value, const int& w, const int& d);
// Scientific, 10 wide: d.dddE+xx with sign.
void append_scientific(std::string& line, const float& value);
// Integer: the value truncated toward zero.
void append_integer(std::string& line, const float& value, const int& w);

// The unit factor of PSA and PGA medians: 981 for cm/s/s, 1 for g and for PGV (T < 0).
void set_acc_factor(const float& T, const bool& output_in_gals, float& acc_factor);
// The factor applied to the BA08 median for the column "Y-bamod".
void set_f_ba08(const float& M, const float& Rjb, float& f_ba08);

// The column-title line and one data line of the output table (no line end).
void format_title_line(std::string& line);
void format_data_line(const scenario_record& record, const float& acc_factor,
                      const float& f_ba08, std::string& line);

// A whole run: the dialogue on in/out, the control file it names, the output
// table. Returns the exit status: 0 for a completed run, 1 after a fatal error.
int run_kestrelshake(std::istream& in, std::ostream& out);

}  // namespace kestrelshake
