// The texts of the statistics options, as the command line and the server read them.
#include "driver/statistics_options.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "kestrelshake/error.hpp"
#include "kestrelshake/missing.hpp"

namespace kestrelshake {

// Turns option texts into values and hands back any refusal as text, an empty string meaning
// success. Lists are cut at commas, and each item passes strtod and then the caller's check;
// weights are tried as inline text before a file name; a scenario is filled by record position.
// Numbers accepted before a refusal stay in the output list, so the returned text must be tested
// first.
std::string parse_numbers(std::string_view text, std::vector<double>& values, std::string (*check)(double)) {
    values.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(',', start);
        const std::string item(text.substr(start, end == std::string_view::npos ? end : end - start));
        char* stop = nullptr;
        const double v = std::strtod(item.c_str(), &stop);
        // Both "0.4,,0.6" and a trailing comma give an empty item and are refused; strtod must
        // also consume the whole item, so "5km" fails.
        if (item.empty() || stop != item.c_str() + item.size()) return "'" + item + "' is not a number";
        if (std::string refusal = check(v); !refusal.empty()) return refusal;
        values.push_back(v);
        if (end == std::string_view::npos) return {};
        start = end + 1;
    }
}

std::string any_number(double v) { return std::isfinite(v) ? std::string() : "a number must be finite"; }

std::string read_weights(const std::string& text, weight_schedule& schedule, bool file_allowed) {
    model_weights w{};
    const std::string refusal = parse_weights(text, w);
    if (refusal.empty()) {
        schedule = weight_schedule(w);
        return {};
    }
    // A comma or equals sign marks inline weights, so their own refusal is returned rather than
    // that of a file read.
    if (file_allowed && text.find('=') == std::string::npos && text.find(',') == std::string::npos) {
        try {
            schedule = weight_schedule::read_csv(text);
            return {};
        } catch (const fatal_error& e) {
            return e.what();
        }
    }
    return refusal;
}

scenario_inputs scenario_of(const std::array<std::vector<float>, nvalues_record>& v) {
    const auto given = [&](int i) -> std::optional<float> {
        if (v[i].empty()) return std::nullopt;
        return v[i].front();
    };
    const auto required = [&](int i) { return v[i].empty() ? missing_mark : v[i].front(); };
    scenario_inputs s;
    s.M = required(1);
    s.Fhw_in = given(2);
    s.Az_in = given(3);
    // Applies only when both are absent; an azimuth given alone leaves the flag unset.
    if (!s.Fhw_in && !s.Az_in) s.Fhw_in = 0.0f;
    s.Rjb = required(4);
    s.Rrup_in = given(5);
    s.Zhyp_in = given(6);
    s.rake = given(7);
    s.Dip_in = given(8);
    s.W_in = given(9);
    s.Ztor_in = given(10);
    s.Vs30 = required(11);
    s.Zsed1p0_in = given(12);
    s.Zsed2p5_in = given(13);
    s.AS = v[14].empty() ? 0.0f : v[14].front();
    return s;
}

}  // namespace kestrelshake
