// libFuzzer entry of the whole_run target.
#include "fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestrelshake::fuzz::whole_run(data, size);
    return 0;
}
