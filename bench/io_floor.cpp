// The unavoidable text work of a run, done as fast as it can be done exactly,
// for comparison with the program: read each record line of a control file
// (large blocks, a search for the line end), parse its fifteen values
// (std::from_chars), and write the record's console lines and its
// 492-character table line with the program's own field formatter, byte for
// byte what the program writes. What the text cannot give (the derived values
// and the four models' results) comes from a values file made beforehand by
// the program's record path, so the floor formats exactly the program's numbers.
//
// Usage: io_floor prepare CONTROL VALUES          (the record path; not timed)
//        io_floor CONTROL VALUES TABLE CONSOLE   (the floor; data lines and
//                                                  record console lines only)
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/output_table.hpp"
#include "models/coefficient_files.hpp"
#include "kestrelshake/scenario.hpp"
#include "record/record.hpp"
#include "text/console.hpp"
#include "text/fixed_text.hpp"
#include "text/numbers.hpp"
#include "text/units.hpp"

namespace ks = kestrelshake;

namespace {

constexpr std::size_t block = 1 << 20;
constexpr std::size_t write_block = 1 << 16;

// One record of the values file: what it wrote to the console before its
// progress line, whether it was evaluated, and then its values and factors.
struct values_record {
    std::uint8_t evaluated = 0;
    std::string console;
    ks::scenario_record record;
    float acc_factor = 1.0f;
    float f_ba08 = 1.0f;
};

void put_bytes(std::FILE* f, const void* p, std::size_t n) {
    if (std::fwrite(p, 1, n, f) != n) throw ks::fatal_error("values file: write failed");
}
void get_bytes(std::FILE* f, void* p, std::size_t n) {
    if (std::fread(p, 1, n, f) != n) throw ks::fatal_error("values file: ends early");
}

void write_values_record(std::FILE* f, const values_record& v) {
    put_bytes(f, &v.evaluated, 1);
    const auto n = static_cast<std::uint32_t>(v.console.size());
    put_bytes(f, &n, sizeof n);
    put_bytes(f, v.console.data(), n);
    if (v.evaluated == 0) return;
    put_bytes(f, &v.record, sizeof v.record);
    put_bytes(f, &v.acc_factor, sizeof v.acc_factor);
    put_bytes(f, &v.f_ba08, sizeof v.f_ba08);
}

void read_values_record(std::FILE* f, values_record& v) {
    get_bytes(f, &v.evaluated, 1);
    std::uint32_t n = 0;
    get_bytes(f, &n, sizeof n);
    v.console.resize(n);
    get_bytes(f, v.console.data(), n);
    if (v.evaluated == 0) return;
    get_bytes(f, &v.record, sizeof v.record);
    get_bytes(f, &v.acc_factor, sizeof v.acc_factor);
    get_bytes(f, &v.f_ba08, sizeof v.f_ba08);
}

std::string setting(const int& lun, std::vector<std::string>& comment) {
    int ncomments = 0;
    ks::skipcmnt(lun, comment, ncomments);
    std::string line;
    ks::read_line(lun, line);
    std::string text = ks::blank_text(ks::len_path);
    ks::set_text(text, line);
    int nc = 0;
    ks::trim_c(text, nc);
    return text;
}

bool is_stop(std::string_view content) {
    if (content.size() < 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = content[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != "STOP"[i]) return false;
    }
    return true;
}

std::string_view content_of(std::string_view line) {
    line = line.substr(0, ks::len_record);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// The record path of the program for each record, its results into the values
// file; the file starts with the number of lines before the first record.
int prepare(const char* control, const char* values_file) {
    const int lun = 99;
    ks::open_unit_read(lun, control);
    std::vector<std::string> comment(200, ks::blank_text(79));
    setting(lun, comment);  // version
    setting(lun, comment);  // heading
    std::string models = setting(lun, comment);
    std::string conversion = setting(lun, comment);
    setting(lun, comment);  // output file
    const std::string units = setting(lun, comment);
    const bool in_gals = units[0] == 'Y' || units[0] == 'y';
    int ncomments = 0;
    ks::skipcmnt(lun, comment, ncomments);
    int nc_models = 0;
    ks::trim_c(models, nc_models);
    const ks::model_tables tables = ks::load_model_tables_at(ks::leading(models, nc_models));
    ks::rjb2rrup_cache cache;

    std::FILE* out = std::fopen(values_file, "wb");
    if (out == nullptr) throw ks::fatal_error(std::string("cannot write ") + values_file);
    const std::int32_t lines_before = ks::unit_line_number(lun);
    put_bytes(out, &lines_before, sizeof lines_before);
    values_record v;
    std::string_view line;
    float inputs[ks::nvalues_record];
    while (ks::read_line_view(lun, line)) {
        const std::string_view content = content_of(line);
        if (is_stop(content) || !ks::read_values_from_text(content, inputs, ks::nvalues_record)) break;
        v = values_record{};
        ks::scenario_record& r = v.record;
        ks::set_record_inputs(inputs, r.in);
        v.acc_factor = ks::acc_factor_of(r.in.T, in_gals);
        const char* fault = ks::derive_with_note(conversion, r, cache, v.console);
        if (fault != nullptr) {
            v.console.append(fault).push_back('\n');
        } else {
            v.evaluated = 1;
            ks::evaluate_record(tables, r);
            v.f_ba08 = ks::f_ba08_of(r);
        }
        write_values_record(out, v);
    }
    ks::close_unit(lun);
    return std::fclose(out) == 0 ? 0 : 1;
}

// Reads a file in large blocks and hands out its lines (without LF or CR LF).
class line_reader {
public:
    explicit line_reader(std::FILE* f) : f_(f), buffer_(block) {}
    bool next(std::string_view& line) {
        while (true) {
            const char* start = buffer_.data() + begin_;
            const auto* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
            if (nl != nullptr) {
                line = std::string_view(start, static_cast<std::size_t>(nl - start));
                begin_ += line.size() + 1;
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                return true;
            }
            if (!refill()) {
                if (begin_ == end_) return false;
                line = std::string_view(start, end_ - begin_);
                begin_ = end_;
                return true;
            }
        }
    }

private:
    bool refill() {
        if (eof_) return false;
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
        const std::size_t n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, f_);
        end_ += n;
        eof_ = n == 0;
        return n != 0;
    }
    std::FILE* f_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
};

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// The fifteen values of a record line; false when it does not hold them.
bool parse_values(std::string_view text, float* values) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < ks::nvalues_record; ++i) {
        while (p < end && is_separator(*p)) ++p;
        const auto result = std::from_chars(p, end, values[i]);
        if (result.ec != std::errc()) return false;
        p = result.ptr;
    }
    return true;
}

// Appends text to a buffer handed to the file in blocks.
void emit(std::FILE* f, std::string& pending, std::string_view text) {
    pending.append(text);
    if (pending.size() >= write_block) {
        put_bytes(f, pending.data(), pending.size());
        pending.clear();
    }
}

int floor_run(const char* control, const char* values_file, const char* table_file,
              const char* console_file) {
    std::FILE* in = std::fopen(control, "rb");
    std::FILE* values = std::fopen(values_file, "rb");
    std::FILE* table = std::fopen(table_file, "wb");
    std::FILE* console = std::fopen(console_file, "wb");
    if (!in || !values || !table || !console) throw ks::fatal_error("cannot open the files");
    std::setvbuf(values, nullptr, _IOFBF, block);
    line_reader reader(in);
    std::int32_t lines_before = 0;
    get_bytes(values, &lines_before, sizeof lines_before);
    std::string_view line;
    for (std::int32_t i = 0; i < lines_before && reader.next(line); ++i) {
    }
    values_record v;
    std::string table_pending, console_pending, text, data_line;
    float inputs[ks::nvalues_record];
    while (reader.next(line)) {
        const std::string_view content = content_of(line);
        if (is_stop(content) || !parse_values(content, inputs)) break;
        read_values_record(values, v);
        text.assign(v.console);
        if (v.evaluated != 0) {
            ks::append_progress_line(text, inputs[1], inputs[4], inputs[0]);
            ks::format_data_line(v.record, v.acc_factor, v.f_ba08, data_line);
            data_line.push_back('\n');
            emit(table, table_pending, data_line);
        }
        emit(console, console_pending, text);
    }
    put_bytes(table, table_pending.data(), table_pending.size());
    put_bytes(console, console_pending.data(), console_pending.size());
    const bool closed = std::fclose(table) == 0 && std::fclose(console) == 0;
    std::fclose(in);
    std::fclose(values);
    return closed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string_view(argv[1]) == "prepare") return prepare(argv[2], argv[3]);
        if (argc == 5) return floor_run(argv[1], argv[2], argv[3], argv[4]);
    } catch (const ks::fatal_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: %s prepare CONTROL VALUES\n       %s CONTROL VALUES TABLE CONSOLE\n",
                 argv[0], argv[0]);
    return 2;
}
