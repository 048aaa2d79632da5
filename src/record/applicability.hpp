// The models' published ranges of applicability (magnitude by mechanism, distance,
// Vs30, depth to the top of rupture, dip, basin depth) and the ranges a derived
// scenario record lies outside of. Being outside a range refuses nothing: the
// range is named, so that an extrapolation does not pass unnoticed.
#pragma once

#include <string>
#include <vector>

#include "record/record.hpp"

namespace kestrelshake {

// The ranges file, in the program's data directory.
inline constexpr const char* applicability_ranges_file = "applicability/ranges.csv";

// The mechanisms a range names, in the ranges file's spelling order (any
// strike-slip reverse normal); its model is a model_code (evaluation.hpp).
enum class range_mechanism { any, strike_slip, reverse, normal };

// One row of the ranges file: a model's range of one quantity, for one mechanism
// or for any. Both bounds lie inside the range.
struct applicability_range {
    std::string model;      // AS08, BA08, CB08, CY08
    std::string quantity;   // M, Rrup, Rjb, Vs30, Ztor, Dip, Z2p5
    std::string mechanism;  // any, strike-slip, reverse, normal
    float lower = 0.0f;
    float upper = 0.0f;
    std::string unit, sources, note;
    // The texts above as read at load, for the check of every record: the
    // model, the mechanism and the record value in use that the quantity bounds.
    model_code model_of = model_code::as08;
    range_mechanism mechanism_code = range_mechanism::any;
    float (*value)(const scenario_record&) = nullptr;

    // The range's name: model:quantity, e.g. "AS08:M".
    std::string name() const { return model + ":" + quantity; }
};

// The ranges file as loaded: read-only once loaded.
class applicability_ranges {
public:
    // Reads a ranges file (comment lines beginning with '#', a heading line, then
    // one range per line). A file that cannot be read or a row that is not a
    // range is a fatal error naming the file and the line.
    explicit applicability_ranges(const std::string& file_name);

    const std::vector<applicability_range>& ranges() const { return ranges_; }

    // The ranges a record is outside of, in file order. The record has passed
    // the record checks and the derivation: the values in use are bounded (Rrup, Ztor,
    // Dip, Zsed2p5_km), and a model that gives no value for the record (an
    // unspecified rake for AS08, CB08 and CY08, an aftershock for BA08 and CB08)
    // is not checked.
    std::vector<const applicability_range*> outside(const scenario_record& record) const;

private:
    std::vector<applicability_range> ranges_;
};

// The value of a range's quantity in a record (values in use).
float bounded_value(const applicability_range& range, const scenario_record& record);

// The names of ranges separated by ';' (empty when there are none), as the
// outside_ranges column of the CSV outputs holds them.
std::string range_names(const std::vector<const applicability_range*>& ranges);
// The same for the ranges of one model only.
std::string range_names(const std::vector<const applicability_range*>& ranges,
                        const std::string& model);

// One line naming how a record lies outside a range, e.g.
// "AS08:M: M = 8.2 is outside 5 to 8 (reverse)".
std::string describe_outside(const applicability_range& range, const scenario_record& record);

}  // namespace kestrelshake
