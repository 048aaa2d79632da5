// The files a run writes, read back.
#include "file_readers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kestrelshake::readers {

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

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
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    double d = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (end != s.data() + s.size()) return false;
    // A value beyond double range reads as an infinity, as float() reads it.
    // Beyond double range float() reads an infinity, below it a zero.
    if (ec == std::errc::result_out_of_range) {
        const std::size_t e = s.find_last_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        d = s.front() == '-' ? -magnitude : magnitude;
    } else if (ec != std::errc()) {
        return false;
    }
    value = static_cast<float>(d);
    return true;
}

// The next line of text from pos, without its LF or CR LF; false at the end.
bool next_line(std::string_view text, std::size_t& pos, std::string_view& line) {
    if (pos >= text.size()) return false;
    std::size_t end = text.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = next;
    return true;
}

std::string quoted(std::string_view s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\') q += '\\';
        q += c;
    }
    return q + "'";
}

not_a_table not_a_table_at(const std::string& name, std::size_t line, const std::string& why) {
    return not_a_table(name + ": not a kestrelshake output table (line " + std::to_string(line) + ": " + why + ")");
}

bool is_title_line(std::string_view line, const std::vector<table_column>& columns) {
    std::size_t k = 0, pos = 0;
    while (true) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) return k == columns.size();
        const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
        if (k == columns.size() || line.substr(pos, end - pos) != columns[k].title) return false;
        ++k;
        pos = end;
    }
}

void read_data_line(std::string_view line, std::size_t number, const std::vector<table_column>& columns,
                    std::size_t line_length, const std::string& name, std::vector<float>& values) {
    if (line.size() != line_length) {
        throw not_a_table_at(name, number,
                             std::to_string(line.size()) + " characters where a data line has " +
                                 std::to_string(line_length));
    }
    for (const table_column& c : columns) {
        const std::string_view field = trimmed(line.substr(c.start, c.width));
        float v = 0.0f;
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
    std::string_view text;
    std::size_t pos = 0;
    std::size_t line = 1;  // the line the row starts on

    bool at_end() const { return pos >= text.size(); }

    // One row into fields; the row's first line is `line` before, the next row's after.
    void row(std::vector<std::string>& fields, const std::string& name) {
        fields.clear();
        std::string field;
        bool in_quotes = false, was_quoted = false;
        const std::size_t start_line = line;
        while (pos < text.size()) {
            const char c = text[pos++];
            if (in_quotes) {
                if (c == '"' && pos < text.size() && text[pos] == '"') {
                    field += '"';
                    ++pos;
                } else if (c == '"') {
                    in_quotes = false;
                } else {
                    if (c == '\n') ++line;
                    field += c;
                }
                continue;
            }
            if (c == '"' && field.empty() && !was_quoted) {
                in_quotes = was_quoted = true;
            } else if (c == ',') {
                fields.push_back(std::move(field));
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
        if (in_quotes) {
            throw not_a_table(name + ": not a kestrelshake CSV (line " + std::to_string(start_line) +
                              ": a quoted field that never ends)");
        }
        fields.push_back(std::move(field));
    }
};

}  // namespace

table_contents read_table(std::string_view text, const std::vector<table_column>& columns,
                          std::size_t line_length, const std::string& name) {
    for (const table_column& c : columns) {
        if (c.start + c.width > line_length) throw std::invalid_argument("a column lies past the line");
    }
    table_contents t;
    std::size_t pos = 0, number = 0;
    std::string_view line;
    bool titles_seen = false;
    constexpr std::string_view units_line = "! Units of PSA, PGA:";
    while (next_line(text, pos, line)) {
        ++number;
        if (titles_seen) {
            read_data_line(line, number, columns, line_length, name, t.values);
            ++t.rows;
            continue;
        }
        if (!line.empty() && line.front() == '!') {
            if (line.starts_with(units_line)) t.units = std::string(trimmed(line.substr(units_line.size())));
            continue;
        }
        if (!is_title_line(line, columns)) throw not_a_table_at(name, number, "no column-title line after the heading");
        titles_seen = true;
    }
    if (!titles_seen) throw not_a_table_at(name, 1, "no column-title line");
    return t;
}

std::vector<std::string> read_csv_heading(std::string_view text, const std::string& name) {
    csv_cursor cursor{text};
    std::vector<std::string> heading;
    if (cursor.at_end()) return heading;
    cursor.row(heading, name);
    return heading;
}

csv_contents read_csv(std::string_view text, const std::vector<std::string>& text_columns,
                      const std::string& name) {
    csv_contents c;
    csv_cursor cursor{text};
    if (cursor.at_end()) throw not_a_table(name + ": not a kestrelshake CSV (the file is empty)");
    cursor.row(c.heading, name);
    const std::size_t n = c.heading.size();
    std::vector<bool> is_text(n);
    for (std::size_t j = 0; j < n; ++j) {
        is_text[j] = std::find(text_columns.begin(), text_columns.end(), c.heading[j]) != text_columns.end();
    }
    c.numbers.resize(n);
    c.texts.resize(n);
    std::vector<std::string> fields;
    while (!cursor.at_end()) {
        const std::size_t line = cursor.line;
        cursor.row(fields, name);
        if (fields.size() != n) {
            throw not_a_table(name + ": not a kestrelshake CSV (line " + std::to_string(line) + " holds " +
                              std::to_string(fields.size()) + " fields where the heading has " + std::to_string(n) +
                              (fields.size() == n + 1 && fields.back().empty() ? ": a comma at its end" : "") + ")");
        }
        for (std::size_t j = 0; j < n; ++j) {
            if (is_text[j]) {
                c.texts[j].push_back(std::move(fields[j]));
                continue;
            }
            float v = nan;
            if (!fields[j].empty() && !parse_number(fields[j], v)) {
                throw not_a_table(name + ": not a kestrelshake CSV (row " + std::to_string(line) + ", column " +
                                  c.heading[j] + " holds " + quoted(fields[j]) + ")");
            }
            c.numbers[j].push_back(v);
        }
        ++c.rows;
    }
    return c;
}

}  // namespace kestrelshake::readers
