/*
 * Fuzzer entry point that returns what KorvexImageFuzzEntry returns for the input.
 */
#include "image_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return korvex::KorvexImageFuzzEntry(data, size);
}
