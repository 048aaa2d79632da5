// The four 2008 ground-motion models. Each is a unit with a load operation,
// which reads its coefficient file once from the given directory, and an
// evaluate operation at one tabulated period (0 = PGA, -1 = PGV). Medians are
// linear, in g for PSA and PGA and cm/s for PGV; standard deviations are in
// natural-log units.
#pragma once

#include <string>

namespace kestrelshake {

void as08_model_setup(std::string& path_nga_gmpe_coeff_files);
void ba08_model_setup(std::string& path_nga_gmpe_coeff_files);
void cb08_model_setup(std::string& path_nga_gmpe_coeff_files);
void cy08_model_setup(std::string& path_nga_gmpe_coeff_files);

void as08_model(const float& Mw, const float& Rrup, const float& Rjb, const float& Rx,
                const float& Frv, const float& Fnm, const float& Fhw, const float& Fas,
                const float& Ztor, const float& Dip, const float& W, const float& Vs30,
                const float& Z10, const float& Per, float& Y, float& Sigest, float& Sigmea,
                float& Tau, float& SigTest, float& SigTmea);

void ba08_model(const float& Mw, const float& Rjb, const float& U, const float& SS,
                const float& NS, const float& RS, const float& Vs30, const float& Per, float& Y,
                float& Sigma, float& Tau_U, float& Sig_TU, float& Tau_M, float& Sig_TM);

void cb08_model(const float& Mw, const float& Rrup, const float& Rjb, const float& Frv,
                const float& Fnm, const float& Ztor, const float& Dip, const float& Vs30,
                const float& Z25, const float& Per, float& Y, float& Sigma, float& Tau,
                float& SigArb, float& SigT);

void cy08_model(const float& Mw, const float& Rrup, const float& Rjb, const float& Rx,
                const float& Fhw, const float& Dip, const float& Ztor, const float& Frv,
                const float& Fnm, const float& AS, const float& Vs30, const float& Z10,
                const float& Per, float& Y, float& Tau, float& SigInfer, float& SigTinfer,
                float& SigMeas, float& SigTmeas);

}  // namespace kestrelshake
