// Start-up of the evaluation: every model reads its coefficient file, then the
// special rows of every period table are found.
#include "kestrelshake/evaluation.hpp"
#include "kestrelshake/models.hpp"

namespace kestrelshake {

// Prepares the four models in two passes: each loads its coefficients from the one directory
// passed in, then each period table is searched for its special rows. The caller owns the tables,
// given as a pointer and a count, and receives the row numbers through the reference parameters.
void model_setup(std::string& path_nga_gmpe_coeff_files,
                 const float* per_as_in, const int& nper_as_in, int& indx_permin_as,
                 int& indx_permax_as, int& indx_pgv_as, int& indx_pga_as,
                 const float* per_ba_in, const int& nper_ba_in, int& indx_permin_ba,
                 int& indx_permax_ba, int& indx_pgv_ba, int& indx_pga_ba,
                 const float* per_cb_in, const int& nper_cb_in, int& indx_permin_cb,
                 int& indx_permax_cb, int& indx_pgv_cb, int& indx_pga_cb,
                 const float* per_cy_in, const int& nper_cy_in, int& indx_permin_cy,
                 int& indx_permax_cy, int& indx_pgv_cy, int& indx_pga_cy) {
    as08_model_setup(path_nga_gmpe_coeff_files);
    ba08_model_setup(path_nga_gmpe_coeff_files);
    cb08_model_setup(path_nga_gmpe_coeff_files);
    cy08_model_setup(path_nga_gmpe_coeff_files);

    // The four results are all plain int references in the order permin, permax, pgv, pga, so a
    // swapped pair would still compile.
    get_indices(per_as_in, nper_as_in, indx_permin_as, indx_permax_as, indx_pgv_as, indx_pga_as);
    get_indices(per_ba_in, nper_ba_in, indx_permin_ba, indx_permax_ba, indx_pgv_ba, indx_pga_ba);
    get_indices(per_cb_in, nper_cb_in, indx_permin_cb, indx_permax_cb, indx_pgv_cb, indx_pga_cb);
    get_indices(per_cy_in, nper_cy_in, indx_permin_cy, indx_permax_cy, indx_pgv_cy, indx_pga_cy);
}

}  // namespace kestrelshake
