#include "emf_fuzz_entry.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace korvex {
namespace {

// Every file of the fuzz corpus (seeds and crashes found) goes through the fuzz entry: it may
// be refused with the project's own exceptions, nothing else.
TEST(EmfFuzzCorpus, EveryFileIsReadOrRefusedCleanly) {
    std::filesystem::path corpus = std::filesystem::path(KORVEX_SOURCE_DIR) / "fuzz/emf/corpus";
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        ++files;
        try {
            FuzzEmfInput(data.data(), data.size());
        } catch (const EKorvexError&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << entry.path() << ": " << e.what();
        }
    }
    EXPECT_GE(files, 8u);
}

} // namespace
} // namespace korvex
