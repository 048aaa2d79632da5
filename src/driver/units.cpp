// Numbered file units: sequential text files addressed by unit numbers 10 to 99,
// each holding its last line read so that a reader can push it back.
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>

#include "kestrelshake/text.hpp"

namespace kestrelshake {

namespace {

// Keeps a process-wide table of text files addressed by number, each slot open for reading, open
// for writing or free. A caller gets a free number, opens it, reads or writes whole lines and
// closes it, and the slot can then serve another file. Reading keeps the last line, so a reader
// that goes one line too far can push it back; the comment skipper relies on this. Misuse of a
// number and failed opens or writes throw fatal_error, while end of file is an ordinary false
// result.
constexpr int lowest_unit = 10;
constexpr int highest_unit = 99;

// At most one of in and out is set, and both null means the slot is free. The name outlives
// closing, which lets a write error still report it.
struct unit {
    std::unique_ptr<std::ifstream> in;
    std::unique_ptr<std::ofstream> out;
    std::string name;
    std::string last_line;
    int line_number = 0;
    bool pushed_back = false;
};

// Unit 10 sits at index 0 and unit 99 at index 89.
std::array<unit, highest_unit - lowest_unit + 1> units;

unit* find_unit(int lun) {
    if (lun < lowest_unit || lun > highest_unit) return nullptr;
    return &units[static_cast<std::size_t>(lun - lowest_unit)];
}

// Returns a free slot for the caller to fill; it opens no file itself.
unit& open_unit(int lun) {
    unit* u = find_unit(lun);
    if (u == nullptr || u->in || u->out) {
        throw fatal_error(" ERROR: file unit " + std::to_string(lun) +
                          " is not available; QUITTING!");
    }
    return *u;
}

unit& unit_for(int lun) {
    unit* u = find_unit(lun);
    if (u == nullptr || !(u->in || u->out)) {
        throw fatal_error(" ERROR: file unit " + std::to_string(lun) + " is not open; QUITTING!");
    }
    return *u;
}

void write_failed(const unit& u) {
    throw fatal_error(" ERROR: could not write to file " + u.name +
                      " (disk full or device error); QUITTING!");
}

}  // namespace

bool unit_is_open(const int& lun) {
    const unit* u = find_unit(lun);
    return u != nullptr && (u->in || u->out);
}

// The error_code form of status keeps a failed lookup from throwing; it counts as not existing.
bool file_exists(const std::string& name) {
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// Searches from 99 downwards and reserves nothing: two calls without an open between them give the
// same number. The result is -1 when all 90 units are open.
void get_lun(int& lun) {
    for (int candidate = highest_unit; candidate >= lowest_unit; --candidate) {
        if (!unit_is_open(candidate)) {
            lun = candidate;
            return;
        }
    }
    lun = -1;
}

void open_unit_read(const int& lun, const std::string& name) {
    unit& u = open_unit(lun);
    auto in = std::make_unique<std::ifstream>(name, std::ios::binary);
    // The existence test also refuses directories, which some platforms let a stream open. The
    // slot is filled only after this, so a failure leaves the unit free.
    if (!file_exists(name) || !*in) {
        throw fatal_error(" ERROR: could not open file " + name + " for reading; QUITTING!");
    }
    u.in = std::move(in);
    u.name = name;
    u.pushed_back = false;
    u.line_number = 0;
    u.last_line.clear();
}

void open_unit_write(const int& lun, const std::string& name) {
    // Comes before the stream is made, so an unavailable unit is refused before an existing file
    // is truncated.
    unit& u = open_unit(lun);
    auto out = std::make_unique<std::ofstream>(name, std::ios::binary | std::ios::trunc);
    if (!*out) {
        throw fatal_error(" ERROR: could not open output file " + name +
                          " for writing (no such directory or no permission); QUITTING!");
    }
    u.out = std::move(out);
    u.name = name;
}

bool read_line(const int& lun, std::string& line) {
    unit& u = unit_for(lun);
    // A pushed-back line is delivered again without touching the stream or the line count.
    if (u.pushed_back) {
        u.pushed_back = false;
        line = u.last_line;
        return true;
    }
    if (!u.in || !std::getline(*u.in, u.last_line)) {
        u.last_line.clear();
        line.clear();
        return false;
    }
    // A line saved with CR LF ends reads as the same line with LF.
    if (!u.last_line.empty() && u.last_line.back() == '\r') u.last_line.pop_back();
    ++u.line_number;
    line = u.last_line;
    return true;
}

// Only one line is held, so a second push before the next read changes nothing.
void push_back_line(const int& lun) { unit_for(lun).pushed_back = true; }

void write_line(const int& lun, std::string_view text) {
    unit& u = unit_for(lun);
    if (!u.out) write_failed(u);
    const auto start = u.out->tellp();
    u.out->write(text.data(), static_cast<std::streamsize>(text.size()));
    u.out->put('\n');
    // Flushing each line brings a full disk to light at the line that failed, while its start
    // position is still known.
    u.out->flush();
    if (!*u.out) {
        // Leave no partial line behind: cut the file back to its last whole line.
        u.out.reset();
        std::error_code ec;
        // The position is negative if the stream had already failed, and then there is no known
        // length to cut back to.
        if (start >= 0) std::filesystem::resize_file(u.name, static_cast<std::uintmax_t>(start), ec);
        write_failed(u);
    }
}

void close_unit(const int& lun) {
    unit& u = unit_for(lun);
    // The outcome is noted before the streams go, so the unit is free even when the error is
    // thrown.
    const bool failed = u.out && !u.out->flush();
    u.in.reset();
    u.out.reset();
    u.pushed_back = false;
    if (failed) write_failed(u);
}

void close_all_units() noexcept {
    for (unit& u : units) {
        u.in.reset();
        u.out.reset();
        u.pushed_back = false;
    }
}

const std::string& unit_file_name(const int& lun) { return unit_for(lun).name; }

int unit_line_number(const int& lun) {
    const unit& u = unit_for(lun);
    return u.pushed_back ? u.line_number - 1 : u.line_number;
}

void skip(const int& lunit, const int& nlines) {
    std::string line;
    for (int i = 0; i < nlines; ++i) {
        if (!read_line(lunit, line)) {
            throw fatal_error(" ERROR: end of file " + unit_file_name(lunit) + " after " +
                              std::to_string(i) + " of the " + std::to_string(nlines) +
                              " heading lines to skip; QUITTING!");
        }
    }
}

void skipcmnt(const int& nu, std::vector<std::string>& comment, int& ncomments) {
    ncomments = 0;
    std::string buf = blank_text(len_comment_line);
    std::string line;
    for (bool first = true;; first = false) {
        if (!read_line(nu, line)) return;
        set_text(buf, line);
        int nc = 0;
        trim_c(buf, nc);
        // The first line of a block is always skipped, whatever it holds.
        const bool is_comment = first || buf[0] == '!' || buf[0] == '|';
        if (!is_comment) {
            // Hands the first line after the block to the next read_line.
            push_back_line(nu);
            return;
        }
        // The vector's size is the room: a block of five lines with room for three stores three
        // and sets ncomments to 3.
        if (static_cast<std::size_t>(ncomments) < comment.size()) {
            set_text(comment[static_cast<std::size_t>(ncomments)], buf);
            ++ncomments;
        }
        // A block longer than the room is still skipped whole.
    }
}

}  // namespace kestrelshake
