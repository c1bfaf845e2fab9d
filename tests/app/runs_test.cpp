/*
 * Tests the batch runner that turns picked archive files into PDF files or printer jobs. The
 * device registry gets a fake PDF device that writes one line per page and a fake printer that
 * counts pages. Each test makes its own temporary folder of small archives, one text command per
 * page. It then drives TKorvexRuns through SetPickedFiles, an optional output folder, failure mode
 * or stop check, and PdfOutput or PrintDirect. The checks cover the log lines, which files exist
 * and what they hold, the failure count and the reader's print-dialog flag.
 */
#include "app/runs.h"

#include "model/draw_text.h"
#include "model/registration.h"
#include "output/device_registry.h"
#include "output/forms.h"
#include "support/archive_builder.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Stands in for the PDF writer: one line per page.
class TFakePdfDevice : public TppFileDevice {
public:
    std::string DeviceName() const override { return "PDF"; }
    std::string DefaultExt() const override { return "pdf"; }
    std::string DefaultExtFilter() const override { return "PDF|*.pdf"; }
    std::string DeviceDescription() const override { return "PDF"; }
    void SavePageToFile(TppPage& page) override {
        // One line per saved page with its absolute number, so a three-page archive gives "page
        // 1\npage 2\npage 3\n" and the file content shows which archive was written last.
        WriteText("page " + std::to_string(page.FAbsolutePageNo) + "\n");
    }
};

// Stands in for the printer: counts pages.
class TFakePrinter : public TppDevice {
public:
    std::string DeviceName() const override { return "Printer"; }
    void ReceivePage(TppPage& page) override {
        TppDevice::ReceivePage(page);
        // Checked after the base ReceivePage has run; only requested pages that are not message
        // pages count.
        if (IsRequestedPage() && !IsMessagePage())
            ++Printed;
    }
    // Static so the count spans every printer the registry creates; a test resets it to 0 before
    // it prints.
    static inline int Printed = 0;
};

void WriteArchive(const fs::path& file, int pages) {
    test::TArchiveBuilder::WritePages(file, pages, [](TppPage& page, int32_t) {
        page.AddDrawCommand(std::make_unique<TppDrawText>());
    });
}

// The progress dialog of a user who presses "Abbrechen" when page 2 is announced.
class TCancellingDialog : public TppCustomCancelDialog {
public:
    // Calls the shown callback at once instead of blocking, so the job runs inside it.
    void ShowModal(const std::function<void()>& shown) override { shown(); }
    void PrintProgress(const std::string& text) override {
        FText = text;
        // The trailing space keeps "Seite 2" from matching the start of a longer number such as
        // "Seite 20"; OnCancel is called only when one is set.
        if (text.find("Seite 2 ") != std::string::npos && OnCancel)
            OnCancel();
    }
    std::string ProgressText() const override { return FText; }

private:
    std::string FText;
};

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class RunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        TppDeviceRegistry::Instance().RegisterDevice<TFakePdfDevice>();
        TppDeviceRegistry::Instance().RegisterDevice<TFakePrinter>();
        // Named after the current test and emptied first, so neither another test nor an earlier
        // run leaves files that could pass for output.
        FDir = fs::temp_directory_path() /
               ("korvex-runs-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(FDir);
        fs::create_directories(FDir / "a");
        fs::create_directories(FDir / "b");
        fs::create_directories(FDir / "out");
        WriteArchive(FDir / "a" / "x.raf", 2);
        WriteArchive(FDir / "b" / "x.raf", 3);
        // The stem holds a dot: only the last extension is replaced, giving "zeugnis.2026.pdf".
        WriteArchive(FDir / "b" / "zeugnis.2026.raf", 1);
        // Has no extension at all: ".pdf" is appended, giving "ohne.pdf".
        WriteArchive(FDir / "b" / "ohne", 1);
    }
    std::string P(const fs::path& p) { return (FDir / p).string(); }
    fs::path FDir;
};

TEST_F(RunsTest, PdfRunWritesNextToTheFirstFileAndKeepsThatFolder) {
    TppArchiveReader reader;
    TKorvexRuns runs(reader);
    runs.SetPickedFiles({P("a/x.raf"), P("b/zeugnis.2026.raf"), P("b/ohne")});
    runs.PdfOutput();
    EXPECT_EQ(runs.Log(),
              (std::vector<std::string>{"x.raf -> x.pdf", "zeugnis.2026.raf -> zeugnis.2026.pdf",
                                        "ohne -> ohne.pdf"}));
    EXPECT_TRUE(fs::exists(FDir / "a" / "x.pdf"));
    EXPECT_TRUE(fs::exists(FDir / "a" / "zeugnis.2026.pdf")) << "all into the first file's folder";
    EXPECT_TRUE(fs::exists(FDir / "a" / "ohne.pdf"));
    // With no output folder chosen, the first file's folder becomes the output folder, with a
    // trailing slash, and the second run below still writes there.
    EXPECT_EQ(runs.OutputDir(), P("a") + "/");
    // A run with files leaves the reader's print dialog switched off.
    EXPECT_FALSE(reader.ShowPrintDialog);

    // Same names from different folders: the second overwrites the first, both are logged.
    runs.SetPickedFiles({P("a/x.raf"), P("b/x.raf")});
    runs.PdfOutput();
    EXPECT_EQ(runs.Log(), (std::vector<std::string>{"x.raf -> x.pdf", "x.raf -> x.pdf"}));
    std::ifstream in(FDir / "a" / "x.pdf");
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    // Three lines: the three-page b/x.raf replaced the two-page a/x.raf.
    EXPECT_EQ(content, "page 1\npage 2\npage 3\n");
}

TEST_F(RunsTest, AChosenOutputFolderIsUsed) {
    TppArchiveReader reader;
    TKorvexRuns runs(reader);
    runs.SetOutputDir(P("out"));
    runs.SetPickedFiles({P("b/x.raf")});
    runs.PdfOutput();
    EXPECT_TRUE(fs::exists(FDir / "out" / "x.pdf"));
}

TEST_F(RunsTest, AFailingFileStopsTheRunOrIsSkipped) {
    TppArchiveReader reader;
    TKorvexRuns runs(reader);
    runs.SetOutputDir(P("out"));
    runs.SetPickedFiles({P("a/x.raf"), P("fehlt.raf"), P("b/zeugnis.2026.raf")});
    try {
        runs.PdfOutput();
        // Reached only if the missing file raised no error.
        FAIL();
    } catch (const EPrintError& e) {
        EXPECT_EQ(std::string(e.what()), "Datei : " + P("fehlt.raf") + " ist nicht zu öffnen.");
    }
    // In the default failure mode the first failing file ends the run, so zeugnis.2026.raf after
    // it is never written.
    EXPECT_EQ(runs.Log(), std::vector<std::string>{"x.raf -> x.pdf"})
        << "lines already logged stay";
    EXPECT_FALSE(fs::exists(FDir / "out" / "zeugnis.2026.pdf"));

    // rfContinue reports the failing file through OnFileFailed, counts it in FailedFiles and goes
    // on with the next file; the log then has the two written files.
    runs.FailureMode = TRunFailureMode::rfContinue;
    std::vector<std::string> failed;
    runs.OnFileFailed = [&](const std::string& file, const std::string&) {
        failed.push_back(file);
    };
    runs.PdfOutput();
    EXPECT_EQ(runs.Log().size(), 2u);
    EXPECT_EQ(failed, std::vector<std::string>{P("fehlt.raf")});
    EXPECT_EQ(runs.FailedFiles(), 1u);
    EXPECT_TRUE(fs::exists(FDir / "out" / "zeugnis.2026.pdf"));
}

TEST_F(RunsTest, OnlyAWrittenFileIsLoggedAsWritten) {
    // An archive without pages (its header alone), and older output files of the same names.
    {
        std::ofstream empty(FDir / "b" / "leer.raf", std::ios::binary);
        // "RAF64" and a header length of 9 with no index entries after it, so the archive holds
        // zero pages.
        empty.write("RAF64\x09\x00\x00\x00", 9);
    }
    for (const char* name : {"leer.pdf", "x.pdf"})
        std::ofstream(FDir / "out" / name) << "alt";

    TppArchiveReader reader;
    TKorvexRuns runs(reader);
    runs.FailureMode = TRunFailureMode::rfContinue;
    runs.SetOutputDir(P("out"));
    runs.SetPickedFiles({P("b/leer.raf")});
    runs.PdfOutput();
    EXPECT_EQ(runs.Log(),
              std::vector<std::string>{"leer.raf: enthält keine Seiten – keine Datei geschrieben"});
    EXPECT_FALSE(fs::exists(FDir / "out" / "leer.pdf"))
        << "an older file must not pass for the output";
    // A file with no pages is logged but not counted as failed.
    EXPECT_EQ(runs.FailedFiles(), 0u);

    // A job cancelled in the progress dialog keeps the older file and says so.
    TppFormRegistry::Instance().RegisterCancelDialog(
        [] { return std::make_unique<TCancellingDialog>(); });
    runs.SetPickedFiles({P("b/x.raf"), P("b/zeugnis.2026.raf")});
    runs.PdfOutput();
    // Unregistered before the checks, so a failing expectation cannot leave the cancelling dialog
    // in place.
    TppFormRegistry::Instance().RegisterCancelDialog(nullptr);
    // x.raf has three pages and is cancelled when page 2 is announced; zeugnis.2026.raf has one
    // page, never reaches page 2 and is written.
    EXPECT_EQ(runs.Log(), (std::vector<std::string>{"x.raf: abgebrochen – keine Datei geschrieben",
                                                    "zeugnis.2026.raf -> zeugnis.2026.pdf"}));
    EXPECT_EQ(ReadFile(FDir / "out" / "x.pdf"), "alt");
    EXPECT_EQ(ReadFile(FDir / "out" / "zeugnis.2026.pdf"), "page 1\n");

    // A run asked to stop leaves the remaining files alone.
    int asked = 0;
    // The check answers false on the first call and true from the second on; the log holds only
    // a/x.raf, so the run stopped before b/x.raf.
    runs.StopRequested = [&] { return ++asked > 1; };
    runs.SetPickedFiles({P("a/x.raf"), P("b/x.raf")});
    runs.PdfOutput();
    EXPECT_EQ(runs.Log(), std::vector<std::string>{"x.raf -> x.pdf"});
    // Two lines: the output comes from the two-page a/x.raf.
    EXPECT_EQ(ReadFile(FDir / "out" / "x.pdf"), "page 1\npage 2\n");
}

TEST_F(RunsTest, PrintRunLogsEveryFileAndNothingRunsWithoutPickedFiles) {
    TppArchiveReader reader;
    TKorvexRuns runs(reader);
    // Neither call does anything while no files are picked.
    runs.PrintDirect();
    runs.PdfOutput();
    EXPECT_TRUE(runs.Log().empty());
    EXPECT_TRUE(reader.ShowPrintDialog) << "a run without files changes nothing";
    TFakePrinter::Printed = 0;
    runs.SetPickedFiles({P("a/x.raf"), P("b/x.raf")});
    runs.PrintDirect();
    EXPECT_EQ(runs.Log(), (std::vector<std::string>{"x.raf ..Ok", "x.raf ..Ok"}));
    // 2 + 3 pages from the two archives.
    EXPECT_EQ(TFakePrinter::Printed, 5);
    runs.SetPickedFiles({});
    EXPECT_FALSE(runs.CanPrint());
}

} // namespace
} // namespace korvex
