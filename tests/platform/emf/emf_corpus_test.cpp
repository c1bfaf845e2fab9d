#include "emf_fuzz_entry.h"

#include "support/corpus_replay.h"

namespace korvex {
namespace {

// Every file of the fuzz corpus goes through the fuzz entry: it may be refused with the
// project's own exceptions, nothing else.
TEST(EmfFuzzCorpus, EveryFileIsReadOrRefusedCleanly) {
    test::ReplayCorpus("emf", FuzzEmfInput, 8, test::TRefusal::rfKorvexError);
}

} // namespace
} // namespace korvex
