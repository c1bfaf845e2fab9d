/*
 * Fuzzer entry point that hands every input to FuzzBarcode2D and returns 0.
 */
#include "entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvex::FuzzBarcode2D(data, size);
    return 0;
}
