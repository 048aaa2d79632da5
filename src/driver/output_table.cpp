// The output table: its 52 columns and the unit factor of the medians.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "driver/output_table.hpp"
#include "kestrelshake/missing.hpp"
#include "text/format.hpp"

namespace kestrelshake {

namespace {

enum class form { fixed, scientific, integer };

// How a column's value is scaled before it is written.
enum class scale { none, acc_factor, f_ba08_acc_factor };

struct column {
    const char* title;
    int blanks_before_title;
    float scenario_record::*value;
    int blanks_before_value;
    form field;
    int w;
    int d;
    scale factor = scale::none;
};

using r = scenario_record;
constexpr int sci = 10;

const std::array<column, ncolumns_output> columns{{
    {"T", 10, &r::T, 1, form::scientific, sci, 3},
    {"M", 4, &r::M, 1, form::fixed, 4, 2},
    {"Az_in", 3, &r::Az_in, 1, form::fixed, 7, 1},
    {"Az_use", 1, &r::az, 1, form::fixed, 6, 1},
    {"Rjb", 3, &r::Rjb, 1, form::fixed, 5, 1},
    {"Rrup_in", 1, &r::Rrup_in, 1, form::fixed, 7, 1},
    {"Rrup_calc", 1, &r::Rrup_calc, 3, form::fixed, 7, 1},
    {"Rrup_scherbaum", 1, &r::Rrup_scherbaum, 9, form::fixed, 6, 1},
    {"Rrup_use", 1, &r::Rrup, 3, form::fixed, 6, 1},
    {"Rx_calc", 1, &r::Rx, 1, form::fixed, 7, 1},
    {"Zhyp_in", 1, &r::Zhyp_in, 2, form::fixed, 6, 2},
    {"Zhyp_use", 1, &r::Zhyp, 3, form::fixed, 6, 2},
    {"Fhw_in", 1, &r::Fhw_in, 5, form::integer, 2, 0},
    {"Fhw", 1, &r::Fhw, 2, form::integer, 2, 0},
    {"rake", 3, &r::rake, 1, form::fixed, 6, 1},
    {"Dip_in", 1, &r::Dip_in, 1, form::fixed, 6, 1},
    {"Dip_use", 1, &r::Dip, 4, form::fixed, 4, 1},
    {"W_in", 3, &r::W_in, 1, form::fixed, 6, 1},
    {"W_use", 1, &r::W, 1, form::fixed, 5, 1},
    {"Ztor_in", 1, &r::Ztor_in, 3, form::fixed, 5, 1},
    {"Ztor_use", 1, &r::Ztor, 5, form::fixed, 4, 1},
    {"Vs30", 3, &r::Vs30, 1, form::fixed, 6, 1},
    {"Zsd1p0_in", 1, &r::Zsed1p0_in, 3, form::fixed, 7, 1},
    {"Zsd1p0_AS", 1, &r::Zsed1p0_AS08, 3, form::fixed, 7, 1},
    {"Zsd1p0_CY", 1, &r::Zsed1p0_CY08, 3, form::fixed, 7, 1},
    {"Zsd2p5_in", 1, &r::Zsed2p5_in, 3, form::fixed, 7, 1},
    {"Zsd2p5(km)", 1, &r::Zsed2p5_km, 4, form::fixed, 7, 3},
    {"AS", 1, &r::AS, 2, form::integer, 1, 0},
    {"Y_as", 7, &r::Y_as08, 1, form::scientific, sci, 3, scale::acc_factor},
    {"Sigestv_as", 1, &r::Sigest_as08, 1, form::scientific, sci, 3},
    {"Sigmeav_as", 1, &r::Sigmea_as08, 1, form::scientific, sci, 3},
    {"Tau_as", 5, &r::Tau_as08, 1, form::scientific, sci, 3},
    {"SigTest_as", 1, &r::SigTest_as08, 1, form::scientific, sci, 3},
    {"SigTmea_as", 1, &r::SigTmea_as08, 1, form::scientific, sci, 3},
    {"Y_ba", 7, &r::Y_ba08, 1, form::scientific, sci, 3, scale::acc_factor},
    {"Y-bamod", 4, &r::Y_ba08, 1, form::scientific, sci, 3, scale::f_ba08_acc_factor},
    {"Sigma_ba", 3, &r::Sigma_ba08, 1, form::scientific, sci, 3},
    {"Tau_U_ba", 3, &r::Tau_U_ba08, 1, form::scientific, sci, 3},
    {"Sig_TU_ba", 2, &r::Sig_TU_ba08, 1, form::scientific, sci, 3},
    {"Tau_M_ba", 3, &r::Tau_M_ba08, 1, form::scientific, sci, 3},
    {"Sig_TM_ba", 2, &r::Sig_TM_ba08, 1, form::scientific, sci, 3},
    {"Y_cb", 7, &r::Y_cb08, 1, form::scientific, sci, 3, scale::acc_factor},
    {"Sigma_cb", 3, &r::Sigma_cb08, 1, form::scientific, sci, 3},
    {"Tau_cb", 5, &r::Tau_cb08, 1, form::scientific, sci, 3},
    {"Sig_Arb_cb", 1, &r::SigmaArb_cb08, 1, form::scientific, sci, 3},
    {"SigT_cb", 4, &r::SigT_cb08, 1, form::scientific, sci, 3},
    {"Y_cy", 7, &r::Y_cy08, 1, form::scientific, sci, 3, scale::acc_factor},
    {"Tau_cy", 5, &r::Tau_cy08, 1, form::scientific, sci, 3},
    {"SigInfr_cy", 1, &r::SigInfer_cy08, 1, form::scientific, sci, 3},
    {"SgTinfr_cy", 1, &r::SigTinfer_cy08, 1, form::scientific, sci, 3},
    {"SigMeas_cy", 1, &r::SigMeas_cy08, 1, form::scientific, sci, 3},
    {"SgTmeas_cy", 1, &r::SigTmeas_cy08, 1, form::scientific, sci, 3},
}};

float scaled_value(const column& c, const scenario_record& record, const float& acc_factor,
                   const float& f_ba08) {
    const float value = record.*(c.value);
    // The mark of a model that does not apply is no median: it keeps its value.
    if (value == missing_mark) return value;
    switch (c.factor) {
        case scale::acc_factor:
            return acc_factor * value;
        case scale::f_ba08_acc_factor: {
            const float factor = f_ba08 * acc_factor;
            return factor * value;
        }
        case scale::none:
            break;
    }
    return value;
}

char* put_field(char* out, const column& c, const float& value) {
    switch (c.field) {
        case form::fixed:
            return put_fixed(out, value, c.w, c.d);
        case form::scientific:
            return put_scientific(out, value);
        case form::integer:
            return put_integer(out, value, c.w);
    }
    return out;
}

}  // namespace

void set_acc_factor(const float& T, const bool& output_in_gals, float& acc_factor) {
    acc_factor = (T >= 0.0f && output_in_gals) ? 981.0f : 1.0f;
}

const char* column_title(int i) { return columns[static_cast<std::size_t>(i)].title; }

bool column_value(int i, const scenario_record& record, const float& acc_factor,
                  const float& f_ba08, float& value) {
    const column& c = columns[static_cast<std::size_t>(i)];
    if (record.*(c.value) == missing_mark) return false;
    value = scaled_value(c, record, acc_factor, f_ba08);
    return true;
}

void format_title_line(std::string& line) {
    line.clear();
    for (const column& c : columns) {
        line.append(static_cast<std::size_t>(c.blanks_before_title), ' ');
        line.append(c.title);
    }
}

std::array<float, ncolumns_output> data_line_values(const scenario_record& record, const float& acc_factor,
                                       const float& f_ba08) {
    std::array<float, ncolumns_output> values{};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        values[i] = scaled_value(columns[i], record, acc_factor, f_ba08);
    }
    return values;
}

void format_data_line(const scenario_record& record, const float& acc_factor,
                      const float& f_ba08, std::string& line) {
    line.assign(len_output_line, ' ');
    char* out = line.data();
    for (const column& c : columns) {
        out = put_field(out + c.blanks_before_value, c, scaled_value(c, record, acc_factor, f_ba08));
    }
}

void non_finite_columns(const scenario_record& record, const float& acc_factor,
                        const float& f_ba08, std::string& titles) {
    titles.clear();
    for (const column& c : columns) {
        if (std::isfinite(scaled_value(c, record, acc_factor, f_ba08))) continue;
        if (!titles.empty()) titles += ", ";
        titles += c.title;
    }
}

void append_progress_line(std::string& text, const float& M, const float& Rjb, const float& T) {
    constexpr std::string_view head = "+Compute output for M, Rjb, T= ";
    constexpr std::size_t length = head.size() + 4 + 1 + 5 + 1 + 15 + 1;
    const std::size_t at = text.size();
    text.resize(at + length);
    char* out = text.data() + at;
    out = std::copy(head.begin(), head.end(), out);
    out = put_fixed(out, M, 4, 2);
    *out++ = ' ';
    out = put_fixed(out, Rjb, 5, 1);
    *out++ = ' ';
    out = put_fixed(out, T, 15, 8);
    *out = '\n';
}

}  // namespace kestrelshake
