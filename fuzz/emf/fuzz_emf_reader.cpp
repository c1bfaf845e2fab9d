/*
 * Fuzzer entry point that runs FuzzEmfInput and swallows EKorvexError, so only other exceptions
 * and crashes surface.
 */
#include "emf_fuzz_entry.h"

#include "platform/core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        korvex::FuzzEmfInput(data, size);
    } catch (const korvex::EKorvexError&) {
    }
    return 0;
}
