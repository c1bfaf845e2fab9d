/*
 * Fuzzer entry point that hands every input to FuzzDevMode and returns 0.
 */
#include "dev_mode_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvex::FuzzDevMode(data, size);
    return 0;
}
