// The settings-block fuzzer's corpus.
#include "dev_mode_fuzz_entry.h"

#include "support/corpus_replay.h"

namespace korvex {
namespace {

TEST(DevModeFuzzCorpus, Replays) {
    test::ReplayCorpus("dev_mode", FuzzDevMode);
}

} // namespace
} // namespace korvex
