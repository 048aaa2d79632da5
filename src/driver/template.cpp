// A control file to start from: the installed data by absolute path, typical scenarios.
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "driver/commands.hpp"
#include "driver/control_file.hpp"
#include "kestrelshake/error.hpp"
#include "record/applicability.hpp"
#include "record/data_files.hpp"
#include "text/fixed_text.hpp"
#include "text/units.hpp"

namespace kestrelshake {

namespace {

// Writes a starter control file by joining three fixed texts around two directory names, once the
// data files have been shown to open. The texts follow the layout's order: version, heading,
// coefficient directory, conversion directory, output name, units, records. Each value keeps a
// comment block above it, because the first line of a block is skipped whatever it holds; without
// the block the value itself would be skipped.
constexpr const char* template_head = R"(! kestrelshake control file, written by "kestrelshake template". The line below is the
! version of this layout: keep it as it is.
! Lines that begin with "!" or "|" (after blanks or tabs) are comments; the first
! line of every comment block is always skipped, whatever it holds.
09/09/10
! Heading text for the output file: written after a "!" at the top of the table.
! A line that begins with [BLANK] (any case) writes no heading at all.
Typical scenarios: a spectrum near a strike-slip fault, a reverse fault from both sides, a normal fault
! Directory of the four model coefficient files AS08_COEFS.TXT, BA08_COEFS.TXT,
! CB08_COEFS.TXT and CY08_COEFS.TXT, ending in "/" (the program's installed data).
)";

// Starts on a fresh line after the coefficient directory and ends with a newline, so the
// conversion directory lands alone on its own line.
constexpr const char* template_conversion = R"(! Directory of the six Rjb-to-Rrup conversion files (rjb2rrup_*.txt), ending in "/".
)";

// Every record row carries fifteen values in the order of the list above it, so a new column means
// changing the list, the title row and all ten rows together. The sentence describing the records
// must follow them too: the reverse pair, for example, differs only in Fhw_in (1 and 0) and Az_in
// (90 and -90), which puts the same rupture on either side of the site.
constexpr const char* template_tail = R"(! Output file name, relative to the directory the program runs in (created, or
! replaced when it exists).
kestrelshake.out
! Units of PSA and PGA: a line beginning with Y writes them in cm/s/s, anything
! else (N, or an empty line) in g. PGV is always in cm/s.
N
! Scenario records, one per line, up to a line beginning with STOP (or the end of
! the file). Fifteen values per line, separated by blanks or commas:
!  T        period, s (0 = PGA, -1 = PGV, else 0.01 to 10)
!  M        moment magnitude
!  Fhw_in   hanging-wall flag: 1 hanging wall, 0 footwall, negative = unspecified
!  Az_in    source-to-site azimuth from strike, degrees (-180..180; |Az_in| > 180 = unspecified)
!  Rjb      closest horizontal distance to the surface projection of the rupture, km
!  Rrup_in  rupture distance, km (negative = derived from the geometry)
!  Zhyp_in  hypocentral depth, km           (negative = from magnitude and mechanism)
!  rake     degrees (|rake| > 180 = unspecified mechanism)
!  Dip_in   degrees (negative = from mechanism; 0 and above 90 are refused)
!  W_in     down-dip rupture width, km      (negative = from magnitude and mechanism)
!  Ztor_in  depth to top of rupture, km     (negative = from Zhyp, W and dip)
!  Vs30     m/s (must be positive)
!  Zsed1p0_in depth to Vs = 1.0 km/s, m     (negative = from Vs30)
!  Zsed2p5_in depth to Vs = 2.5 km/s, m     (negative = from Zsed1p0_in, else 2.5 km)
!  AS       aftershock flag, 0 or 1
! The records below: PGA, PGV and PSA at 0.1, 0.2, 0.5, 1 and 3 s for an M 7 strike-slip
! rupture 10 km away on a site of Vs30 400 m/s; 0.2 s for an M 6.5 reverse rupture seen
! from the hanging wall and from the footwall at 5 km; 1 s for an M 6 normal rupture at 30 km.
!   T     M   Fhw_in Az_in  Rjb  Rrup_in Zhyp_in rake Dip_in W_in Ztor_in Vs30 Zsed1p0_in Zsed2p5_in AS
  0.0    7.0   -1     50    10.0  -1      -1      0    -1     -1   -1     400   -1    -1     0
 -1.0    7.0   -1     50    10.0  -1      -1      0    -1     -1   -1     400   -1    -1     0
  0.1    7.0   -1     50    10.0  -1      -1      0    -1     -1   -1     400   -1    -1     0
  0.2    7.0   -1     50    10.0  -1      -1      0    -1     -1   -1     400   -1    -1     0
  0.5    7.0   -1     50    10.0  -1      -1      0    -1     -1   -1     400   -1    -1     0
  1.0    7.0   -1     50    10.0  -1      -1      0    -1     -1   -1     400   -1    -1     0
  3.0    7.0   -1     50    10.0  -1      -1      0    -1     -1   -1     400   -1    -1     0
  0.2    6.5    1     90     5.0  -1      -1     90    -1     -1   -1     400   -1    -1     0
  0.2    6.5    0    -90     5.0  -1      -1     90    -1     -1   -1     400   -1    -1     0
  1.0    6.0   -1    -60    30.0  -1      -1    -90    -1     -1   -1     560   -1    -1     0
STOP
)";

}  // namespace

// Checks everything before writing anything: a missing file throws while the stream is still
// untouched, so no half-written template is left in it.
void write_template(std::ostream& out, const std::string& data_dir) {
    // The run reads only the first len_path characters of a directory setting.
    const data_directories d = data_directory_settings(data_dir);
    // A control file naming data that is not there would only fail at its run.
    std::vector<std::string> files = data_files_read(d.coefficients, d.conversion);
    // Added separately because its place comes from data_dir itself, not from the two directory
    // settings.
    files.push_back(data_dir + applicability_ranges_file);
    for (const std::string& file : files) {
        // Existence alone is not enough, since a file without read permission also exists; the
        // trial open catches that, and the temporary stream closes at once.
        if (!file_exists(file) || !std::ifstream(file, std::ios::binary).is_open()) {
            throw fatal_error(" ERROR: the data file " + file +
                              " is missing or cannot be read; set KESTRELSHAKE_DATA to a complete copy; STOP!");
        }
    }
    // The directories are written as the settings hold them, the same strings that were used to
    // build the checked file names, so the check and the control file agree.
    out << template_head << d.coefficients << '\n'
        << template_conversion << d.conversion << '\n'
        << template_tail;
}

}  // namespace kestrelshake
