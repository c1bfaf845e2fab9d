/*
 * Writes a 5,000-page archive to a temporary file, then reads it back in a forked child and
 * compares the child's resident memory after 500 pages with its memory after the last page. The
 * child sends both readings through a pipe and reports whether every page arrived through its exit
 * code. The parent waits for the child, removes the file, checks the exit status and allows growth
 * of at most 512 KiB.
 */
#include "archive/archive_reader.h"
#include "support/archive_builder.h"

#include "model/draw_text.h"
#include "model/registration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex {
namespace {

// Returns the VmRSS value from /proc/self/status in KiB, or -1 when the file cannot be opened or
// has no such line; strtol skips the spaces after the tag.
long ResidentKiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kib;
}

// Reading an archive keeps one page at a time: memory after the 5,000th page is what it was
// after the 500th.
TEST(ArchiveMemory, ReadingEveryPageDoesNotGrowWithThePageCount) {
    RegisterModelClasses();
    const std::string file =
        (std::filesystem::temp_directory_path() / "korvex-memory-test.raf").string();
    const int pages = 5000;
    // Each page gets 20 texts, 5000 apart vertically, so k = 19 sits at 1000 + 95000 = 96000.
    test::TArchiveBuilder::WritePages(file, pages, [](TppPage& page, int32_t n) {
        for (int k = 0; k < 20; ++k)
            test::TArchiveBuilder::AddText(
                page, "Zeile " + std::to_string(k) + " auf Seite " + std::to_string(n), 1000,
                1000 + 5000 * k, 80000, 4000);
    });
    // fds[0] is the read end and fds[1] the write end; each process closes the end it does not
    // use.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) { // a fresh process, so the writer's memory does not count
        close(fds[0]);
        // A reading stays -1 if its page count is never reached, which the parent's checks then
        // reject.
        long at[2] = {-1, -1};
        TppArchiveReader reader;
        reader.SetArchiveFileName(file);
        int read = 0;
        reader.OnReceivePage = [&](TppPage&) {
            ++read;
            if (read == 500)
                at[0] = ResidentKiB();
            if (read == pages)
                at[1] = ResidentKiB();
        };
        TppPageRequest all;
        reader.RequestPage(all);
        (void)!write(fds[1], at, sizeof at);
        // _exit ends the child without running the copied process's exit handlers or static
        // destructors, so only the parent reports test results.
        _exit(read == pages ? 0 : 1);
    }
    close(fds[1]);
    long at[2] = {-1, -1};
    // Blocks until the child has written both readings; a short read, for example from a child
    // that died first, fails the test.
    ASSERT_EQ(read(fds[0], at, sizeof at), ssize_t(sizeof at));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::filesystem::remove(file);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child did not read every page";
    ASSERT_GT(at[0], 0);
    // With 40000 KiB after 500 pages, the final reading may be at most 40512 KiB.
    EXPECT_LE(at[1], at[0] + 512) << "after 500 pages " << at[0] << " KiB, after " << pages
                                  << " pages " << at[1] << " KiB";
}

} // namespace
} // namespace korvex
