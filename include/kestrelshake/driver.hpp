// The run of a control file: the console dialogue, the control file it names
// and the output table it writes.
#pragma once

#include <iosfwd>

namespace kestrelshake {

// A whole run: the dialogue on in/out, the control file it names, the output
// table. Returns the exit status: 0 for a completed run, 1 after a fatal error.
int run_kestrelshake(std::istream& in, std::ostream& out);

}  // namespace kestrelshake
