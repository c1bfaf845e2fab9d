#pragma once

// Replays a fuzz target's corpus (fuzz/<target>/corpus: its seeds and every input that once
// crashed or hung) through the same entry the fuzzer calls, so that whatever it found stays
// fixed. Test programs that do this alone are made with korvex_fuzz_replay() in
// tests/CMakeLists.txt.

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::test {

// What the fuzz target itself lets pass: nothing (every exception is a finding), or the
// project's own errors, with which a reader refuses a damaged input.
enum class TRefusal { rfNothing, rfKorvexError };

inline std::filesystem::path CorpusFolder(std::string_view target) {
    return std::filesystem::path(KORVEX_SOURCE_DIR) / "fuzz" / target / "corpus";
}

// Fewer than minimumFiles files means the corpus lost its seeds; secondsPerInput is the longest
// one input may take (0: not timed).
inline void ReplayCorpus(std::string_view target,
                         const std::function<void(const uint8_t*, size_t)>& entry,
                         size_t minimumFiles = 1, TRefusal refusal = TRefusal::rfNothing,
                         double secondsPerInput = 0) {
    const std::filesystem::path folder = CorpusFolder(target);
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    size_t files = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (!file.is_regular_file())
            continue;
        SCOPED_TRACE(file.path().filename().string());
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const auto start = std::chrono::steady_clock::now();
        try {
            entry(bytes.data(), bytes.size());
        } catch (const EKorvexError& e) {
            if (refusal != TRefusal::rfKorvexError)
                ADD_FAILURE() << "the entry let an error pass: " << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "unknown exception";
        }
        if (secondsPerInput > 0) {
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            EXPECT_LT(took.count(), secondsPerInput);
        }
        ++files;
    }
    EXPECT_GE(files, minimumFiles) << "the corpus is missing its seeds";
}

} // namespace korvex::test
