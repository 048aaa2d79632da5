// The cms command: the facade's conditional mean spectrum written as CSV.
#include "driver/cms.hpp"

#include <cmath>
#include <fstream>
#include <iostream>

#include "driver/csv_table.hpp"
#include "kestrelshake/driver.hpp"
#include "kestrelshake/error.hpp"
#include "record/applicability.hpp"

namespace kestrelshake {

namespace {

// Computes one scenario's conditional mean spectrum and writes it as CSV, with conditional
// covariance matrices when a file is named for them. run_cms loads the models, evaluates the
// request once and hands the same result to write_spectrum and write_covariance, so both outputs
// agree. Numeric fields pass through this helper, which narrows them to float before formatting.
// Failures travel as fatal_error up to run_cms, which turns them into a message and exit status 1.
std::string number(double value) { return csv_number(static_cast<float>(value)); }

// The fields that name the condition and conventions, the same on every row.
std::string conventions(const cms_request& q, const cms_result& r) {
    return number(q.Tstar) + ',' + std::string(condition_name(q.condition.on)) + ',' +
           number(q.condition.value) + ',' + number(r.level) + ',' + sigma_kind_text(q.kind) + ',' +
           csv_text(cms_method_source) + ',' + csv_text(cms_correlation_source);
}

void write_spectrum(const cms_request& q, const cms_result& r, std::ostream& out) {
    // Built once because these fields depend on the request and result, not on the period or
    // model.
    const std::string tail = conventions(q, r);
    for (std::size_t j = 0; j < cms_columns.size(); ++j) out << (j == 0 ? "" : ",") << cms_columns[j];
    out << '\n';
    for (const cms_point& p : r.points) {
        const std::string T = number(p.T) + ',';
        for (std::size_t k = 0; k < model_count; ++k) {
            out << T << model_names[k] << ',';
            if (p.used[k]) {
                out << number(p.median[k]) << ',' << number(p.sigma[k]) << ',' << number(p.rho) << ','
                    << number(r.epsilon[k]) << ',';
            } else {
                // Keeps the columns aligned for a model not used at this period: median, sigma and
                // epsilon stay empty, while rho, which belongs to the period, is still written.
                out << ",," << number(p.rho) << ",,";
            }
            out << number(r.prior[k]) << ',' << number(r.posterior[k]) << ',';
            // The mean is held as a logarithm, so exp brings it back to the median's scale;
            // sigma_ln stays logarithmic.
            if (p.used[k]) out << number(std::exp(p.mean_ln[k])) << ',' << number(p.sigma_ln[k]);
            else out << ',';
            out << ',' << tail << '\n';
        }
        // The combined row has no sigma, prior or posterior; the doubled and tripled commas hold
        // those columns empty.
        out << T << "combined," << number(p.combined_median) << ",," << number(p.rho) << ','
            << number(r.combined_epsilon) << ",,," << number(std::exp(p.combined_mean_ln)) << ','
            << number(p.combined_sigma_ln) << ',' << tail << '\n';
    }
}

// One matrix per model and the combination: a heading of the periods, then
// one row per period.
void write_covariance(const cms_result& r, std::ostream& out) {
    const std::size_t n = r.points.size();
    out << "model,T";
    for (const cms_point& p : r.points) out << ',' << number(p.T);
    out << '\n';
    const auto matrix = [&](std::string_view name, const std::vector<double>& c) {
        // A matrix that was not filled gives no rows, and indexing it below would read out of
        // bounds.
        if (c.empty()) return;
        for (std::size_t i = 0; i < n; ++i) {
            out << name << ',' << number(r.points[i].T);
            // The matrix is stored row by row: with n = 3, row 1 and column 2 are c[5].
            for (std::size_t j = 0; j < n; ++j) out << ',' << number(c[i * n + j]);
            out << '\n';
        }
    };
    for (std::size_t k = 0; k < model_count; ++k) matrix(model_names[k], r.model_covariance[k]);
    matrix("combined", r.covariance);
}

void written(std::ostream& out, const std::string& name) {
    // Buffered output may fail only when it reaches the device, so the flush must come before the
    // test.
    out.flush();
    if (!out) throw fatal_error(" ERROR: could not write " + name + " (disk full or device error); QUITTING!");
}

std::ofstream opened(const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    if (!out) {
        throw fatal_error(" ERROR: could not open output file " + file +
                          " for writing (no such directory or no permission); QUITTING!");
    }
    return out;
}

}  // namespace

void write_cms_spectrum(const cms_request& request, const ground_motion_models& models, std::ostream& out) {
    write_spectrum(request, conditional_mean_spectrum(models, request), out);
}

int run_cms(const cms_command& command, std::ostream& data, std::ostream& messages) {
    try {
        const std::string dir = data_location();
        const ground_motion_models models = ground_motion_models::load(
            dir + "coefficients", dir + "rjb2rrup", dir + applicability_ranges_file);
        cms_request q = command.request;
        // The file name alone decides whether covariances are computed, replacing whatever the
        // request held.
        q.covariance = !command.covariance_file.empty();
        // Evaluated before a file is opened, so a refused request leaves existing output files as
        // they were.
        const cms_result r = conditional_mean_spectrum(models, q);
        if (command.output_file.empty()) {
            write_spectrum(q, r, data);
            written(data, "the spectrum");
        } else {
            std::ofstream out = opened(command.output_file);
            write_spectrum(q, r, out);
            written(out, command.output_file);
        }
        if (q.covariance) {
            // The spectrum is already complete here; a failure from now on returns 1 but leaves it
            // written.
            std::ofstream out = opened(command.covariance_file);
            write_covariance(r, out);
            written(out, command.covariance_file);
        }
        return 0;
    } catch (const fatal_error& e) {
        messages << e.what() << '\n';
        return 1;
    }
}

}  // namespace kestrelshake
