// The files a run writes read back: the fixed-width output table and the CSV
// of a run or a grid. Plain C++ (no Python), so that the parsing is fast and
// can be fuzzed on its own; the Python readers wrap it.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelshake::readers {

// A file that is not what the reader reads; the message names the line.
struct not_a_table : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One column of the fixed-width table: its title, where its field starts in a
// data line (from 0), its width, and the text of the missing mark in it (a
// value that is no value), empty where a field of that text is a value.
struct table_column {
    std::string title;
    std::size_t start = 0, width = 0;
    std::string mark;
};

struct table_contents {
    std::size_t rows = 0;
    std::vector<float> values;          // rows x columns, row by row; NaN for a mark or asterisks
    std::optional<std::string> units;   // of the heading's line "! Units of PSA, PGA: ..."
};

// Reads a table of data lines of line_length characters after its heading
// (lines beginning with '!') and its column-title line. name is the file's name
// in messages. Throws not_a_table naming the line where the text differs.
table_contents read_table(std::string_view text, const std::vector<table_column>& columns,
                          std::size_t line_length, const std::string& name);

// The same, the text fed in pieces of whole lines, in order, so that a large
// file need not be held whole.
class table_reader {
public:
    table_reader(const std::vector<table_column>& columns, std::size_t line_length, std::string name);
    void feed(std::string_view whole_lines);
    table_contents finish();

private:
    const std::vector<table_column>& columns_;
    std::size_t line_length_;
    std::string name_;
    table_contents t_;
    std::size_t number_ = 0;
    bool titles_seen_ = false;
};

// The cells of a CSV: its heading and, column by column, either float values
// (an empty field NaN; nan, inf and -inf read as such) or texts.
struct csv_contents {
    std::vector<std::string> heading;
    std::size_t rows = 0;
    std::vector<std::vector<float>> numbers;     // per column; empty for a text column
    std::vector<std::vector<std::string>> texts;  // per column; empty for a number column
};

// Only the heading (the first row); empty when the file is empty. A quoted
// field that never ends throws not_a_table.
std::vector<std::string> read_csv_heading(std::string_view text, const std::string& name);

// Reads a CSV (fields separated by commas, a field in double quotes may hold
// commas, quotes doubled and line ends; rows end in LF or CR LF) whose columns
// named in text_columns hold texts and the others numbers. Every row must hold
// as many fields as the heading. Throws not_a_table naming the line.
csv_contents read_csv(std::string_view text, const std::vector<std::string>& text_columns,
                      const std::string& name);

// The same, the text fed in pieces of whole rows (no quoted field open at a
// piece's end), in order.
class csv_reader {
public:
    csv_reader(std::vector<std::string> text_columns, std::string name);
    void feed(std::string_view whole_rows);
    csv_contents finish();

private:
    std::vector<std::string> text_columns_;
    std::string name_;
    csv_contents c_;
    std::vector<bool> is_text_;
    std::vector<std::string> fields_;
    std::size_t line_ = 1;
    bool heading_read_ = false;
};

// The length of the longest start of text that ends a line (a row, when
// quoted_fields: outside a quoted field); 0 when no line ends in it.
std::size_t end_of_whole_rows(std::string_view text, bool quoted_fields);

}  // namespace kestrelshake::readers
