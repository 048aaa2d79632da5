// Text-file utilities shared by every reader of the program's files: fixed-length
// blank-padded texts, numbered file units with one pushed-back line, free-format
// decimal numbers, the console, and the one exception that ends a run.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrelshake/error.hpp"

namespace kestrelshake {

// Declared lengths of the fixed-length texts of a run.
inline constexpr std::size_t len_comment_line = 80;
inline constexpr std::size_t len_version = 30;
inline constexpr std::size_t len_path = 150;
inline constexpr std::size_t len_header = 160;
inline constexpr std::size_t len_file_name = 200;
inline constexpr std::size_t len_record = 300;

// A text of the given declared length, all blanks.
std::string blank_text(std::size_t length);

// Puts value into text, keeping text's declared length: cut when longer,
// padded with blanks when shorter.
void set_text(std::string& text, std::string_view value);

// The first nchar characters of a trimmed text (nchar < 0 counts as 0).
std::string_view leading(const std::string& text, int nchar);

// value as a text of the given declared length holds it (cut when longer),
// without the blanks around it.
std::string fitted_text(std::string_view value, std::size_t length);

// A text as shown in a message: control bytes (a NUL, a tab) made visible as '?'.
std::string visible(std::string_view text);

void get_lun(int& lun);
void skipcmnt(const int& nu, std::vector<std::string>& comment, int& ncomments);
void skip(const int& lunit, const int& nlines);
void upstr(std::string& text);
void trim_c(std::string& cstr, int& nchar);

// Numbered file units, 10 to 99. A line read from a unit has its line end
// (LF or CR LF) removed; the last line read can be pushed back once.
bool unit_is_open(const int& lun);
// True when name is an existing file that is not a directory.
bool file_exists(const std::string& name);
// Opens an existing file for reading; a failure is a fatal error naming the file.
void open_unit_read(const int& lun, const std::string& name);
// Takes a free unit (as get_lun) and opens an existing file on it for reading,
// in one step, so that threads opening files at once never take the same unit.
void open_free_unit_read(int& lun, const std::string& name);
// Opens an existing text file for reading: a line read from it that holds a NUL
// byte ends the run with a message naming the line and the file as what
// (for example "control file"), so that no file without line ends is read for ever.
void open_unit_read_text(const int& lun, const std::string& name, const std::string& what);
// Creates or replaces a file for writing; a failure is a fatal error naming the
// file. A regular file is written beside the old one and takes its place when
// the unit closes (also by close_all_units); a device or a pipe is written directly.
void open_unit_write(const int& lun, const std::string& name);
// The message of that failure.
std::string output_open_failure(const std::string& name);
// Reads the next line into line; false at end of file (line then empty).
bool read_line(const int& lun, std::string& line);
// Reads the next line and shows it in line, valid until the unit is read again.
bool read_line_view(const int& lun, std::string_view& line);
// The next read_line of lun returns the last line read again.
void push_back_line(const int& lun);
// Writes text followed by a line end to a unit opened for writing. Lines are
// handed to the file in chunks of whole lines, so the file never ends in a
// partial line; a write failure (full disk, device error) is a fatal error
// naming the file.
void write_line(const int& lun, std::string_view text);
// Hands every line written so far to the file.
void flush_unit(const int& lun);
// Closes a unit, flushing it; a failed flush of a written unit is a fatal error.
void close_unit(const int& lun);
// Closes every open unit, handing written lines to their files, without
// reporting errors (end of a run, also after a failure).
void close_all_units() noexcept;
// The file name a unit was opened with.
const std::string& unit_file_name(const int& lun);
// The line number (from 1) of the last line read from a unit, 0 before the first.
int unit_line_number(const int& lun);

// Opens a file for reading on a free unit, hands the unit to read(lun) and
// closes it afterwards, also when read throws. Threads may do so at once.
template <typename Read>
void read_file_on_unit(const std::string& name, Read&& read) {
    int lun = 0;
    open_free_unit_read(lun, name);
    try {
        read(lun);
    } catch (...) {
        close_unit(lun);
        throw;
    }
    close_unit(lun);
}

// Free-format decimal numbers: optional sign, digits with an optional decimal
// point, an optional exponent introduced by E, e, D or d. Anything else (nan,
// inf, hexadecimal, a value beyond single-precision range) is not a number.
bool parse_decimal(std::string_view token, float& value);
// Reads count values from one text (values separated by blanks, tabs or commas;
// text after the last value needed is ignored). False when fewer than count
// numbers stand before the first text that is not a number.
bool read_values_from_text(std::string_view text, float* values, int count);
// The position just past the count-th value of a text (its count-th piece
// between separators), or npos when it holds fewer pieces.
std::size_t end_of_values(std::string_view text, int count);
// Reads count values from a unit, starting on a new line and taking as many
// lines as needed (blank lines passed over); the rest of the last line is
// ignored. False at end of file or at text that is not a number.
bool read_values(const int& lun, float* values, int count);
// Reads up to count values from the start of one text and returns how many it
// read. Fewer than count means the text ended, or a text that is not a number
// stood in the place of the next value: not_a_number then shows that text
// (it is empty when the text simply ended).
int read_leading_values(std::string_view text, float* values, int count,
                        std::string_view& not_a_number);

// The console of the current run. Routines deep inside the computation write
// their console lines here; a run binds it to its own output stream.
std::ostream& console();
class console_binding {
public:
    explicit console_binding(std::ostream& out);
    ~console_binding();
    console_binding(const console_binding&) = delete;
    console_binding& operator=(const console_binding&) = delete;

private:
    std::ostream* previous_;
};
// Binds the console of the calling thread only, for as long as it lives (a
// caller evaluating on many threads keeps each thread's lines to itself).
class thread_console_binding {
public:
    explicit thread_console_binding(std::ostream& out);
    ~thread_console_binding();
    thread_console_binding(const thread_console_binding&) = delete;
    thread_console_binding& operator=(const thread_console_binding&) = delete;

private:
    std::ostream* previous_;
};

// An output stream that appends what is written to it to a string named by
// the caller (a record's console lines, kept until their turn).
class console_capture {
public:
    console_capture();
    ~console_capture();
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;

    std::ostream& stream();
    // What is written from now on is appended to text.
    void capture_into(std::string& text);

private:
    struct buffer;
    std::unique_ptr<buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

// On a terminal, the console's text is handed over in batches: when a prompt
// or a message flushes the stream, at the end, and otherwise at most every
// few hundredths of a second, instead of once per line. While it lives, out
// (writing to the file descriptor fd) is buffered so when fd is a terminal;
// piped and file output are left as they are.
class terminal_pacing {
public:
    terminal_pacing(std::ostream& out, int fd);
    ~terminal_pacing();
    terminal_pacing(const terminal_pacing&) = delete;
    terminal_pacing& operator=(const terminal_pacing&) = delete;

    struct buffer;

private:
    std::ostream& out_;
    std::unique_ptr<buffer> buffer_;
    std::streambuf* previous_ = nullptr;
};

// A number as written in free-format console lines: the shortest text that
// reads back as the same single-precision value.
std::string free_format(float value);

}  // namespace kestrelshake
