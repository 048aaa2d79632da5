// Small helpers shared by the test programs: the console message of a fatal
// error, a directory setting as the control file leaves it, and a scratch
// directory of the process's own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "kestrelshake/error.hpp"
#include "text/fixed_text.hpp"

namespace kestrelshake::testing {

// The message a call ends the run with, or a marker when it runs through.
template <typename F>
std::string fatal_message(F&& call) {
    try {
        call();
    } catch (const fatal_error& e) {
        return e.what();
    }
    return "(no fatal error)";
}

// A fixed-length text as the program holds it: value cut or blank-padded to length.
inline std::string padded(std::string_view value, std::size_t length) {
    std::string text = blank_text(length);
    set_text(text, value);
    return text;
}

// The directory setting as the control file leaves it: a 150-character blank-padded text.
inline std::string directory_setting(std::string_view directory) { return padded(directory, len_path); }

// A new directory under the system's temporary directory, made for this caller
// alone (mkdtemp): two test or fuzz processes never share one.
inline std::filesystem::path make_scratch_directory(std::string_view prefix) {
    std::string name = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
    }
    return name;
}

}  // namespace kestrelshake::testing
