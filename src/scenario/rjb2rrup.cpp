// A second estimate of the rupture distance from Rjb and magnitude: a
// polynomial in both whose coefficients are tabulated by fault class and
// magnitude range, one file each, read once per run into a cache.
#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

#include "kestrelshake/scenario.hpp"
#include "scenario/conversion_files.hpp"
#include "text/fixed_text.hpp"
#include "text/numbers.hpp"
#include "text/units.hpp"

namespace kestrelshake {

namespace {

constexpr int nrows = 4;  // powers 0 to 3 of rjb
constexpr int ncols = 5;  // powers 0 to 4 of m
using coefficient_grid = std::array<std::array<float, ncols>, nrows>;

// Magnitudes up to and including this take the file of the lower range.
constexpr float m_boundary = 6.75f;
// Beyond this Rjb (km) the polynomial was not fitted.
constexpr float rjb_limit = 100.0f;
constexpr float rrup_beyond_limit = -999.0f;

constexpr std::size_t nfiles = conversion_file_names.size();

// The files in the order of the classes GEN, SS, SHD, each lower range first.
constexpr std::array<int, nfiles> files_by_class{0, 1, 4, 5, 2, 3};

// The conversion file of the fault class (first three or two characters of the
// trimmed, upper-cased class text) and the magnitude range, as an index of
// conversion_file_names.
int conversion_file(const std::string& fault_type, const int& nc_fault_type, const float& m) {
    const int upper_range = m <= m_boundary ? 0 : 1;
    const std::string_view cls(fault_type);
    if (cls.substr(0, 3) == "GEN") return upper_range;
    if (cls.substr(0, 3) == "SHD") return 2 + upper_range;
    if (cls.substr(0, 2) == "SS") return 4 + upper_range;
    throw fatal_error(" Invalid fault type (" + std::string(leading(fault_type, nc_fault_type)) +
                      ") QUITTING!");
}

// The trimmed directory setting followed directly by the file name. (A control
// file's setting is refused when the longest name would not fit its field.)
std::string coefficient_file_path(const std::string& path_rjb2rrup_coeff_files,
                                  const int& nc_path_rjb2rrup_coeff_files,
                                  std::string_view file_name) {
    std::string joined(leading(path_rjb2rrup_coeff_files, nc_path_rjb2rrup_coeff_files));
    joined += file_name;
    return joined;
}

// One heading line, then four rows of five coefficients.
void read_coefficients(const int& lun, const std::string& name, coefficient_grid& coeff) {
    skip(lun, 1);
    for (auto& row : coeff) {
        if (!read_values(lun, row.data(), ncols)) {
            throw fatal_error(" ERROR: Rjb-to-Rrup coefficient file " + name +
                              " ends or holds text that is not a number before its " +
                              std::to_string(nrows * ncols) + " values; QUITTING!");
        }
    }
}

coefficient_grid load_coefficients(const std::string& name) {
    coefficient_grid coeff{};
    read_file_on_unit(name, [&](const int& lun) { read_coefficients(lun, name, coeff); });
    return coeff;
}

// Rrup - Rjb as a polynomial: row i holds the coefficients of rjb^(i-1), and
// within it value j the coefficient of m^(j-1). Powers by repeated
// multiplication, every partial sum in single precision.
float rrup_minus_rjb(const coefficient_grid& coeff, const float& m, const float& rjb) {
    float sum_row = 0.0f;
    float rjb_power = 1.0f;
    for (const auto& row : coeff) {
        float sum_col = 0.0f;
        float m_power = 1.0f;
        for (const float& c : row) {
            sum_col = sum_col + c * m_power;
            m_power = m_power * m;
        }
        sum_row = sum_row + sum_col * rjb_power;
        rjb_power = rjb_power * rjb;
    }
    return sum_row;
}

}  // namespace

// The files of each directory setting a cache has met. A file's coefficients
// are published through an atomic pointer once read, so that readers need no
// lock; reading a file and adding a directory happen under the lock.
struct rjb2rrup_cache::tables {
    struct directory {
        std::string setting;  // as it reads after trimming
        int nc_setting = 0;
        std::array<std::atomic<const coefficient_grid*>, nfiles> grids{};
        std::array<std::unique_ptr<coefficient_grid>, nfiles> owned;
    };
    std::mutex loading;
    std::deque<directory> directories;  // elements keep their addresses as more are added
    std::atomic<directory*> last_used{nullptr};

    // The directory of a setting, as it reads after trimming. A setting met
    // last time is found without a copy: it was in trimmed form already.
    directory& directory_of(const std::string& setting) {
        directory* d = last_used.load(std::memory_order_acquire);
        if (d != nullptr && d->setting == setting) return *d;
        std::string trimmed = setting;
        int nc_setting = 0;
        trim_c(trimmed, nc_setting);
        const std::lock_guard<std::mutex> lock(loading);
        for (directory& known : directories) {
            if (known.setting == trimmed) return remember(known);
        }
        directory& added = directories.emplace_back();
        added.setting = std::move(trimmed);
        added.nc_setting = nc_setting;
        return remember(added);
    }

    directory& remember(directory& d) {
        last_used.store(&d, std::memory_order_release);
        return d;
    }

    const coefficient_grid& grid(directory& d, const int& file) {
        auto& slot = d.grids[static_cast<std::size_t>(file)];
        if (const coefficient_grid* known = slot.load(std::memory_order_acquire)) return *known;
        const std::lock_guard<std::mutex> lock(loading);
        if (const coefficient_grid* known = slot.load(std::memory_order_relaxed)) return *known;
        const std::string f_coeff = coefficient_file_path(
            d.setting, d.nc_setting, conversion_file_names[static_cast<std::size_t>(file)]);
        auto& owned = d.owned[static_cast<std::size_t>(file)];
        owned = std::make_unique<coefficient_grid>(load_coefficients(f_coeff));
        slot.store(owned.get(), std::memory_order_release);
        return *owned;
    }
};

rjb2rrup_cache::rjb2rrup_cache() : tables_(std::make_unique<tables>()) {}
rjb2rrup_cache::~rjb2rrup_cache() = default;

void rjb2rrup_cache::read_all(const std::string& path_rjb2rrup_coeff_files) {
    tables::directory& directory = tables_->directory_of(path_rjb2rrup_coeff_files);
    for (const int file : files_by_class) tables_->grid(directory, file);
}

void rjb2rrup(std::string& fault_type, const float& m, const float& rjb, float& rrup,
              const std::string& path_rjb2rrup_coeff_files, rjb2rrup_cache& cache) {
    int nc_fault_type = 0;
    trim_c(fault_type, nc_fault_type);
    // Past the trimmed content there are only blanks, which upstr leaves alone.
    upstr(fault_type);
    rjb2rrup_cache::tables::directory& directory =
        cache.tables_->directory_of(path_rjb2rrup_coeff_files);

    const int file = conversion_file(fault_type, nc_fault_type, m);
    const coefficient_grid& coeff = cache.tables_->grid(directory, file);
    const float sum_row = rrup_minus_rjb(coeff, m, rjb);
    rrup = rjb <= rjb_limit ? rjb + sum_row : rrup_beyond_limit;
}

}  // namespace kestrelshake
