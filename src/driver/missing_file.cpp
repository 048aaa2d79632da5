// Hints for a data file that is not there.
#include "driver/missing_file.hpp"

#include <filesystem>

#include "text/units.hpp"

namespace kestrelshake {

namespace {

namespace fs = std::filesystem;

// Uses the error_code form of current_path, which reports failure through ec instead of throwing,
// so a hint can still be built with "." as the directory.
std::string working_directory() {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? std::string(".") : here.string();
}

// Where a relative name was sought, and whether it lies beside the control file instead.
std::string relative_name_hint(const std::string& file_name, const std::string& control_file) {
    const std::string here = working_directory();
    // lexically_normal works on the text alone, so the file need not exist: ../data/a.csv sought
    // from /home/run is shown as /home/data/a.csv.
    std::string hint = " (looked for " + (fs::path(here) / file_name).lexically_normal().string() +
                       ": a relative name is taken from the directory the program runs in, " + here;
    if (control_file.empty()) return hint + ")\n";
    hint += ", not from the control file's)\n";
    // Made absolute first because a bare name such as run.ctl has an empty parent path, which
    // would leave no directory to name.
    const fs::path control_dir = fs::absolute(fs::path(control_file)).parent_path();
    const fs::path beside = (control_dir / file_name).lexically_normal();
    if (file_exists(beside.string())) {
        hint += " (" + beside.string() + " is there: run the program in " + control_dir.string() +
                ", or give the setting from the directory you run in)\n";
    }
    return hint;
}

}  // namespace

std::string missing_file_hint(const std::string& file_name, const directory_setting& setting,
                              const std::string& control_file) {
    std::string hint;
    // The empty test comes first because front() needs at least one character. Names starting with
    // '/' do not depend on the working directory and get no such hint.
    if (!file_name.empty() && file_name.front() != '/') hint += relative_name_hint(file_name, control_file);
    // An empty value, as the prompt for the control file passes, gives no line here. With the
    // value "data", the file a.csv would be sought as "dataa.csv".
    if (!setting.value.empty() && setting.value.back() != '/') {
        hint += " (the setting " + std::string(setting.name) + " = " + setting.value +
                " does not end in '/': the file names are joined straight onto it; write " + setting.value +
                "/)\n";
    }
    return hint;
}

}  // namespace kestrelshake
