// The script text fuzzer's corpus: every input is converted, formatted and parsed without
// failure.
#include "script_text_fuzz_entry.h"

#include "support/corpus_replay.h"

namespace korvex {
namespace {

TEST(ScriptTextFuzzCorpus, EveryInputIsConvertedFormattedAndParsedWithoutFailure) {
    test::ReplayCorpus("script_text", FuzzScriptText, 12);
}

} // namespace
} // namespace korvex
