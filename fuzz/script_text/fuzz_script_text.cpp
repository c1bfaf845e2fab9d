/*
 * Fuzzer entry point that hands every input to FuzzScriptText and returns 0.
 */
#include "script_text_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvex::FuzzScriptText(data, size);
    return 0;
}
