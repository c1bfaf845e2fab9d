// The object stream and archive fuzzers' corpora.
#include "entry.h"

#include "support/corpus_replay.h"

namespace korvex {
namespace {

TEST(FuzzCorpus, ObjectStream) {
    test::ReplayCorpus("object_stream", FuzzObjectStream);
}
TEST(FuzzCorpus, Archive) {
    test::ReplayCorpus("archive", FuzzArchive);
}

} // namespace
} // namespace korvex
