// libFuzzer entry of the coefficient_reader target.
#include "fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestrelshake::fuzz::coefficient_reader(data, size);
    return 0;
}
