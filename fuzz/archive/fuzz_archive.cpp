/*
 * Fuzzer entry point that hands every input to FuzzArchive and returns 0.
 */
#include "../object_stream/entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvex::FuzzArchive(data, size);
    return 0;
}
