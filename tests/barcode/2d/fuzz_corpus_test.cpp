// The two-dimensional barcode fuzzer's corpus: every input is encoded and drawn again, or
// refused, without a fault.
#include "entry.h"

#include "support/corpus_replay.h"

namespace korvex {
namespace {

TEST(Barcode2DFuzzCorpus, EveryInputEncodesOrIsRefused) {
    test::ReplayCorpus("barcode_2d", FuzzBarcode2D);
}

} // namespace
} // namespace korvex
