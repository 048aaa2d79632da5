// Numbered file units, 10 to 99: sequential text files addressed by number, as
// the control file, the coefficient tables and the output table are read and
// written. A line read from a unit has its line end (LF or CR LF) removed; the
// last line read can be pushed back once. A failure is a fatal_error naming
// the file. Files are named by path; a message names a file by its path's text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kestrelshake/error.hpp"

namespace kestrelshake {

// Sets lun to a unit that is not open (the highest free number), or to -1 when
// all are taken. The unit is not reserved: a caller on a thread of its own
// takes and opens one in a single step with open_free_unit_read.
void get_lun(int& lun);

bool unit_is_open(const int& lun);
// True when name is an existing file that is not a directory.
bool file_exists(const std::filesystem::path& name);
// Opens an existing file for reading; a failure is a fatal error naming the file.
void open_unit_read(const int& lun, const std::filesystem::path& name);
// Takes a free unit (as get_lun) and opens an existing file on it for reading,
// in one step, so that threads opening files at once never take the same unit.
void open_free_unit_read(int& lun, const std::filesystem::path& name);
// Opens an existing text file for reading: a line read from it that holds a NUL
// byte ends the run with a message naming the line and the file as what
// (for example "control file"), so that no file without line ends is read for ever.
void open_unit_read_text(const int& lun, const std::filesystem::path& name, const std::string& what);
// Creates or replaces a file for writing; a failure is a fatal error naming the
// file. A regular file is written beside the old one and takes its place when
// the unit closes (also by close_all_units); a device or a pipe is written
// directly. A new file gets read and write permission for all, less the umask;
// a replaced one keeps its permission bits.
void open_unit_write(const int& lun, const std::filesystem::path& name);
// The message of that failure.
std::string output_open_failure(const std::filesystem::path& name);
// The message of a failure to write a line to the file (write_line, flush_unit, close_unit).
std::string output_write_failure(const std::filesystem::path& name);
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
// Pairs two units opened for writing whose files hold a record a line each
// (a table and its CSV): written first, then second, for each record. Their
// lines are handed to the files together, so that after a write failure of
// either both files end at the same record. Closing either unpairs them.
void pair_units(const int& first, const int& second);
// Hands every line written so far to the file (for a paired unit, to both files).
void flush_unit(const int& lun);
// Closes a unit without putting what was written in place of the old file:
// its temporary file is removed and the old file (if any) stays as it was; a
// device or pipe written directly is just closed. No error is reported.
void discard_unit(const int& lun) noexcept;
// Closes a unit, flushing it; a failed flush of a written unit is a fatal error.
void close_unit(const int& lun);
// Closes every open unit, handing written lines to their files, without
// reporting errors (end of a run, also after a failure).
void close_all_units() noexcept;
// The file name a unit was opened with.
const std::string& unit_file_name(const int& lun);
// The line number (from 1) of the last line read from a unit, 0 before the first.
int unit_line_number(const int& lun);

// Reads and drops the next nlines lines of unit lunit (none when nlines <= 0):
// the heading lines of a table. An end of file before the last of them is a
// fatal error naming the file and how many were found.
void skip(const int& lunit, const int& nlines);

// Passes over the comment block at the reader's place in unit nu: its first
// line, whatever it holds, and every following line whose first character other than
// blanks and tabs is '!' or '|'. The first line that is not a comment is pushed
// back, so that the next read_line returns it. Each line passed over is kept,
// trimmed (trim_c) and cut to the declared length of its slot, in comment[0],
// comment[1], ... (texts of a declared length, len_comment_line in the control
// file); a block longer than comment.size() is still passed over whole.
// ncomments is set to the number of lines kept.
void skipcmnt(const int& nu, std::vector<std::string>& comment, int& ncomments);

// Opens a file for reading on a free unit, hands the unit to read(lun) and
// closes it afterwards, also when read throws. Threads may do so at once.
template <typename Read>
void read_file_on_unit(const std::filesystem::path& name, Read&& read) {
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

}  // namespace kestrelshake
