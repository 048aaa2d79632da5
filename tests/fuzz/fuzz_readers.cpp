// libFuzzer entry of the readers target.
#include "fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestrelshake::fuzz::readers(data, size);
    return 0;
}
