// The one exception that ends a run.
#pragma once

#include <stdexcept>

namespace kestrelshake {

// A fatal error: its message is written to the console once and the run ends
// with a non-zero exit status. Nothing else ends a run early.
class fatal_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kestrelshake
