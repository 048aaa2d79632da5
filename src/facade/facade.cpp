// The facade for callers: a scenario value taken along the record path of a
// run (record checks, derivation, evaluation) over the one set of tables.
#include "kestrelshake/facade.hpp"

#include <cmath>
#include <initializer_list>
#include <ostream>

#include "kestrelshake/error.hpp"
#include "kestrelshake/missing.hpp"
#include "record/applicability.hpp"
#include "record/data_files.hpp"
#include "record/record.hpp"
#include "text/console.hpp"
#include "text/fixed_text.hpp"
#include "text/units.hpp"

namespace kestrelshake {

// What one loaded set holds: the four coefficient tables, the rows of each
// model's period table, the conversion directory setting and the conversion
// coefficients read from it. The cache is filled at load; a derivation only
// looks its files up (the cache's own atomic reads), so a const set serves
// every thread at once. It is mutable since the conversion takes a cache it
// could fill, though after the load it finds every file there.
struct ground_motion_models::tables {
    model_tables coefficients;
    model_period_rows rows;
    std::string rjb2rrup_dir;  // ending in "/", as the cache finds it without a copy
    mutable rjb2rrup_cache conversion;
    std::optional<applicability_ranges> ranges;
};

namespace {

// An azimuth or rake of magnitude beyond 180 stands for "unspecified".
constexpr float angle_unspecified = 999.0f;

// A directory as the readers take it: its name ending in "/", since the file
// names are joined straight onto it.
std::string directory_name(const std::filesystem::path& dir) {
    std::string name = dir.empty() ? std::string(".") : dir.string();
    if (name.back() != '/') name += '/';
    return name;
}

// A directory that lacks one of its files is refused at load, before any scenario.
void require_data_files(const std::string& coefficient_dir, const std::string& rjb2rrup_dir) {
    for (const std::string& file : data_files_read(coefficient_dir, rjb2rrup_dir)) {
        if (!file_exists(file)) throw fatal_error(" ERROR: the file " + file + " does not exist; QUITTING!");
    }
}

// Reads each of the six conversion files into the set's cache (three fault
// classes, each in two magnitude ranges), so that a bad file is refused at
// load and no scenario reads a file.
void read_conversion_files(ground_motion_models::tables& t) {
    for (const char* fault_class : {"GEN", "SS", "SHD"}) {
        for (const float m : {6.0f, 7.0f}) {
            std::string fault_type = blank_text(10);
            set_text(fault_type, fault_class);
            float rrup = 0.0f;
            rjb2rrup(fault_type, m, 0.0f, rrup, t.rjb2rrup_dir, t.conversion);
        }
    }
}

// A message as the record path writes it, without its leading blanks; of a
// message of several lines, the first.
std::string message_text(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    text.remove_prefix(first);
    return std::string(text.substr(0, text.find('\n')));
}

constexpr std::array<const char*, 15> input_names{
    "T", "M", "Fhw_in", "Az_in", "Rjb", "Rrup_in", "Zhyp_in", "rake", "Dip_in", "W_in",
    "Ztor_in", "Vs30", "Zsed1p0_in", "Zsed2p5_in", "AS"};

// A record line cannot hold a value that is not a finite number.
std::optional<std::string> non_finite_input(const std::array<float, 15>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i])) {
            return std::string("ERROR: ") + input_names[i] +
                   " is not a finite number, SKIP TO NEXT RECORD!!!";
        }
    }
    return std::nullopt;
}

// The record path up to the derivation: the first refusal's message, or none.
// The console lines the derivation writes (the azimuth -180 note) are kept
// from the program's output: the caller has the changed azimuth in the result.
std::optional<std::string> checked_derivation(const ground_motion_models::tables& t,
                                              const std::array<float, 15>& values,
                                              scenario_record& r) {
    if (auto bad = non_finite_input(values)) return bad;
    set_record_inputs(values.data(), r);
    static thread_local std::ostream discard(nullptr);
    const thread_console_binding quiet(discard);
    if (const char* fault = check_and_derive_record(t.rjb2rrup_dir, r, t.conversion)) {
        return message_text(fault);
    }
    return std::nullopt;
}

derived_parameters derived_of(const scenario_record& r) {
    derived_parameters d;
    d.Az_in = r.Az_in;
    d.Az_use = r.az;
    d.Fhw = r.Fhw;
    d.Rx = r.Rx;
    d.Rrup_calc = r.Rrup_calc;
    d.Rrup_scherbaum = r.Rrup_scherbaum;
    d.Rrup = r.Rrup;
    d.Zhyp = r.Zhyp;
    d.W = r.W;
    d.Dip = r.Dip;
    d.Ztor = r.Ztor;
    d.Zsed1p0_AS08 = r.Zsed1p0_AS08;
    d.Zsed1p0_CY08 = r.Zsed1p0_CY08;
    d.Zsed2p5_km = r.Zsed2p5_km;
    d.Fnm_as08 = r.Fnm_as08;
    d.Frv_as08 = r.Frv_as08;
    d.U = r.U;
    d.SS = r.SS;
    d.NS = r.NS;
    d.RS = r.RS;
    d.Fnm_cb08 = r.Fnm_cb08;
    d.Frv_cb08 = r.Frv_cb08;
    d.Fnm_cy08 = r.Fnm_cy08;
    d.Frv_cy08 = r.Frv_cy08;
    d.rake_unspecified = r.absrake_gt_180;
    return d;
}

ground_motion motion_of(const scenario_record& r) {
    float f_ba08 = 1.0f;
    set_f_ba08(r.M, r.Rjb, f_ba08);
    ground_motion g;
    g.as08 = {r.Y_as08, r.Sigest_as08, r.Sigmea_as08, r.Tau_as08, r.SigTest_as08, r.SigTmea_as08};
    // The mark of a model that does not apply keeps its value.
    const float Y_bamod = r.Y_ba08 == missing_mark ? missing_mark : f_ba08 * r.Y_ba08;
    g.ba08 = {r.Y_ba08, Y_bamod, r.Sigma_ba08, r.Tau_U_ba08, r.Sig_TU_ba08,
              r.Tau_M_ba08, r.Sig_TM_ba08};
    g.cb08 = {r.Y_cb08, r.Sigma_cb08, r.Tau_cb08, r.SigmaArb_cb08, r.SigT_cb08};
    g.cy08 = {r.Y_cy08, r.Tau_cy08, r.SigInfer_cy08, r.SigTinfer_cy08, r.SigMeas_cy08,
              r.SigTmeas_cy08};
    return g;
}

}  // namespace

const std::array<std::string_view, table_columns>& table_titles() {
    static constexpr std::array<std::string_view, table_columns> titles{
        "T",          "M",          "Az_in",      "Az_use",     "Rjb",        "Rrup_in",
        "Rrup_calc",  "Rrup_scherbaum", "Rrup_use", "Rx_calc",  "Zhyp_in",    "Zhyp_use",
        "Fhw_in",     "Fhw",        "rake",       "Dip_in",     "Dip_use",    "W_in",
        "W_use",      "Ztor_in",    "Ztor_use",   "Vs30",       "Zsd1p0_in",  "Zsd1p0_AS",
        "Zsd1p0_CY",  "Zsd2p5_in",  "Zsd2p5(km)", "AS",         "Y_as",       "Sigestv_as",
        "Sigmeav_as", "Tau_as",     "SigTest_as", "SigTmea_as", "Y_ba",       "Y-bamod",
        "Sigma_ba",   "Tau_U_ba",   "Sig_TU_ba",  "Tau_M_ba",   "Sig_TM_ba",  "Y_cb",
        "Sigma_cb",   "Tau_cb",     "Sig_Arb_cb", "SigT_cb",    "Y_cy",       "Tau_cy",
        "SigInfr_cy", "SgTinfr_cy", "SigMeas_cy", "SgTmeas_cy"};
    return titles;
}

std::array<float, 15> record_values(const scenario_inputs& s) {
    return {s.T,
            s.M,
            s.Fhw_in.value_or(missing_mark),
            s.Az_in.value_or(angle_unspecified),
            s.Rjb,
            s.Rrup_in.value_or(missing_mark),
            s.Zhyp_in.value_or(missing_mark),
            s.rake.value_or(angle_unspecified),
            s.Dip_in.value_or(missing_mark),
            s.W_in.value_or(missing_mark),
            s.Ztor_in.value_or(missing_mark),
            s.Vs30,
            s.Zsed1p0_in.value_or(missing_mark),
            s.Zsed2p5_in.value_or(missing_mark),
            s.AS};
}

std::array<float, table_columns> scenario_evaluation::table_line() const {
    const std::array<float, 15>& v = inputs;
    const derived_parameters& d = derived;
    const ground_motion& g = motion;
    return {v[0],           v[1],           d.Az_in,        d.Az_use,       v[4],
            v[5],           d.Rrup_calc,    d.Rrup_scherbaum, d.Rrup,       d.Rx,
            v[6],           d.Zhyp,         v[2],           d.Fhw,          v[7],
            v[8],           d.Dip,          v[9],           d.W,            v[10],
            d.Ztor,         v[11],          v[12],          d.Zsed1p0_AS08, d.Zsed1p0_CY08,
            v[13],          d.Zsed2p5_km,   v[14],
            g.as08.Y,       g.as08.Sigest,  g.as08.Sigmea,  g.as08.Tau,     g.as08.SigTest,
            g.as08.SigTmea,
            g.ba08.Y,       g.ba08.Y_bamod, g.ba08.Sigma,   g.ba08.Tau_U,   g.ba08.Sig_TU,
            g.ba08.Tau_M,   g.ba08.Sig_TM,
            g.cb08.Y,       g.cb08.Sigma,   g.cb08.Tau,     g.cb08.SigmaArb, g.cb08.SigT,
            g.cy08.Y,       g.cy08.Tau,     g.cy08.SigInfer, g.cy08.SigTinfer, g.cy08.SigMeas,
            g.cy08.SigTmeas};
}

ground_motion_models ground_motion_models::load(const std::filesystem::path& coefficient_dir,
                                                const std::filesystem::path& rjb2rrup_dir,
                                                const std::filesystem::path& ranges_file) {
    auto t = std::make_shared<tables>();
    t->rjb2rrup_dir = directory_name(rjb2rrup_dir);
    require_data_files(directory_name(coefficient_dir), t->rjb2rrup_dir);
    read_conversion_files(*t);
    t->coefficients = load_model_tables(coefficient_dir.string());
    find_period_rows(t->rows);
    if (!ranges_file.empty()) t->ranges.emplace(ranges_file.string());
    return ground_motion_models(std::move(t));
}

scenario_derivation ground_motion_models::derive(const scenario_inputs& inputs) const {
    scenario_record r;
    scenario_derivation out;
    out.error = checked_derivation(*tables_, record_values(inputs), r);
    if (!out.error) out.derived = derived_of(r);
    return out;
}

scenario_evaluation ground_motion_models::evaluate(const scenario_inputs& inputs) const {
    scenario_record r;
    scenario_evaluation out;
    out.inputs = record_values(inputs);
    out.error = checked_derivation(*tables_, out.inputs, r);
    if (out.error) return out;
    try {
        evaluate_record(tables_->coefficients, tables_->rows, r);
    } catch (const fatal_error& e) {
        // The one refusal of the evaluation: a period outside the tables.
        out.error = message_text(e.what());
        return out;
    }
    out.derived = derived_of(r);
    out.motion = motion_of(r);
    if (tables_->ranges) {
        for (const applicability_range* range : tables_->ranges->outside(r)) {
            out.outside_ranges.push_back(range->name());
        }
    }
    return out;
}

}  // namespace kestrelshake
