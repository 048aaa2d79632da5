// What a run adds to the message of a data file it could not find: where it
// looked and why there. A relative name is taken from the directory the
// program runs in, not from the control file's, and a directory setting is
// joined straight onto the file names, so one without its final '/' names
// files beside the directory rather than in it.
#pragma once

#include <string>
#include <string_view>

namespace kestrelshake {

// One directory setting of a control file, as read (trimmed).
struct directory_setting {
    std::string_view name;  // the setting's name: path_nga_gmpe_coeff_files, ...
    std::string value;
};

// The lines (each beginning " (", ending in ")\n") to write after a message
// about file_name, which the program sought as joined onto setting;
// control_file is the control file as named ("" when none is open).
std::string missing_file_hint(const std::string& file_name, const directory_setting& setting,
                              const std::string& control_file);

}  // namespace kestrelshake
