/*
 * Fuzzer entry point that hands every input to FuzzDrawing and returns 0.
 */
#include "drawing_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvex::FuzzDrawing(data, size);
    return 0;
}
