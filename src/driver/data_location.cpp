// Where the program's data are: the environment, the installed tree beside the
// executable, or the source tree of a build.
#include <cstdlib>
#include <filesystem>

#include "kestrelshake/driver.hpp"
#include "kestrelshake/error.hpp"

namespace kestrelshake {

namespace {

namespace fs = std::filesystem;

// Looks for the coefficients subdirectory alone; with the error code, a path that can't be
// examined counts as false instead of throwing.
bool holds_data(const fs::path& directory) {
    std::error_code ec;
    return fs::is_directory(directory / "coefficients", ec);
}

std::string as_setting(const fs::path& directory) {
    std::error_code ec;
    fs::path absolute = fs::weakly_canonical(fs::absolute(directory), ec);
    if (ec) absolute = fs::absolute(directory);
    std::string text = absolute.string();
    // Callers append names such as "coefficients/" directly to this text, so the closing slash
    // must be there: /opt/data becomes /opt/data/.
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

// ../share/kestrelshake/data from the directory of the running executable.
fs::path installed_data() {
    std::error_code ec;
    // The link is Linux's own; where it can't be read, the empty path makes data_location pass
    // over this place.
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // For /opt/bin/prog this is /opt/bin/../share/kestrelshake/data, whose ".." as_setting later
    // resolves.
    return executable.parent_path() / ".." / "share" / "kestrelshake" / "data";
}

}  // namespace

std::string data_location() {
    // A variable set to empty text counts as unset, but a wrong directory stops the program rather
    // than falling through to other data.
    if (const char* env = std::getenv("KESTRELSHAKE_DATA"); env != nullptr && *env != '\0') {
        if (!holds_data(env)) {
            throw fatal_error(" ERROR: KESTRELSHAKE_DATA = " + std::string(env) +
                              " is not a directory holding coefficients/; STOP!");
        }
        return as_setting(env);
    }
    if (const fs::path installed = installed_data(); !installed.empty() && holds_data(installed)) {
        return as_setting(installed);
    }
    // Reached only when neither the variable nor the installed tree supplied a directory.
    if (holds_data(KESTRELSHAKE_SOURCE_DATA_DIR)) return as_setting(KESTRELSHAKE_SOURCE_DATA_DIR);
    throw fatal_error(
        " ERROR: the program's data (coefficients/, rjb2rrup/) were found neither beside the "
        "program (../share/kestrelshake/data) nor in " KESTRELSHAKE_SOURCE_DATA_DIR
        "; set KESTRELSHAKE_DATA to the directory holding them; STOP!");
}

}  // namespace kestrelshake
