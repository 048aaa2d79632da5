// Numbered file units: sequential text files addressed by unit numbers 10 to 99,
// each holding its last line read so that a reader can push it back. Reading
// and writing go through buffers of the unit's own that outlive each file, so a
// file opened once per record costs no more than the open itself.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/fixed_text.hpp"
#include "text/units.hpp"

namespace kestrelshake {

namespace {

constexpr int lowest_unit = 10;
constexpr int highest_unit = 99;
constexpr std::size_t io_buffer_size = 16384;
constexpr std::size_t line_chunk = 160;
constexpr std::size_t write_chunk = 65536;
// A longer line is read whole but kept only to this length: every reader of the
// program's files cuts its lines far shorter.
constexpr std::size_t longest_kept_line = 1 << 20;

struct unit {
    std::FILE* file = nullptr;
    bool writing = false;
    std::string name;
    std::string last_line;
    int line_number = 0;
    bool pushed_back = false;
    std::unique_ptr<char[]> io_buffer;  // the stream's buffer, kept from one file to the next
    std::string pending;  // whole lines not yet handed to the file
    std::uintmax_t committed = 0;  // bytes of whole lines the file holds
    std::string text_of;  // what a text unit's file is, for the message on a NUL byte
    std::string temp_name;   // the file written, when it replaces final_name at the close
    std::string final_name;
    // A unit written together with another (pair_units): its lines are handed
    // to the file only with the partner's, when ends_record marks it the second.
    int partner = -1;
    bool ends_record = false;
};

std::array<unit, highest_unit - lowest_unit + 1> units;

unit* find_unit(int lun) {
    if (lun < lowest_unit || lun > highest_unit) return nullptr;
    return &units[static_cast<std::size_t>(lun - lowest_unit)];
}

// Taking a unit and giving it back can happen on any thread (a conversion file
// read by a worker of a parallel run): the table's open/closed state changes
// under this lock. A unit's reads and writes belong to the thread that opened it.
std::mutex units_lock;

bool is_open(int lun) {
    const unit* u = find_unit(lun);
    return u != nullptr && u->file != nullptr;
}

int free_unit() {
    for (int candidate = highest_unit; candidate >= lowest_unit; --candidate) {
        if (!is_open(candidate)) return candidate;
    }
    return -1;
}

unit& open_unit(int lun) {
    unit* u = find_unit(lun);
    if (u == nullptr || u->file != nullptr) {
        throw fatal_error(" ERROR: file unit " + std::to_string(lun) +
                          " is not available; QUITTING!");
    }
    return *u;
}

unit& unit_for(int lun) {
    unit* u = find_unit(lun);
    if (u == nullptr || u->file == nullptr) {
        throw fatal_error(" ERROR: file unit " + std::to_string(lun) + " is not open; QUITTING!");
    }
    return *u;
}

// Hands the pending whole lines to the file. On a failure (full disk, device
// error) the file is cut back to the whole lines it held before, so that it
// never ends in a partial line. Returns false on failure.
bool write_pending(unit& u) noexcept {
    if (u.pending.empty()) return true;
    const std::size_t written = std::fwrite(u.pending.data(), 1, u.pending.size(), u.file);
    if (written == u.pending.size() && std::fflush(u.file) == 0) {
        u.committed += written;
        u.pending.clear();
        return true;
    }
    u.pending.clear();
    std::error_code ec;
    std::filesystem::resize_file(u.temp_name.empty() ? u.name : u.temp_name, u.committed, ec);
    return false;
}

// Creates a file of a name not taken yet, prefix followed by six random letters
// or digits, and returns its descriptor (-1 on failure). The kernel gives it
// mode less the umask of the process.
int create_unique_file(const std::string& prefix, mode_t mode, std::string& name) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (int i = 0; i < 6; ++i) name += letters[pick(random)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Cuts a written file back to the bytes it held before its last batch.
void cut_back(unit& u, std::uintmax_t size) noexcept {
    std::error_code ec;
    std::filesystem::resize_file(u.temp_name.empty() ? u.name : u.temp_name, size, ec);
    u.committed = size;
}

// Hands the pending lines of a pair of units to their files, first then
// second: when either fails, neither file keeps the batch, so both end at the
// same record. Returns the unit that failed, or nullptr.
unit* write_pair_pending(unit& first, unit& second) noexcept {
    const std::uintmax_t before = first.committed;
    if (!write_pending(first)) {
        second.pending.clear();
        return &first;
    }
    if (!write_pending(second)) {
        cut_back(first, before);
        return &second;
    }
    return nullptr;
}

// The two units of a pair, in the order their lines of a record are written.
std::pair<unit*, unit*> pair_of(unit& u) {
    unit* other = find_unit(u.partner);
    return u.ends_record ? std::pair{other, &u} : std::pair{&u, other};
}

void unpair(unit& u) noexcept {
    if (unit* other = find_unit(u.partner)) {
        other->partner = -1;
        other->ends_record = false;
    }
    u.partner = -1;
    u.ends_record = false;
}

// A name under /dev or /proc, or a link leading there (/dev/stdout,
// /proc/self/fd/1), stands for a file the process holds open: writing it must
// reach that open file, so it is never replaced.
bool names_an_open_file(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = name;
    for (int hops = 0; hops < 40; ++hops) {
        const std::string at = fs::absolute(p, ec).lexically_normal().string();
        if (at.starts_with("/dev/") || at.starts_with("/proc/")) return true;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) return false;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) return false;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return false;
}

// A regular file, or a name not taken yet, is written under a temporary name of
// its own in the same directory and renamed over the old file at the
// close: until then the old file stays whole, a killed run leaves it so, and
// two runs writing the same name never mix their lines. A link is followed, so
// that the file it names gets the new content. Returns nullptr when the file is
// to be written directly: a device or a pipe, a file the process holds open, a
// dangling link, or a directory where no temporary file can be made.
std::FILE* open_replacement(unit& u, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(name, ec);
    const fs::file_status target = fs::status(name, ec);
    const bool exists = fs::exists(target);
    if (exists ? !fs::is_regular_file(target) : fs::is_symlink(link)) return nullptr;
    if (names_an_open_file(name)) return nullptr;
    if (exists && ::access(name.c_str(), W_OK) != 0) return nullptr;
    // The status of a name not taken yet leaves a not-found error in ec: only
    // the resolution of an existing file's links can fail here.
    fs::path final_path = name;
    if (exists) {
        final_path = fs::canonical(name, ec);
        if (ec) return nullptr;
    }
    fs::path directory = final_path.parent_path();
    if (directory.empty()) directory = ".";
    std::string hidden_name = ".";
    hidden_name += final_path.filename().string();
    hidden_name += ".";
    // A new file gets read and write for all, less the umask. A replacement is
    // made private and then given the old file's permission bits (with set-id
    // and sticky), which no umask cuts.
    std::string temp;
    const int fd = create_unique_file((directory / hidden_name).string(), exists ? 0600 : 0666, temp);
    if (fd < 0) return nullptr;
    const bool moded =
        !exists || ::fchmod(fd, static_cast<mode_t>(target.permissions() & fs::perms::mask)) == 0;
    std::FILE* f = moded ? ::fdopen(fd, "wb") : nullptr;
    if (f == nullptr) {
        ::close(fd);
        ::unlink(temp.c_str());
        return nullptr;
    }
    u.temp_name = temp;
    u.final_name = final_path.string();
    return f;
}

// Puts the written file in place of the old one; false when it cannot be.
bool replace_old_file(unit& u) noexcept {
    if (u.temp_name.empty()) return true;
    const bool renamed = std::rename(u.temp_name.c_str(), u.final_name.c_str()) == 0;
    if (!renamed) ::unlink(u.temp_name.c_str());
    u.temp_name.clear();
    u.final_name.clear();
    return renamed;
}

[[noreturn]] void write_failed(const unit& u) { throw fatal_error(output_write_failure(u.name)); }

void release(unit& u) noexcept {
    unpair(u);
    if (u.file != nullptr) std::fclose(u.file);
    u.file = nullptr;
    replace_old_file(u);
    u.writing = false;
    u.pushed_back = false;
    u.pending.clear();
}

void use_unit_buffer(unit& u, std::FILE* f) {
    if (!u.io_buffer) u.io_buffer = std::make_unique<char[]>(io_buffer_size);
    std::setvbuf(f, u.io_buffer.get(), _IOFBF, io_buffer_size);
}

// Reads the next piece of a line, at most line_chunk - 1 bytes, into chunk and
// sets n to its length. Returns false at end of file; sets ended when the piece
// completes the line. The chunk is filled with line ends first: the byte that
// fgets writes after the data then tells a line end read from the file (followed
// by the terminating NUL) from the end of the file (the NUL followed by filling),
// so NUL bytes in the data are kept.
bool read_piece(std::FILE* f, char* chunk, std::size_t& n, bool& ended) {
    std::memset(chunk, '\n', line_chunk);
    if (std::fgets(chunk, static_cast<int>(line_chunk), f) == nullptr) return false;
    const auto* nl = static_cast<const char*>(std::memchr(chunk, '\n', line_chunk));
    if (nl == nullptr) {
        n = line_chunk - 1;
        ended = false;
        return true;
    }
    const auto k = static_cast<std::size_t>(nl - chunk);
    const bool line_end_read = k + 1 < line_chunk && chunk[k + 1] == '\0';
    n = line_end_read ? k : k - 1;
    ended = true;
    return true;
}

// A text file holds no NUL byte: a file that does (a device of zeros, a binary
// file) may never end a line. The line is counted as read, so that the unit's
// line number names it.
void refuse_nul(unit& u, const char* piece, std::size_t n) {
    if (u.text_of.empty() || std::memchr(piece, '\0', n) == nullptr) return;
    ++u.line_number;
    throw fatal_error(" ERROR: line " + std::to_string(u.line_number) + " of the " + u.text_of + " " +
                      u.name + " holds a NUL byte, so it is not a text file; STOP!\n " +
                      visible(u.last_line));
}

void keep(std::string& line, const char* from, std::size_t n) {
    const std::size_t room = longest_kept_line - std::min(line.size(), longest_kept_line);
    line.append(from, std::min(n, room));
}

}  // namespace

bool unit_is_open(const int& lun) {
    const std::lock_guard<std::mutex> lock(units_lock);
    return is_open(lun);
}

bool file_exists(const std::filesystem::path& name) {
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

void get_lun(int& lun) {
    const std::lock_guard<std::mutex> lock(units_lock);
    lun = free_unit();
}

namespace {

// what names a text file in the message on a NUL byte; empty for any other file.
void open_read_locked(const int& lun, const std::filesystem::path& name, const std::string& what) {
    unit& u = open_unit(lun);
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
        throw fatal_error(" ERROR: could not open file " + name.string() + " for reading; QUITTING!");
    }
    use_unit_buffer(u, f);
    u.file = f;
    u.name = name.string();
    u.line_number = 0;
    u.last_line.clear();
    u.text_of = what;
}

}  // namespace

void open_unit_read(const int& lun, const std::filesystem::path& name) {
    const std::lock_guard<std::mutex> lock(units_lock);
    open_read_locked(lun, name, {});
}

void open_unit_read_text(const int& lun, const std::filesystem::path& name, const std::string& what) {
    const std::lock_guard<std::mutex> lock(units_lock);
    open_read_locked(lun, name, what);
}

void open_free_unit_read(int& lun, const std::filesystem::path& name) {
    const std::lock_guard<std::mutex> lock(units_lock);
    lun = free_unit();
    open_read_locked(lun, name, {});
}

void open_unit_write(const int& lun, const std::filesystem::path& path) {
    const std::string name = path.string();
    const std::lock_guard<std::mutex> lock(units_lock);
    unit& u = open_unit(lun);
    std::FILE* f = open_replacement(u, name);
    if (f == nullptr) f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) throw fatal_error(output_open_failure(name));
    std::setvbuf(f, nullptr, _IONBF, 0);
    u.file = f;
    u.writing = true;
    u.name = name;
    u.committed = 0;
}

std::string output_open_failure(const std::filesystem::path& name) {
    return " ERROR: could not open output file " + name.string() +
           " for writing (no such directory or no permission); QUITTING!";
}

std::string output_write_failure(const std::filesystem::path& name) {
    return " ERROR: could not write to file " + name.string() + " (disk full or device error); QUITTING!";
}

bool read_line_view(const int& lun, std::string_view& line) {
    unit& u = unit_for(lun);
    if (u.pushed_back) {
        u.pushed_back = false;
        line = u.last_line;
        return true;
    }
    u.last_line.clear();
    bool any = false;
    char chunk[line_chunk];
    std::size_t n = 0;
    bool ended = false;
    while (!u.writing && !ended && read_piece(u.file, chunk, n, ended)) {
        any = true;
        keep(u.last_line, chunk, n);
        refuse_nul(u, chunk, n);
    }
    if (!any) {
        line = {};
        return false;
    }
    // A line saved with CR LF ends reads as the same line with LF.
    if (!u.last_line.empty() && u.last_line.back() == '\r') u.last_line.pop_back();
    ++u.line_number;
    line = u.last_line;
    return true;
}

bool read_line(const int& lun, std::string& line) {
    std::string_view view;
    const bool read = read_line_view(lun, view);
    line.assign(view);
    return read;
}

void push_back_line(const int& lun) { unit_for(lun).pushed_back = true; }

void pair_units(const int& first, const int& second) {
    unit& a = unit_for(first);
    unit& b = unit_for(second);
    if (!a.writing || !b.writing || &a == &b) write_failed(b);
    a.partner = second;
    b.partner = first;
    b.ends_record = true;
}

void write_line(const int& lun, std::string_view text) {
    unit& u = unit_for(lun);
    if (!u.writing) write_failed(u);
    u.pending.append(text);
    u.pending += '\n';
    if (u.partner >= 0) {
        if (!u.ends_record) return;
        unit& first = *find_unit(u.partner);
        if (first.pending.size() < write_chunk && u.pending.size() < write_chunk) return;
        if (unit* failed = write_pair_pending(first, u)) write_failed(*failed);
        return;
    }
    if (u.pending.size() >= write_chunk && !write_pending(u)) write_failed(u);
}

void flush_unit(const int& lun) {
    unit& u = unit_for(lun);
    if (!u.writing) return;
    if (u.partner >= 0) {
        const auto [first, second] = pair_of(u);
        if (unit* failed = write_pair_pending(*first, *second)) write_failed(*failed);
        return;
    }
    if (!write_pending(u)) write_failed(u);
}

void discard_unit(const int& lun) noexcept {
    const std::lock_guard<std::mutex> lock(units_lock);
    unit* u = find_unit(lun);
    if (u == nullptr || u->file == nullptr) return;
    std::fclose(u->file);
    u->file = nullptr;
    if (!u->temp_name.empty()) ::unlink(u->temp_name.c_str());
    u->temp_name.clear();
    u->final_name.clear();
    release(*u);
}

void close_unit(const int& lun) {
    if (unit_for(lun).partner >= 0) {
        // Both of a pair are handed their lines before either closes.
        flush_unit(lun);
        const std::lock_guard<std::mutex> lock(units_lock);
        unpair(unit_for(lun));
    }
    const std::lock_guard<std::mutex> lock(units_lock);
    unit& u = unit_for(lun);
    const bool written = !u.writing || write_pending(u);
    const bool closed = std::fclose(u.file) == 0;
    u.file = nullptr;
    const bool writing = u.writing;
    const bool replaced = replace_old_file(u);
    release(u);
    if (writing && !(written && closed)) write_failed(u);
    if (!replaced) {
        throw fatal_error(" ERROR: could not put the new file " + u.name +
                          " in place of the old one; QUITTING!");
    }
}

void close_all_units() noexcept {
    const std::lock_guard<std::mutex> lock(units_lock);
    for (unit& u : units) {
        if (u.file != nullptr && u.writing && u.partner >= 0) {
            const auto [first, second] = pair_of(u);
            write_pair_pending(*first, *second);
        } else if (u.file != nullptr && u.writing) {
            write_pending(u);
        }
        release(u);
    }
}

const std::string& unit_file_name(const int& lun) { return unit_for(lun).name; }

int unit_line_number(const int& lun) {
    const unit& u = unit_for(lun);
    return u.pushed_back ? u.line_number - 1 : u.line_number;
}

void skip(const int& lunit, const int& nlines) {
    std::string_view line;
    for (int i = 0; i < nlines; ++i) {
        if (!read_line_view(lunit, line)) {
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
            push_back_line(nu);
            return;
        }
        if (static_cast<std::size_t>(ncomments) < comment.size()) {
            set_text(comment[static_cast<std::size_t>(ncomments)], buf);
            ++ncomments;
        }
        // A block longer than the room is still skipped whole.
    }
}

}  // namespace kestrelshake
