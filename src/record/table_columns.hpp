// The 52 columns of the output table, each once: its title, the record value
// it shows, how that value is scaled and the field it is written in. The
// fixed-width table, its CSV twin, the facade's table line and Python's frame
// all take their columns from here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "record/record.hpp"

namespace kestrelshake {

enum class column_form { fixed, scientific, integer };

// How a column's value is scaled before it is written: medians of PSA and PGA
// by the unit factor, the BA08 small-magnitude column also by f_ba08.
enum class column_scale { none, acc_factor, f_ba08_acc_factor };

struct table_column {
    std::string_view title;
    int blanks_before_title;
    float (*value)(const scenario_record&);
    int blanks_before_value;
    column_form form;
    int w;  // field width (the scientific form is 10 wide)
    int d;  // decimals
    column_scale scale = column_scale::none;
    // The record input the column shows (as read; the azimuth as the
    // derivation leaves it), or none.
    float record_inputs::*input = nullptr;
};

inline constexpr std::size_t ncolumns_output = 52;

// The columns in table order.
extern const std::array<table_column, ncolumns_output> table_column_list;

// Whether the missing mark in a column stands for no value: a model's result
// (every scientific column but the period) or an input that a negative value
// leaves unspecified. Elsewhere -9.99 is a value: an azimuth, a rake, Rx.
bool marks_no_value(const table_column& column);

// The value a column shows for a record, scaled (acc_factor: the unit factor
// of PSA and PGA medians; f_ba08: f_ba08_of the record); the missing mark
// stays the missing mark.
float column_value(const table_column& column, const scenario_record& record,
                   const float& acc_factor, const float& f_ba08);

// The 52 values of a record's table line in column order, scaled, before their
// fields round them.
std::array<float, ncolumns_output> table_values(const scenario_record& record,
                                                const float& acc_factor);

// The column showing a record input.
const table_column& column_of_input(float record_inputs::*input);

// The title of the column that shows a record value (the function of a
// column's value), or an empty text when no column shows it.
std::string_view title_of_value(float (*value)(const scenario_record&));

// The unit factor of PSA and PGA medians: 981 for cm/s/s, 1 for g and for PGV (T < 0).
float acc_factor_of(const float& T, const bool& output_in_gals);

}  // namespace kestrelshake
