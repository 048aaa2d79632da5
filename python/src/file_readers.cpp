// The files a run writes, read back.
#include "file_readers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kestrelshake::readers {

namespace {

// Stands in the values for a missing mark, a field of asterisks and an empty CSV number field.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Strips spaces and tabs only, so a stray CR stays and makes a number field fail. The result is a
// view into s and lives no longer than the text behind it; a blank field gives an empty view.
std::string_view trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A decimal number as Python's float() reads one (a sign, digits, a point, an
// exponent; nan, inf, infinity in any case), rounded to single precision from
// double as numpy's float32 of it is. False for anything else.
bool parse_number(std::string_view s, float& value) {
    s = trimmed(s);
    // std::from_chars takes a leading minus but no leading plus, so a plus is removed first:
    // "+1.5" is parsed as "1.5".
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    double d = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    // The number must use up the whole field: "1.5x" stops at the x and is refused. An
    // out-of-range number also moves end past its digits, so it passes here and is settled below.
    if (end != s.data() + s.size()) return false;
    // A value beyond double range reads as an infinity, as float() reads it.
    // Beyond double range float() reads an infinity, below it a zero.
    if (ec == std::errc::result_out_of_range) {
        // from_chars gives the same error code for too large and too small, so the sign of the
        // exponent decides: "1e400" becomes infinity, "1e-400" zero. The number's own sign is put
        // back afterwards, so "-1e400" is minus infinity.
        const std::size_t e = s.find_last_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        d = s.front() == '-' ? -magnitude : magnitude;
    } else if (ec != std::errc()) {
        return false;
    }
    // value is written on success only; on a false return the caller's variable keeps what it
    // held.
    value = static_cast<float>(d);
    return true;
}

// The next line of text from pos, without its LF or CR LF; false at the end.
bool next_line(std::string_view text, std::size_t& pos, std::string_view& line) {
    // A text that ends in LF has no extra empty line after it: "a\nb\n" gives "a", "b" and then
    // false, while "a\n\n" gives "a" and an empty line.
    if (pos >= text.size()) return false;
    std::size_t end = text.find('\n', pos);
    // Worked out before end is replaced below, because npos is what tells a last line without an
    // LF from one that has it.
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = next;
    return true;
}

// For error messages: the quotes show where a field begins and ends, also when it is empty, and a
// quote or backslash inside gets a backslash before it.
std::string quoted(std::string_view s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\') q += '\\';
        q += c;
    }
    return q + "'";
}

// Builds the exception without throwing it; the callers throw. Lines are counted from 1.
not_a_table not_a_table_at(const std::string& name, std::size_t line, const std::string& why) {
    return not_a_table(name + ": not a kestrelshake output table (line " + std::to_string(line) + ": " + why + ")");
}

// Compares the line's words with the titles one by one, in order. The width of the blanks between
// them does not matter, but a title that itself holds a blank can never match. A missing, extra or
// different word makes it false.
bool is_title_line(std::string_view line, const std::vector<table_column>& columns) {
    std::size_t k = 0, pos = 0;
    while (true) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) return k == columns.size();
        // After the last word find_first_of gives npos, which min cuts down to the line's length.
        const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
        // The count is tested first, so a line with more words than titles never indexes past the
        // end of columns.
        if (k == columns.size() || line.substr(pos, end - pos) != columns[k].title) return false;
        ++k;
        pos = end;
    }
}

// Appends one value per column in the order of columns, which is what makes values row by row. If
// a field is refused, the values before it in that line have already been appended.
void read_data_line(std::string_view line, std::size_t number, const std::vector<table_column>& columns,
                    std::size_t line_length, const std::string& name, std::vector<float>& values) {
    // The length must match exactly. As the table_reader constructor has checked that each column
    // ends within line_length, the substr calls below then get their full width.
    if (line.size() != line_length) {
        throw not_a_table_at(name, number,
                             std::to_string(line.size()) + " characters where a data line has " +
                                 std::to_string(line_length));
    }
    for (const table_column& c : columns) {
        const std::string_view field = trimmed(line.substr(c.start, c.width));
        float v = 0.0f;
        // The mark is tested before the number, since a mark such as -999 would otherwise be read
        // as a value. It is compared with the trimmed field, so it must be given without blanks
        // around it. A blank field is neither mark nor number and is refused.
        if ((!c.mark.empty() && field == c.mark) || (!field.empty() && field.front() == '*')) {
            v = nan;
        } else if (!parse_number(field, v)) {
            throw not_a_table_at(name, number, "column " + c.title + " holds " + quoted(field) + ", not a number");
        }
        values.push_back(v);
    }
}

// The fields of the CSV row that starts at pos, up to its line end outside quotes.
struct csv_cursor {
    // A view only: the text must outlive the cursor.
    std::string_view text;
    std::size_t pos = 0;
    std::size_t line = 1;  // the line the row starts on

    bool at_end() const { return pos >= text.size(); }

    // One row into fields; the row's first line is `line` before, the next row's after.
    void row(std::vector<std::string>& fields, const std::string& name) {
        // A row always gives at least one field, so an empty line gives a single empty one.
        // Callers test at_end first, or the end of the text would look like such a row. Example:
        // a,"b,""c""" gives the two fields a and b,"c".
        fields.clear();
        std::string field;
        bool in_quotes = false, was_quoted = false;
        const std::size_t start_line = line;
        while (pos < text.size()) {
            // pos already stands after c, so text[pos] below is the character that follows it.
            const char c = text[pos++];
            if (in_quotes) {
                if (c == '"' && pos < text.size() && text[pos] == '"') {
                    field += '"';
                    ++pos;
                } else if (c == '"') {
                    in_quotes = false;
                } else {
                    // Line ends inside quotes belong to the field but still count, so that
                    // messages about later rows name the right line.
                    if (c == '\n') ++line;
                    field += c;
                }
                continue;
            }
            // A quote opens a quoted field only as its first character; in ab"c it is ordinary
            // text. end_of_whole_rows decides by the same rule, and the two must be changed
            // together.
            if (c == '"' && field.empty() && !was_quoted) {
                in_quotes = was_quoted = true;
            } else if (c == ',') {
                fields.push_back(std::move(field));
                // A moved-from string has unspecified contents, so it is cleared before the next
                // field is built in it.
                field.clear();
                was_quoted = false;
            } else if (c == '\n') {
                ++line;
                break;
            } else if (c == '\r' && pos < text.size() && text[pos] == '\n') {
                continue;
            } else {
                field += c;
            }
        }
        // The message names the line where the row starts, since the open quote may have swallowed
        // the rest of the text.
        if (in_quotes) {
            throw not_a_table(name + ": not a kestrelshake CSV (line " + std::to_string(start_line) +
                              ": a quoted field that never ends)");
        }
        // The last field has no comma after it and is stored here; a row "a," therefore has two
        // fields, the second empty.
        fields.push_back(std::move(field));
    }
};

}  // namespace

// columns is kept by reference, not copied, so the caller's vector must outlive the reader.
table_reader::table_reader(const std::vector<table_column>& columns, std::size_t line_length, std::string name)
    : columns_(columns), line_length_(line_length), name_(std::move(name)) {
    for (const table_column& c : columns_) {
        if (c.start + c.width > line_length_) throw std::invalid_argument("a column lies past the line");
    }
}

// Works in two states kept between calls: heading lines until the title line, then data lines. A
// line split over two pieces would be taken for two lines.
void table_reader::feed(std::string_view lines) {
    constexpr std::string_view units_line = "! Units of PSA, PGA:";
    std::size_t pos = 0;
    std::string_view line;
    while (next_line(lines, pos, line)) {
        ++number_;
        // After the titles there is no skipping: a blank line or one beginning with '!' is read as
        // data too.
        if (titles_seen_) {
            read_data_line(line, number_, columns_, line_length_, name_, t_.values);
            ++t_.rows;
            continue;
        }
        if (!line.empty() && line.front() == '!') {
            // units stays unset if the heading has no such line; if it has several, the last one
            // counts.
            if (line.starts_with(units_line)) t_.units = std::string(trimmed(line.substr(units_line.size())));
            continue;
        }
        // The first line not beginning with '!' must be the title line.
        if (!is_title_line(line, columns_)) {
            throw not_a_table_at(name_, number_, "no column-title line after the heading");
        }
        titles_seen_ = true;
    }
}

// Moves the contents out, so it is called once, after the last piece. A table with titles but no
// data lines is valid and has zero rows.
table_contents table_reader::finish() {
    if (!titles_seen_) throw not_a_table_at(name_, 1, "no column-title line");
    return std::move(t_);
}

table_contents read_table(std::string_view text, const std::vector<table_column>& columns,
                          std::size_t line_length, const std::string& name) {
    table_reader reader(columns, line_length, name);
    reader.feed(text);
    return reader.finish();
}

std::vector<std::string> read_csv_heading(std::string_view text, const std::string& name) {
    csv_cursor cursor{text};
    std::vector<std::string> heading;
    if (cursor.at_end()) return heading;
    cursor.row(heading, name);
    return heading;
}

csv_reader::csv_reader(std::vector<std::string> text_columns, std::string name)
    : text_columns_(std::move(text_columns)), name_(std::move(name)) {}

// Each piece gets a new cursor, which starts at the line number the previous piece reached. The
// heading comes from the first piece that is not empty.
void csv_reader::feed(std::string_view rows) {
    csv_cursor cursor{rows, 0, line_};
    if (!heading_read_ && !cursor.at_end()) {
        cursor.row(c_.heading, name_);
        heading_read_ = true;
        const std::size_t n = c_.heading.size();
        is_text_.resize(n);
        for (std::size_t j = 0; j < n; ++j) {
            // Decided once by name and then used by position for each row. A name in text_columns
            // that the heading lacks has no effect here.
            is_text_[j] = std::find(text_columns_.begin(), text_columns_.end(), c_.heading[j]) != text_columns_.end();
        }
        // Both lists get a slot for each column, so one index serves both; the slot of the other
        // kind stays empty.
        c_.numbers.resize(n);
        c_.texts.resize(n);
    }
    const std::size_t n = c_.heading.size();
    while (!cursor.at_end()) {
        // Taken before row() moves cursor.line on, so that messages name the line where this row
        // starts.
        const std::size_t line = cursor.line;
        cursor.row(fields_, name_);
        // A blank line counts as a row of one empty field, so it is refused here unless the
        // heading has just one column.
        if (fields_.size() != n) {
            throw not_a_table(name_ + ": not a kestrelshake CSV (line " + std::to_string(line) + " holds " +
                              std::to_string(fields_.size()) + " fields where the heading has " + std::to_string(n) +
                              (fields_.size() == n + 1 && fields_.back().empty() ? ": a comma at its end" : "") + ")");
        }
        for (std::size_t j = 0; j < n; ++j) {
            if (is_text_[j]) {
                c_.texts[j].push_back(std::move(fields_[j]));
                continue;
            }
            float v = nan;
            // Only a truly empty field becomes NaN; one of blanks goes to parse_number and is
            // refused.
            if (!fields_[j].empty() && !parse_number(fields_[j], v)) {
                throw not_a_table(name_ + ": not a kestrelshake CSV (row " + std::to_string(line) + ", column " +
                                  c_.heading[j] + " holds " + quoted(fields_[j]) + ")");
            }
            c_.numbers[j].push_back(v);
        }
        ++c_.rows;
    }
    line_ = cursor.line;
}

// Moves the contents out, so it is called once. An empty file is an error here, whereas
// read_csv_heading returns an empty heading for it.
csv_contents csv_reader::finish() {
    if (!heading_read_) throw not_a_table(name_ + ": not a kestrelshake CSV (the file is empty)");
    return std::move(c_);
}

csv_contents read_csv(std::string_view text, const std::vector<std::string>& text_columns,
                      const std::string& name) {
    csv_reader reader(text_columns, name);
    reader.feed(text);
    return reader.finish();
}

std::size_t end_of_whole_rows(std::string_view text, bool quoted_fields) {
    if (!quoted_fields) {
        // Without quotes each LF ends a row: "ab\ncd" gives 3, and "cd" waits for more text.
        const std::size_t last = text.rfind('\n');
        return last == std::string_view::npos ? 0 : last + 1;
    }
    // The rules of csv_cursor::row, without keeping the fields: a quote opens a
    // quoted field only at the field's start, a doubled quote inside is one quote.
    std::size_t end = 0;
    // The scan starts outside quotes, so text must begin at the start of a row.
    bool in_quotes = false, field_empty = true, was_quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_quotes) {
            // A doubled quote cut in two by the text's end looks like a closing quote, but no LF
            // follows it here, so end stays before this row. The row is scanned again from its
            // start once more text is there.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
                field_empty = false;
            } else if (c == '"') {
                in_quotes = false;
            } else {
                field_empty = false;
            }
        } else if (c == '"' && field_empty && !was_quoted) {
            in_quotes = was_quoted = true;
        } else if (c == ',' || c == '\n') {
            field_empty = true;
            was_quoted = false;
            // Only an LF outside quotes moves end; one inside a quoted field is part of the field.
            if (c == '\n') end = i + 1;
        } else if (!(c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            field_empty = false;
        }
    }
    return end;
}

}  // namespace kestrelshake::readers
