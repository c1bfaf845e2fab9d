#include "../../../fuzz/bmp/image_fuzz_entry.h"

#include "support/corpus_replay.h"

namespace korvex {
namespace {

// Every file of the fuzz corpus goes through the same entry as the fuzzer. The entry lets
// only the project's own exceptions pass silently; anything else, or a crash, fails here.
TEST(ImageFuzzCorpus, EveryFileIsDecodedOrRefusedCleanly) {
    test::ReplayCorpus(
        "bmp", [](const uint8_t* data, size_t size) { KorvexImageFuzzEntry(data, size); }, 8);
}

} // namespace
} // namespace korvex
