// Fixed-length blank-padded texts: trimming, upper-casing, assignment.
#include "text/fixed_text.hpp"

#include <algorithm>

namespace kestrelshake {

std::string blank_text(std::size_t length) { return std::string(length, ' '); }

void set_text(std::string& text, std::string_view value) {
    const std::size_t n = std::min(text.size(), value.size());
    std::copy_n(value.begin(), n, text.begin());
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(n), text.end(), ' ');
}

// The result points into text, so it is valid only while text lives unchanged.
std::string_view leading(const std::string& text, int nchar) {
    const auto n = static_cast<std::size_t>(std::max(nchar, 0));
    return std::string_view(text).substr(0, std::min(n, text.size()));
}

// The cut comes before the trim, so leading blanks use up length: "  abcd" at length 4 becomes "
// ab" and gives "ab".
std::string fitted_text(std::string_view value, std::size_t length) {
    std::string text = blank_text(length);
    set_text(text, value);
    int nchar = 0;
    trim_c(text, nchar);
    return std::string(leading(text, nchar));
}

std::string visible(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        // Without the cast, bytes from 128 up would be negative where char is signed, and would
        // turn into '?'.
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    }
    return shown;
}

void upstr(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
}

void trim_c(std::string& cstr, int& nchar) {
    // Only blanks are skipped here, so a trailing tab still counts as text: in "\tab\t " last is
    // 3. Once tabs are blanks, the second search finds b at 2, nchar1 is 1 and length is 2,
    // leaving "ab" and three blanks.
    const std::size_t last = cstr.find_last_not_of(' ');
    if (last == std::string::npos) {
        nchar = 0;
        return;
    }
    const std::size_t nend = last + 1;
    std::replace(cstr.begin(), cstr.begin() + static_cast<std::ptrdiff_t>(nend), '\t', ' ');
    const std::size_t nchar2 = cstr.find_last_not_of(' ', last);
    if (nchar2 == std::string::npos) {
        // Only blanks and tabs: the text is now all blanks.
        nchar = 0;
        return;
    }
    // Cannot be npos, since the search above found a non-blank character.
    const std::size_t nchar1 = cstr.find_first_not_of(' ');
    const std::size_t length = nchar2 - nchar1 + 1;
    std::copy(cstr.begin() + static_cast<std::ptrdiff_t>(nchar1),
              cstr.begin() + static_cast<std::ptrdiff_t>(nchar2 + 1), cstr.begin());
    // Clears what the move left behind; from nend on the text is blank already.
    std::fill(cstr.begin() + static_cast<std::ptrdiff_t>(length),
              cstr.begin() + static_cast<std::ptrdiff_t>(nend), ' ');
    nchar = static_cast<int>(length);
}

}  // namespace kestrelshake
