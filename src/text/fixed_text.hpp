// Fixed-length texts: the blank-padded settings of a control file, a comment
// line, a file name. A text of declared length n is a std::string of exactly n
// characters, blank-filled past its value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// Upper-cases the letters a to z of text in place; every other byte is kept.
void upstr(std::string& text);

// Trims a fixed-length text in place, keeping its length: tabs up to its last
// non-blank character become blanks, the leading blanks are removed and the
// text moved to the front, blank-filled behind. nchar is set to the length of
// what remains (0 for a text of blanks and tabs only), so that
// leading(cstr, nchar) is the value.
void trim_c(std::string& cstr, int& nchar);

}  // namespace kestrelshake
