// Uses the installed library as any C++ program would: BA08 at PGA for a
// magnitude 4 strike-slip event at Rjb = 10 km on Vs30 = 760 m/s, from a table
// loaded out of the installed coefficient data, and the fatal error of a
// directory without them.
#include <cstdio>

#include "kestrelshake/error.hpp"
#include "kestrelshake/models.hpp"

int main() {
    try {
        kestrelshake::load_ba08_table("no-such-directory/");
        std::puts("no error for a missing coefficient directory");
    } catch (const kestrelshake::fatal_error& e) {
        std::printf("refused:%s\n", e.what());
    }
    const kestrelshake::ba08_table table = kestrelshake::load_ba08_table(CONSUMER_DATA_DIR "/coefficients");
    const kestrelshake::ba08_outputs out = kestrelshake::ba08_evaluate(
        table, {.Mw = 4.0f, .Rjb = 10.0f, .U = 0.0f, .SS = 1.0f, .NS = 0.0f, .RS = 0.0f, .Vs30 = 760.0f}, 0.0f);
    std::printf("Y %.2E Sig_TM %.2E\n", static_cast<double>(out.Y), static_cast<double>(out.Sig_TM));
    return 0;
}
