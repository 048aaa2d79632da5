// Uses the installed library as any C++ program would: BA08 at PGA for a
// magnitude 4 strike-slip event at Rjb = 10 km on Vs30 = 760 m/s, read from the
// installed coefficient data, and the fatal error of a directory without them.
#include <cstdio>
#include <string>

#include "kestrelshake/error.hpp"
#include "kestrelshake/models.hpp"

int main() {
    std::string missing = "no-such-directory/";
    try {
        kestrelshake::ba08_model_setup(missing);
        std::puts("no error for a missing coefficient directory");
    } catch (const kestrelshake::fatal_error& e) {
        std::printf("refused:%s\n", e.what());
    }
    std::string coefficients = CONSUMER_DATA_DIR "/coefficients/";
    kestrelshake::ba08_model_setup(coefficients);
    float Y = 0, Sigma = 0, Tau_U = 0, Sig_TU = 0, Tau_M = 0, Sig_TM = 0;
    kestrelshake::ba08_model(4.0f, 10.0f, 0.0f, 1.0f, 0.0f, 0.0f, 760.0f, 0.0f, Y, Sigma, Tau_U,
                             Sig_TU, Tau_M, Sig_TM);
    std::printf("Y %.2E Sig_TM %.2E\n", static_cast<double>(Y), static_cast<double>(Sig_TM));
    return 0;
}
