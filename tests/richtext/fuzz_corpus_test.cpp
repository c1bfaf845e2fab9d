// The RTF fuzzer's corpus: every input is read, laid out and drawn without failure.
#include "richtext_fuzz_entry.h"

#include "support/corpus_replay.h"

namespace korvex {
namespace {

TEST(RichTextFuzzCorpus, EveryInputIsReadLaidOutAndDrawnWithoutFailure) {
    test::ReplayCorpus("richtext", FuzzRichTextInput, 11);
}

} // namespace
} // namespace korvex
