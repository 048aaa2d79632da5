// The fuzz targets' work, shared by the libFuzzer programs and the replay test.
#include "fuzz_targets.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "models/coefficient_table.hpp"
#include "kestrelshake/driver.hpp"
#include "record/record.hpp"
#include "text/text.hpp"
#include "support/test_support.hpp"

namespace kestrelshake::fuzz {

namespace fs = std::filesystem;

namespace {

// A private working directory holding copies of the shipped data files under
// their own names, so that an empty directory setting finds them.
const fs::path& scratch_directory() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "kestrelshake_fuzz";
        fs::create_directories(d);
        for (const char* sub : {"coefficients", "rjb2rrup"}) {
            for (const auto& entry : fs::directory_iterator(fs::path(KESTRELSHAKE_DATA_DIR) / sub)) {
                fs::copy_file(entry.path(), d / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
            }
        }
        return d;
    }();
    return dir;
}

void write_file(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

void record_reader(const std::uint8_t* data, std::size_t size) {
    std::string buf = blank_text(len_record);
    set_text(buf, std::string_view(reinterpret_cast<const char*>(data), size));
    int nc_buf = 0;
    trim_c(buf, nc_buf);
    float values[nvalues_record];
    read_values_from_text(leading(buf, nc_buf), values, nvalues_record);
}

void whole_run(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A setting with a directory separator could name a file outside the scratch
    // directory; such inputs are not run.
    if (text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos) return;
    const fs::path& dir = scratch_directory();
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    write_file("fuzz.ctl", data, size);
    std::istringstream in("fuzz.ctl\n");
    std::ostringstream out;
    run_kestrelshake(in, out);
    fs::current_path(previous);
}

void coefficient_reader(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = scratch_directory();
    write_file(dir / "FUZZ_COEFS.TXT", data, size);
    std::string path = testing::directory_setting(dir.string() + "/");
    try {
        read_coefficient_values(coefficient_file_name(path, "FUZZ_COEFS.TXT"), 4, 29, 22);
    } catch (const fatal_error&) {
        // A refused table is a correct outcome.
    }
    close_all_units();
}

}  // namespace kestrelshake::fuzz
