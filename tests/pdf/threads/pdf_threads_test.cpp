// A PDF export shared between threads: the file is the same bytes for every thread count,
// a cancelled export leaves no file, and the page queue keeps its order, its bound and the
// failures of its workers.

#include "pdf/pdf_writer.h"

#include "../writer/pdf_test_support.h"
#include "support/archive_builder.h"

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "pdf/fonts/pdf_font_manager.h"
#include "platform/core/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <numeric>
#include <thread>
#include <vector>

namespace korvex {
namespace {

using namespace pdftest;
using ::testing::HasSubstr;

const fs::path kSamples = fs::path(KORVEX_SOURCE_DIR) / "samples";

enum class TExportKind { ekPlain, ekRC4, ekAES, ekPDFA };

// Exports an archive through the archive reader, as the PDF run does, with the clock and the
// file identifier (and the seed of the font subset tags) fixed so that two exports can be
// compared byte for byte.
TppArchiveReader& Configure(TppArchiveReader& reader, const fs::path& archive,
                            const fs::path& target, int32_t threads, TExportKind kind) {
    InitializeKorvex();
    UseBerlinTime();
    reader.ShowPrintDialog = false;
    reader.SetDeviceType("PDF");
    reader.SetArchiveFileName(archive.string());
    reader.SetTextFileName(target.string());
    reader.SetFileDeviceThreads(threads);
    TppPDFSettings& settings = reader.PDFSettings();
    TppPDFEncryptSettings& encrypt = settings.EncryptSettings();
    switch (kind) {
    case TExportKind::ekPlain:
        break;
    case TExportKind::ekRC4:
    case TExportKind::ekAES:
        encrypt.SetEncryptionType(kind == TExportKind::ekRC4 ? TppPDFEncryptionType::etRC4
                                                             : TppPDFEncryptionType::etAES);
        encrypt.SetKeyLength(TppPDFKeyLength::kl128Bit);
        encrypt.SetUserPassword("schule");
        encrypt.SetEnabled(true);
        break;
    case TExportKind::ekPDFA:
        settings.SetPDFAFormat(TppPDFAFormatType::pafPDFA2);
        break;
    }
    reader.OnFileDeviceCreate = [](TppDevice& device) {
        auto& pdf = dynamic_cast<TppPDFDevice&>(device);
        pdf.SetFileID(kFileID);
        pdf.Clock = [] { return kJobStart; };
        pdf.FontManager().SetRandomSeed(42); // the subset tags
    };
    return reader;
}

// qpdf --check with the user password, which files without encryption ignore.
void ExpectQpdfCleanOpened(const fs::path& file) {
    const TToolResult check = RunTool("qpdf --password=schule --check '" + file.string() + "'");
    EXPECT_EQ(check.Status, 0) << check.Output;
}

void Export(const fs::path& archive, const fs::path& target, int32_t threads, TExportKind kind) {
    TppArchiveReader reader;
    Configure(reader, archive, target, threads, kind).Print();
    ASSERT_FALSE(reader.LastJobCancelled());
}

struct TIdenticalCase {
    const char* Name;
    const char* Archive;
    TExportKind Kind;
};
void PrintTo(const TIdenticalCase& c, std::ostream* os) {
    *os << c.Name;
}

class ThreadCountTest : public ::testing::TestWithParam<TIdenticalCase> {};

TEST_P(ThreadCountTest, GivesTheSameFileForEveryCount) {
    const TIdenticalCase& c = GetParam();
    const fs::path dir = FreshFolder(std::string("threads-") + c.Name);
    Export(kSamples / c.Archive, dir / "1.pdf", 1, c.Kind);
    const std::string single = ReadFile(dir / "1.pdf");
    ASSERT_GT(single.size(), 1000u);
    ExpectQpdfCleanOpened(dir / "1.pdf");
    for (const int32_t threads : {2, 4}) {
        const fs::path file = dir / (std::to_string(threads) + ".pdf");
        Export(kSamples / c.Archive, file, threads, c.Kind);
        // Not EXPECT_EQ on the texts: a mismatch of a megabyte file would flood the log.
        const std::string shared = ReadFile(file);
        EXPECT_EQ(shared.size(), single.size()) << threads << " threads";
        const auto mismatch =
            std::mismatch(single.begin(), single.end(), shared.begin(), shared.end());
        EXPECT_TRUE(mismatch.first == single.end() && mismatch.second == shared.end())
            << threads << " threads differ from one from byte "
            << (mismatch.first - single.begin());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, ThreadCountTest,
    ::testing::Values(TIdenticalCase{"ClassList500Pages", "klassenliste.raf", TExportKind::ekPlain},
                      TIdenticalCase{"Barcodes", "formen.raf", TExportKind::ekPlain},
                      TIdenticalCase{"ManyFonts", "international.raf", TExportKind::ekPlain},
                      TIdenticalCase{"Pictures", "schulzeugnis.raf", TExportKind::ekPlain},
                      TIdenticalCase{"MixedPageSizes", "a4-und-letter.raf", TExportKind::ekPlain},
                      TIdenticalCase{"Landscape", "querformat.raf", TExportKind::ekPlain},
                      TIdenticalCase{"Letter", "brief.raf", TExportKind::ekPlain},
                      TIdenticalCase{"EncryptedRC4", "klassenliste.raf", TExportKind::ekRC4},
                      TIdenticalCase{"PdfA2", "international.raf", TExportKind::ekPDFA}),
    [](const auto& info) { return std::string(info.param.Name); });

// AES draws a fresh initialisation vector for every string and stream, so two encrypted files
// never match; decrypted, they must.
TEST(ThreadCountAesTest, DecryptsToTheSameFile) {
    const fs::path dir = FreshFolder("threads-aes");
    std::string decrypted[2];
    for (const int32_t threads : {1, 3}) {
        const fs::path file = dir / (std::to_string(threads) + ".pdf");
        Export(kSamples / "formen.raf", file, threads, TExportKind::ekAES);
        ExpectQpdfCleanOpened(file);
        const fs::path plain = dir / (std::to_string(threads) + "-plain.pdf");
        const TToolResult result = RunTool("qpdf --static-id --password=schule --decrypt '" +
                                           file.string() + "' '" + plain.string() + "'");
        ASSERT_EQ(result.Status, 0) << result.Output;
        decrypted[threads == 1 ? 0 : 1] = ReadFile(plain);
    }
    ASSERT_GT(decrypted[0].size(), 1000u);
    EXPECT_TRUE(decrypted[0] == decrypted[1]);
}

// Cancelling in the middle (the command line's Ctrl-C, the dialog's button) stops the export
// after the current page, with pages still in the workers, and leaves no file behind.
TEST(ThreadCancelTest, LeavesNoFile) {
    for (const int32_t threads : {1, 2, 4}) {
        const fs::path dir = FreshFolder("threads-cancel-" + std::to_string(threads));
        TppArchiveReader reader;
        Configure(reader, kSamples / "klassenliste.raf", dir / "liste.pdf", threads,
                  TExportKind::ekPlain);
        int32_t pages = 0;
        reader.OnReceivePage = [&](TppPage&) {
            if (++pages == 120)
                reader.Cancel();
        };
        reader.Print();
        EXPECT_TRUE(reader.LastJobCancelled()) << threads;
        EXPECT_LT(pages, 130) << threads;
        EXPECT_TRUE(fs::is_empty(dir)) << threads << " threads left a file";
        // The device is ready for the next job afterwards.
        Export(kSamples / "brief.raf", dir / "brief.pdf", threads, TExportKind::ekPlain);
        ExpectQpdfClean(dir / "brief.pdf");
    }
}

// With more than one thread the pages of a long archive are decoded ahead of the one being
// written. A damaged page must still stop the export at that page, with the message of a
// single-threaded export, the pages before it received and no file left behind.
TEST(ThreadReadAheadTest, ADamagedPageStopsTheExportAtThatPage) {
    const fs::path dir = FreshFolder("threads-damaged");
    test::TArchiveBuilder builder("Beschädigt");
    for (int n = 1; n <= 120; ++n)
        test::TArchiveBuilder::AddText(builder.AddPage(), "Seite " + std::to_string(n) + " von 120",
                                       20000, 20000);
    const fs::path archive = dir / "beschaedigt.raf";
    builder.Write(archive);
    // The class name of page 107's text becomes one that no program knows.
    std::string bytes = ReadFile(archive);
    const size_t text = bytes.find("Seite 107 von 120");
    ASSERT_NE(text, std::string::npos);
    const size_t className = bytes.rfind("TppDrawText", text);
    ASSERT_NE(className, std::string::npos);
    bytes.replace(className, 11, "TppDrawXxxx");
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

    for (const int32_t threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        const fs::path out = dir / ("out-" + std::to_string(threads));
        fs::create_directories(out);
        TppArchiveReader reader;
        Configure(reader, archive, out / "beschaedigt.pdf", threads, TExportKind::ekPlain);
        std::vector<int32_t> received;
        reader.OnReceivePage = [&](TppPage& page) { received.push_back(page.FAbsolutePageNo); };
        try {
            reader.Print();
            ADD_FAILURE() << "the damaged page was not reported";
        } catch (const EKorvexError& e) {
            EXPECT_THAT(e.what(), HasSubstr("TppDrawXxxx"));
        }
        std::vector<int32_t> before(106);
        std::iota(before.begin(), before.end(), 1);
        EXPECT_EQ(received, before);
        EXPECT_TRUE(fs::is_empty(out)) << "a file was left behind";
    }
}

// The queue on its own: results come back in the order of submission although the workers
// finish in another order, never more than Capacity() tasks are unfinished, and a worker's
// failure reaches the caller with its message. Without workers the caller runs the tasks.
TEST(PageQueueTest, FinishesInOrderWithinItsBound) {
    for (const int32_t workers : {0, 1, 3}) {
        TppPDFPageQueue queue(workers);
        std::vector<int> finished;
        std::atomic<int> unfinished = 0;
        int mostUnfinished = 0;
        for (int i = 0; i < 40; ++i) {
            ++unfinished;
            // Early tasks take longest, so later ones overtake them on the workers.
            queue.Submit(
                [i] { std::this_thread::sleep_for(std::chrono::microseconds((40 - i) * 50)); },
                [i, &finished, &unfinished] {
                    finished.push_back(i);
                    --unfinished;
                });
            mostUnfinished = std::max(mostUnfinished, unfinished.load());
        }
        queue.Drain();
        ASSERT_EQ(finished.size(), 40u) << workers;
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(finished[size_t(i)], i) << workers;
        EXPECT_LE(mostUnfinished, int(queue.Capacity())) << workers;
        EXPECT_EQ(unfinished.load(), 0);
    }
}

TEST(PageQueueTest, CarriesAWorkersFailureToTheCaller) {
    TppPDFPageQueue queue(2);
    std::vector<int> finished;
    // The failure comes out of whichever call collects the failed task: a later Submit or Drain.
    try {
        queue.Submit([] {}, [&] { finished.push_back(0); });
        queue.Submit([] { throw EWriteError("Stream-Schreibfehler"); },
                     [&] { finished.push_back(1); });
        for (int i = 2; i < 6; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            queue.Submit([] {}, [&finished, i] { finished.push_back(i); });
        }
        queue.Drain();
        FAIL() << "the failure was lost";
    } catch (const EWriteError& e) {
        EXPECT_STREQ(e.what(), "Stream-Schreibfehler");
    }
    // The task before the failure was written; the failed one and those after it never.
    EXPECT_EQ(finished, std::vector<int>{0});
    queue.Cancel();
    queue.Submit([] {}, [&] { finished.push_back(9); });
    queue.Drain();
    EXPECT_EQ(finished, (std::vector<int>{0, 9}));
}

// A queue without workers shares its tasks between the caller and a thread lent to it: each
// task runs once, on one of the two, the results come back in order, and the lent thread is
// woken for every task added until it withdraws.
TEST(PageQueueTest, SharesItsTasksWithALentThread) {
    TppPDFPageQueue queue(0);
    std::atomic<int> wakes = 0;
    std::atomic<int> onLentThread = 0;
    std::atomic<bool> stop = false;
    std::vector<std::atomic<int>> runs(200);
    queue.SetWake([&] { ++wakes; });
    std::thread lent([&] {
        while (!stop)
            if (!queue.RunOne())
                std::this_thread::yield();
    });
    const std::thread::id lentId = lent.get_id();
    std::vector<int> finished;
    for (int i = 0; i < 200; ++i)
        queue.Submit(
            [&, i] {
                ++runs[size_t(i)];
                if (std::this_thread::get_id() == lentId)
                    ++onLentThread;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            },
            [&finished, i] { finished.push_back(i); });
    queue.Drain();
    stop = true;
    lent.join();
    ASSERT_EQ(finished.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(finished[size_t(i)], i);
        EXPECT_EQ(runs[size_t(i)].load(), 1) << i;
    }
    EXPECT_GT(onLentThread.load(), 0);
    EXPECT_EQ(wakes.load(), 200);
    queue.SetWake(nullptr);
    queue.Submit([] {}, [] {});
    queue.Drain();
    EXPECT_EQ(wakes.load(), 200);
}

// Cancel drops what is queued and returns only when no worker still runs a task, so the
// caller may free what the tasks use.
TEST(PageQueueTest, CancelWaitsForRunningWork) {
    TppPDFPageQueue queue(1);
    std::atomic<bool> running = false;
    std::atomic<bool> done = false;
    bool finishCalled = false;
    queue.Submit(
        [&] {
            running = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done = true;
        },
        [&] { finishCalled = true; });
    queue.Submit([] {}, [&] { finishCalled = true; });
    while (!running)
        std::this_thread::yield();
    queue.Cancel();
    EXPECT_TRUE(done);
    queue.Drain();
    EXPECT_FALSE(finishCalled);
}

} // namespace
} // namespace korvex
