/*
 * Prints through a private CUPS server and inspects each captured job as a PDF: page sizes and
 * texts, job options, copies and collation, watermarks, progress texts, cancelling, losing the
 * server mid-job, the demo archives against the PDF export, and queues that refuse jobs.
 * TPagesProducer makes a small report of labelled pages, each with its own layout. The
 * PrinterDeviceTest fixture starts the server once for all suites that derive from it and
 * refreshes the printer list so the queue "kxppd" is known. Its Print helper hooks each printer
 * device's page start to record copy numbers. Jobs are found by counting the captured jobs before
 * printing and waiting for one more, so tests share the server and must never assume an empty
 * capture list.
 */
#include "cups_server.h"

#include "printer/printer_device.h"
#include "printer/printer_list.h"

#include "app/runs.h"
#include "app/startup.h"
#include "archive/archive_reader.h"
#include "cli/text_command.h"
#include "model/draw_text.h"
#include "model/own_commands.h"
#include "model/page.h"
#include "output/forms.h"
#include "output/page_request.h"
#include "output/producer.h"
#include "platform/core/errors.h"

#include <algorithm>
#include <cmath>

namespace korvex {
namespace {

using test::PdfPageSizes;
using test::PdfPageText;
using test::TPrivateCupsServer;
using test::Words;

// One page's setup as the page stores it; a list of these drives TPagesProducer, one page per
// entry.
struct TPageLayout {
    int32_t Width, Height; // microns, as the page holds them
    TPrinterOrientation Orientation;
    const char* PaperName;
};

const TPageLayout kA4{210000, 297000, TPrinterOrientation::poPortrait, "A4"};
const TPageLayout kA4Landscape{297000, 210000, TPrinterOrientation::poLandscape, "A4"};
// Its height is one micron over Letter's 279400, the same value as the LetterFirst matching row,
// and still within the 1 mm tolerance.
const TPageLayout kLetter{215900, 279401, TPrinterOrientation::poPortrait, "Letter"};

// Sets the name as well as the size, but the paper matching follows the size when the two
// disagree.
void ApplyLayout(TppPrinterSetup& setup, const TPageLayout& layout) {
    setup.FOrientation = layout.Orientation;
    setup.SetmmPaperWidth(layout.Width);
    setup.SetmmPaperHeight(layout.Height);
    setup.FPaperName = layout.PaperName;
}

// Makes one page per layout, each with its own setup and the text "Seite N".
class TPagesProducer final : public TppProducer {
public:
    // Dialogs are switched off so that printing needs no user input. The first layout goes into
    // the producer's own setup, so the job starts with that paper. The document name is what later
    // appears as the job's document-name-supplied option.
    explicit TPagesProducer(std::vector<TPageLayout> layouts) : FLayouts(std::move(layouts)) {
        SetDeviceType("Printer");
        ShowPrintDialog = false;
        ShowCancelDialog = false;
        ApplyLayout(PrinterSetup(), FLayouts.front());
        PrinterSetup().FPrinterName = "kxppd";
        PrinterSetup().FDocumentName = "Testbericht";
    }
    // Each page is built in full before the request is asked whether it is wanted. Skipped pages
    // are never published, but they still use up their absolute number. The loop also stops as
    // soon as the print is cancelled.
    void RequestPage(TppPublisher& publisher, TppPageRequest& request) override {
        const int32_t count = int32_t(FLayouts.size());
        for (int32_t i = 1; i <= count && !PrintCancelled(); ++i) {
            TppPage page;
            page.FAbsolutePageNo = i;
            page.FAbsolutePageCount = count;
            page.FFirstPage = i == 1;
            page.FLastPage = i == count;
            page.FFinal = true;
            page.FDocumentName = "Testbericht";
            // The producer's setup (copies, collation, delegation, duplex, printer name) is copied
            // first, and the page's layout then overrides only the paper, orientation and name.
            page.PrinterSetup().Assign(PrinterSetup());
            ApplyLayout(page.PrinterSetup(), FLayouts[size_t(i - 1)]);
            auto text = std::make_unique<TppDrawText>();
            text->SetText("Seite " + std::to_string(i));
            text->SetBounds(25400, 25400, 80000, 8000);
            page.AddDrawCommand(std::move(text));
            if (!request.IsRequestedPage(page))
                continue;
            publisher.ReceivePage(page);
        }
    }

private:
    std::vector<TPageLayout> FLayouts;
};

class PrinterDeviceTest : public ::testing::Test {
protected:
    // The printer list is refreshed only once the server runs, so it reads that server's queues.
    // InitializeKorvex comes first because the rest of the suite uses the library.
    static void SetUpTestSuite() {
        InitializeKorvex();
        Server = new TPrivateCupsServer();
        TppPrinterList::Instance().Refresh();
    }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }
    // Stops each test before it starts if the suite's server failed to come up.
    void SetUp() override { ASSERT_TRUE(Server && Server->Running()); }

    // Prints and returns the captured job; every started page's copy number is recorded.
    std::string Print(TPagesProducer& producer) {
        const size_t before = Server->CapturedJobs().size();
        // The hook is installed through OnPrinterDeviceCreate because the device exists only while
        // Print runs. The reference dynamic_cast throws std::bad_cast if the device is not a
        // printer device.
        producer.OnPrinterDeviceCreate = [this](TppDevice& device) {
            auto& printer = dynamic_cast<TppPrinterDevice&>(device);
            printer.OnStartPage = [this](TppPrinterDevice&, TppPage& page) {
                // Appended once per started report page. The copy rows show the numbers counting
                // from 0.
                CopyNumbers.push_back(page.FCopyNo);
            };
        };
        producer.Print();
        // Waits for exactly one new job. If none arrives, the failure is recorded and an empty
        // string is returned, which callers stop on with ASSERT_FALSE(job.empty()).
        const auto jobs = Server->WaitForJobs(before + 1);
        if (jobs.size() != before + 1) {
            ADD_FAILURE() << "no job was captured";
            return {};
        }
        // The job is returned as the path of the captured file, which the PDF helpers and
        // pdftotext read.
        return jobs.back().string();
    }

    // Shared by every suite built on this fixture. CopyNumbers is per test, because gtest creates
    // a new fixture for each test.
    static TPrivateCupsServer* Server;
    std::vector<int32_t> CopyNumbers;
};
TPrivateCupsServer* PrinterDeviceTest::Server = nullptr;

// Each page keeps its own paper and orientation within one job.
TEST_F(PrinterDeviceTest, PageSetupsPerPageInOneJob) {
    TPagesProducer producer({kA4, kA4Landscape, kLetter});
    const std::string job = Print(producer);
    ASSERT_FALSE(job.empty());
    const auto sizes = PdfPageSizes(job);
    ASSERT_EQ(sizes.size(), 3u);
    // The queue's A4 (595 x 842 points, 2099 x 2970 tenths) is 4958 x 7016 pixels at 600 dpi,
    // 594.96 x 841.92 points; its Letter 5100 x 6600 pixels, 612 x 792 points.
    const double expected[3][2] = {{594.96, 841.92}, {841.92, 594.96}, {612, 792}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(sizes[i].Width, expected[i][0], 0.01) << "page " << i + 1;
        EXPECT_NEAR(sizes[i].Height, expected[i][1], 0.01) << "page " << i + 1;
        EXPECT_EQ(Words(PdfPageText(job, int(i + 1))), "Seite " + std::to_string(i + 1));
    }
    const std::string options = TPrivateCupsServer::Options(job);
    // The trailing space keeps "copies=10" from matching.
    EXPECT_NE(options.find("copies=1 "), std::string::npos) << options;
    // The job's media option is A4, the first page's paper, even though later pages in the same
    // job use other papers.
    EXPECT_NE(options.find("media=iso_a4_210x297mm"), std::string::npos) << options;
    EXPECT_NE(options.find("document-name-supplied=Testbericht"), std::string::npos) << options;
}

// Copies and collation: who makes the copies, in which order, with which copy numbers.
struct TCopiesRow {
    const char* Label;
    int32_t Copies;
    bool Collation;
    // Delegate hands the copies to the queue: in the DriverCopies row the document holds each page
    // once, and the job carries copies=3.
    bool Delegate;
    TppDuplexType Duplex;
    int32_t ReportPages;
    std::vector<std::string> PageTexts; // of the captured document, in order
    std::vector<int32_t> CopyNumbers;   // of the started report pages, in order
    const char* Options;                // must appear in the job's options
};
void PrintTo(const TCopiesRow& row, std::ostream* os) {
    *os << row.Label;
}

class PrinterCopiesTest : public PrinterDeviceTest,
                          public ::testing::WithParamInterface<TCopiesRow> {};

TEST_P(PrinterCopiesTest, CapturedDocument) {
    const TCopiesRow& row = GetParam();
    // A report of ReportPages identical A4 pages, so only the page texts tell the copies apart.
    TPagesProducer producer(std::vector<TPageLayout>(size_t(row.ReportPages), kA4));
    producer.PrinterSetup().FCopies = row.Copies;
    producer.PrinterSetup().FCollation = row.Collation;
    producer.PrinterSetup().FDelegateCopies = row.Delegate;
    producer.PrinterSetup().FDuplex = row.Duplex;
    const std::string job = Print(producer);
    ASSERT_FALSE(job.empty());
    std::vector<std::string> texts;
    // The page count comes from PdfPageSizes, and each page's text is read and reduced to words.
    for (size_t i = 0; i < PdfPageSizes(job).size(); ++i)
        texts.push_back(Words(PdfPageText(job, int(i + 1))));
    EXPECT_EQ(texts, row.PageTexts);
    EXPECT_EQ(CopyNumbers, row.CopyNumbers);
    const std::string options = TPrivateCupsServer::Options(job);
    EXPECT_NE(options.find(row.Options), std::string::npos) << options;
}

// CollatedPasses sends the whole report three times, so copy numbers go 0,0 then 1,1 then 2,2, and
// the queue sees copies=1. EachPageRepeated repeats each page three times before moving on. In
// DuplexCollatedBlankBack, the 3-page report leaves its last sheet with one side printed, so an
// empty page is inserted before the second copy. That page is not a started report page: the job
// has seven pages but only six copy numbers.
INSTANTIATE_TEST_SUITE_P(
    Copies, PrinterCopiesTest,
    ::testing::Values(TCopiesRow{"CollatedPasses",
                                 3,
                                 true,
                                 false,
                                 TppDuplexType::dpDefault,
                                 2,
                                 {"Seite 1", "Seite 2", "Seite 1", "Seite 2", "Seite 1", "Seite 2"},
                                 {0, 0, 1, 1, 2, 2},
                                 "copies=1 "},
                      TCopiesRow{"EachPageRepeated",
                                 3,
                                 false,
                                 false,
                                 TppDuplexType::dpDefault,
                                 2,
                                 {"Seite 1", "Seite 1", "Seite 1", "Seite 2", "Seite 2", "Seite 2"},
                                 {0, 1, 2, 0, 1, 2},
                                 "copies=1 "},
                      TCopiesRow{"DriverCopies",
                                 3,
                                 false,
                                 true,
                                 TppDuplexType::dpDefault,
                                 2,
                                 {"Seite 1", "Seite 2"},
                                 {0, 0},
                                 "copies=3 "},
                      // an odd report in duplex gets an empty back side before the next copy
                      TCopiesRow{
                          "DuplexCollatedBlankBack",
                          2,
                          true,
                          false,
                          TppDuplexType::dpVertical,
                          3,
                          {"Seite 1", "Seite 2", "Seite 3", "", "Seite 1", "Seite 2", "Seite 3"},
                          {0, 0, 0, 1, 1, 1},
                          "sides=two-sided-long-edge"}),
    [](const auto& info) { return std::string(info.param.Label); });

// A watermark is drawn on every page after the page's own commands.
TEST_F(PrinterDeviceTest, WaterMarkOnEveryPage) {
    TPagesProducer producer({kA4, kA4Landscape});
    producer.OnPrinterDeviceCreate = [](TppDevice& device) {
        auto mark = std::make_unique<TppDrawText>();
        mark->SetText("ENTWURF");
        mark->SetBounds(25400, 100000, 80000, 8000);
        // Set on the device as soon as it is created, so the first page already carries it. The
        // expected words show the watermark text after the page's own text.
        dynamic_cast<TppPrinterDevice&>(device).SetWaterMark(std::move(mark));
    };
    const size_t before = Server->CapturedJobs().size();
    producer.Print();
    const auto jobs = Server->WaitForJobs(before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(Words(PdfPageText(jobs.back().string(), 1)), "Seite 1 ENTWURF");
    EXPECT_EQ(Words(PdfPageText(jobs.back().string(), 2)), "Seite 2 ENTWURF");
}

// The progress texts: page of report on printer while the report is not complete, with the
// page count once it is (here: the second collated pass).
class TRecordingProgress final : public TppCustomCancelDialog {
public:
    explicit TRecordingProgress(std::vector<std::string>& texts) : FTexts(texts) {}
    // Calls the callback at once instead of showing anything, so printing goes on as if the dialog
    // had appeared.
    void ShowModal(const std::function<void()>& shown) override { shown(); }
    void PrintProgress(const std::string& text) override { FTexts.push_back(text); }
    // Returns the last recorded text, or an empty string before any text has been recorded.
    std::string ProgressText() const override {
        return FTexts.empty() ? std::string() : FTexts.back();
    }

private:
    std::vector<std::string>& FTexts;
};

TEST_F(PrinterDeviceTest, ProgressTexts) {
    std::vector<std::string> texts;
    // The registry's factory is used because this test turns ShowCancelDialog on. It is reset to
    // nullptr right after Print, so later tests get no recording dialog.
    TppFormRegistry::Instance().RegisterCancelDialog(
        [&texts] { return std::make_unique<TRecordingProgress>(texts); });
    TPagesProducer producer({kA4, kA4});
    producer.ShowCancelDialog = true;
    producer.PrinterSetup().FCopies = 2;
    const size_t before = Server->CapturedJobs().size();
    producer.Print();
    TppFormRegistry::Instance().RegisterCancelDialog(nullptr);
    Server->WaitForJobs(before + 1);
    // The first text appears while data is being read. The first collated pass shows no page
    // count, and the second pass shows "von 2" on each page.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Greife auf Daten zu...",
                         "Drucke Seite 1 für Bericht Testbericht auf kxppd",
                         "Drucke Seite 2 für Bericht Testbericht auf kxppd",
                         "Drucke Seite 1 von 2 für Bericht Testbericht auf kxppd",
                         "Drucke Seite 2 von 2 für Bericht Testbericht auf kxppd",
                     }));
}

// Collated copies of an archive: the reader serves the pages again for each pass.
TEST_F(PrinterDeviceTest, CollatedCopiesOfAnArchive) {
    const size_t before = Server->CapturedJobs().size();
    TppArchiveReader reader;
    reader.ShowCancelDialog = false;
    // Runs after the archive's own setup is loaded, so these values override what the archive
    // stores.
    reader.OnInitializePrinterSetup = [](TppArchiveReader& r) {
        r.PrinterSetup().FPrinterName = "kxppd";
        r.PrinterSetup().FCopies = 2;
        r.PrinterSetup().FCollation = true;
    };
    TKorvexRuns run(reader);
    run.SetPickedFiles({KORVEX_SOURCE_DIR "/samples/schulzeugnis.raf"});
    run.PrintDirect();
    const auto jobs = Server->WaitForJobs(before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    const std::string job = jobs.back().string();
    // Four pages are two collated copies of the two-page sample. The inequality on page 1 and 2
    // makes the repetition check meaningful: equal pages would pass it trivially.
    ASSERT_EQ(PdfPageSizes(job).size(), 4u);
    EXPECT_EQ(Words(PdfPageText(job, 3)), Words(PdfPageText(job, 1)));
    EXPECT_EQ(Words(PdfPageText(job, 4)), Words(PdfPageText(job, 2)));
    EXPECT_NE(Words(PdfPageText(job, 1)), Words(PdfPageText(job, 2)));
}

// A job cancelled half-way is cancelled on the server: nothing is printed, nothing waits.
TEST_F(PrinterDeviceTest, CancelledJobLeavesNothing) {
    TPagesProducer producer({kA4, kA4, kA4});
    const size_t before = Server->CapturedJobs().size();
    int32_t jobId = 0;
    producer.OnPrinterDeviceCreate = [&](TppDevice& device) {
        auto& printer = dynamic_cast<TppPrinterDevice&>(device);
        printer.OnEndPage = [&](TppPrinterDevice& d, TppPage& page) {
            // The job id is read on every finished page, so a value above 0 later proves that a
            // server job was opened before the cancel.
            jobId = d.Printer().JobId();
            if (page.FAbsolutePageNo == 2)
                producer.Cancel();
        };
    };
    producer.Print();
    EXPECT_GT(jobId, 0);
    // Gives the server time to finish or drop the job before the counts are checked.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(Server->CapturedJobs().size(), before);
    EXPECT_EQ(Server->ActiveJobs(), "");
}

// The server goes away in the middle of a job: the file fails with the reason, the process
// lives on (no broken-pipe signal), and the printer can print again afterwards.
TEST_F(PrinterDeviceTest, ServerGoneMidJob) {
    // Saved before the second server starts, and set back once that server is gone, so later
    // prints reach the suite's server again.
    const std::string suiteServer = getenv("CUPS_SERVER");
    {
        TPrivateCupsServer doomed;
        ASSERT_TRUE(doomed.Running());
        TppPrinterList::Instance().Refresh();
        // Forty pages keep the job running well past page 2, where the server is stopped.
        TPagesProducer producer(std::vector<TPageLayout>(40, kA4));
        producer.OnPrinterDeviceCreate = [&](TppDevice& device) {
            dynamic_cast<TppPrinterDevice&>(device).OnEndPage = [&](TppPrinterDevice&,
                                                                    TppPage& page) {
                if (page.FAbsolutePageNo != 2)
                    return;
                // Stops the doomed server from inside the page hook, so the failure happens in the
                // middle of sending the job.
                test::RunTool({"bash", KORVEX_SOURCE_DIR "/tests/printer/private_cups.sh", "stop",
                               doomed.Dir().string()});
            };
        };
        try {
            producer.Print();
            ADD_FAILURE() << "the job ended well without a server";
        } catch (const EPrintError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("Der Druckauftrag auf kxppd ist fehlgeschlagen: "),
                      std::string::npos)
                << message;
            // the reason is the connection's, not a leftover success text of an earlier call
            EXPECT_EQ(message.find("successful"), std::string::npos) << message;
            // Requires at least a few characters of reason after the fixed prefix, so an empty
            // reason fails.
            EXPECT_GT(message.size(),
                      std::string("Der Druckauftrag auf kxppd ist fehlgeschlagen: ").size() + 3);
        }
    }
    setenv("CUPS_SERVER", suiteServer.c_str(), 1);
    // Refreshed after CUPS_SERVER is restored, so the list holds the suite server's queues again
    // before the last print.
    TppPrinterList::Instance().Refresh();
    TPagesProducer again({kA4});
    EXPECT_FALSE(Print(again).empty());
}

// The demo archives printed through the queue match our PDF export of them in page count,
// page sizes and where the ink lies on each page, and every text line of the archive is on its
// printed page.
class DemoArchivePrintTest : public PrinterDeviceTest,
                             public ::testing::WithParamInterface<const char*> {};

struct TInkBox {
    // -1 in every field means the page has no dark pixel.
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
};

// The extent of dark pixels of pages first to last, rendered by poppler at 72 dpi (a point a
// pixel).
std::vector<TInkBox> InkBoxes(const std::string& pdf, int first, int last,
                              const std::filesystem::path& folder) {
    // The folder is emptied first, so the directory listing holds only this call's images.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // With -gray, pdftoppm writes one PGM file per page, named from the "p" prefix and the page
    // number.
    test::ToolOutput({"pdftoppm", "-r", "72", "-gray", "-f", std::to_string(first), "-l",
                      std::to_string(last), pdf, (folder / "p").string()});
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files.push_back(e.path());
    // Shorter names sort first, then names sort by characters, so a name ending in 9 comes before
    // one ending in 10 and the images stay in page order.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.string().size() != b.string().size() ? a.string().size() < b.string().size()
                                                      : a < b;
    });
    std::vector<TInkBox> boxes;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int width = 0, height = 0, maxValue = 0;
        in >> magic >> width >> height >> maxValue;
        in.get();
        std::vector<unsigned char> pixels(size_t(width) * size_t(height));
        in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
        TInkBox box;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Pixels of 128 or more count as light; only darker pixels count as ink.
                if (pixels[size_t(y) * size_t(width) + size_t(x)] >= 128)
                    continue;
                if (box.Left < 0 || x < box.Left)
                    box.Left = x;
                // Rows are scanned top to bottom, so the first dark pixel fixes Top and the last
                // one fixes Bottom. Left and Right need a minimum and a maximum because any row
                // can extend them.
                if (box.Top < 0)
                    box.Top = y;
                box.Right = std::max(box.Right, x);
                box.Bottom = y;
            }
        boxes.push_back(box);
    }
    return boxes;
}

// The texts of the archive's text commands per page, each line as words. Check boxes are left
// out: they print a symbol, not their Boolean text.
std::vector<std::vector<std::string>> ArchiveTexts(const std::string& archive) {
    std::vector<std::vector<std::string>> pages;
    TppArchiveReader reader;
    reader.SetArchiveFileName(archive);
    reader.InitializePrinterSetup();
    reader.OnReceivePage = [&](TppPage& page) {
        TppPage texts;
        texts.Assign(page);
        // The loop walks backwards because removing a command shifts the indices of the ones after
        // it. Only text commands that are not check boxes stay.
        for (int i = texts.GetDrawCommandCount() - 1; i >= 0; --i) {
            TppDrawCommand* command = texts.GetDrawCommandForIndex(i);
            if (!dynamic_cast<TppDrawText*>(command) || dynamic_cast<TmyDrawCheckBox*>(command))
                texts.RemoveDrawCommand(command);
        }
        pages.emplace_back();
        // Lines with no words are skipped, so blank lines do not demand text on the printed page.
        for (const std::string& line : PageTexts(texts))
            if (!Words(line).empty())
                pages.back().push_back(Words(line));
    };
    TppPageRequest request;
    request.FPageSetting = TppPageSettingType::psAll;
    // Returns pages filled by the OnReceivePage callback during this call.
    reader.RequestPage(request);
    return pages;
}

TEST_P(DemoArchivePrintTest, SameAsPdfExport) {
    const std::string archive = std::string(KORVEX_SOURCE_DIR "/samples/") + GetParam();
    const std::filesystem::path out = Server->Dir() / "pdf";
    std::filesystem::create_directories(out);

    TppArchiveReader pdfReader;
    TKorvexRuns pdfRun(pdfReader);
    pdfRun.SetPickedFiles({archive});
    pdfRun.SetOutputDir(out.string());
    pdfReader.ShowCancelDialog = false;
    // The export is written before the print, and its file name is the archive's name with a .pdf
    // extension.
    pdfRun.PdfOutput();
    const std::string pdf =
        (out / std::filesystem::path(GetParam()).replace_extension(".pdf")).string();

    const size_t before = Server->CapturedJobs().size();
    TppArchiveReader reader;
    reader.ShowCancelDialog = false;
    reader.OnInitializePrinterSetup = [](TppArchiveReader& r) {
        r.PrinterSetup().FPrinterName = "kxppd";
    };
    TKorvexRuns run(reader);
    run.SetPickedFiles({archive});
    run.PrintDirect();
    // One log entry means the run printed the single picked file.
    ASSERT_EQ(run.Log().size(), 1u);
    const auto jobs = Server->WaitForJobs(before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    const std::string job = jobs.back().string();

    const auto printed = PdfPageSizes(job);
    const auto exported = PdfPageSizes(pdf);
    ASSERT_EQ(printed.size(), exported.size());
    for (size_t i = 0; i < printed.size(); ++i) {
        // The printed page is the queue's paper, whose A4 is 595 x 842 points against the
        // export's 595.28 x 841.89; beyond half a point it would be another paper.
        EXPECT_NEAR(printed[i].Width, exported[i].Width, 0.5) << "page " << i + 1;
        EXPECT_NEAR(printed[i].Height, exported[i].Height, 0.5) << "page " << i + 1;
    }

    // The first pages and the last one (the long demo has 500 pages).
    const int pages = int(printed.size());
    // Checks pages 1 to 3 (or fewer) and the last page. A one-page archive checks page 1 twice.
    for (const auto& [first, last] : {std::pair{1, std::min(3, pages)}, std::pair{pages, pages}}) {
        const auto printedInk = InkBoxes(job, first, last, Server->Dir() / "ink-job");
        const auto exportedInk = InkBoxes(pdf, first, last, Server->Dir() / "ink-pdf");
        ASSERT_EQ(printedInk.size(), exportedInk.size());
        for (size_t i = 0; i < printedInk.size(); ++i) {
            // two points for antialiasing and glyph rasterisation
            const int page = first + int(i);
            EXPECT_NEAR(printedInk[i].Left, exportedInk[i].Left, 2) << "page " << page;
            EXPECT_NEAR(printedInk[i].Top, exportedInk[i].Top, 2) << "page " << page;
            EXPECT_NEAR(printedInk[i].Right, exportedInk[i].Right, 2) << "page " << page;
            EXPECT_NEAR(printedInk[i].Bottom, exportedInk[i].Bottom, 2) << "page " << page;
        }
    }

    const auto texts = ArchiveTexts(archive);
    // One entry per page: the archive must yield as many pages as the printed job.
    ASSERT_EQ(texts.size(), printed.size());
    // pdftotext ends each page with a form feed
    const std::string allText = test::ToolOutput({"pdftotext", job, "-"});
    std::vector<std::string> pageTexts;
    // Splits the text at form feeds; any text after the last feed is not taken as a page.
    for (size_t from = 0, feed; (feed = allText.find('\f', from)) != std::string::npos;
         from = feed + 1)
        pageTexts.push_back(Words(allText.substr(from, feed - from)));
    ASSERT_EQ(pageTexts.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& pageWords = pageTexts[i];
        for (const std::string& line : texts[i])
            EXPECT_NE(pageWords.find(line), std::string::npos) << "page " << i + 1 << ": " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, DemoArchivePrintTest,
                         ::testing::Values("a4-und-letter.raf", "querformat.raf",
                                           "schulzeugnis.raf", "klassenliste.raf"),
                         [](const auto& info) {
                             // Cuts at the first dot and removes hyphens, so "a4-und-letter.raf"
                             // becomes "a4undletter", a valid gtest name.
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// A queue that cannot take the job: the run reports the file as failed with the reason, and
// the server holds no job afterwards.
struct TBadQueueRow {
    const char* Label;
    std::vector<std::vector<std::string>> Break; // commands run after the list was read
    std::vector<std::string> MessageParts;
};
void PrintTo(const TBadQueueRow& row, std::ostream* os) {
    *os << row.Label;
}

class BadQueueTest : public PrinterDeviceTest,
                     public ::testing::WithParamInterface<TBadQueueRow> {};

TEST_P(BadQueueTest, FileFailsWithReason) {
    const TBadQueueRow& row = GetParam();
    // The queue is created, enabled and added to the printer list before the row breaks it, so the
    // run finds it listed and fails only when it sends.
    Server->Admin({"lpadmin", "-p", "kxbad", "-E", "-v", "kxcapture:/"});
    TppPrinterList::Instance().Refresh();
    for (const auto& command : row.Break)
        Server->Admin(command);
    const size_t before = Server->CapturedJobs().size();

    TppArchiveReader reader;
    reader.ShowCancelDialog = false;
    reader.OnInitializePrinterSetup = [](TppArchiveReader& r) {
        r.PrinterSetup().FPrinterName = "kxbad";
    };
    TKorvexRuns run(reader);
    // With rfContinue the run does not stop on the failure. It reports the file through
    // OnFileFailed and counts it in FailedFiles.
    run.FailureMode = TRunFailureMode::rfContinue;
    std::string message;
    run.OnFileFailed = [&](const std::string&, const std::string& m) { message = m; };
    run.SetPickedFiles({KORVEX_SOURCE_DIR "/samples/schulzeugnis.raf"});
    run.PrintDirect();

    EXPECT_EQ(run.FailedFiles(), 1u);
    EXPECT_TRUE(run.Log().empty());
    for (const std::string& part : row.MessageParts)
        EXPECT_NE(message.find(part), std::string::npos) << message;
    // Gives the server time before checking that it captured nothing and holds no job.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Server->CapturedJobs().size(), before);
    EXPECT_EQ(Server->ActiveJobs(), "");
    // Removes the queue and refreshes the list, so the next row starts from a fresh kxbad.
    test::RunTool({"lpadmin", "-x", "kxbad"});
    TppPrinterList::Instance().Refresh();
}

// Each row's reason text, passed to cupsdisable or cupsreject with -r, must appear in the message
// alongside the queue name and the German state text.
INSTANTIATE_TEST_SUITE_P(
    Queues, BadQueueTest,
    ::testing::Values(
        TBadQueueRow{"Vanished", {{"lpadmin", "-x", "kxbad"}}, {"kxbad", "nicht verfügbar"}},
        TBadQueueRow{"Stopped",
                     {{"cupsdisable", "-r", "Papierstau in Fach 2", "kxbad"}},
                     {"kxbad", "angehalten", "Papierstau in Fach 2"}},
        TBadQueueRow{"Rejecting",
                     {{"cupsreject", "-r", "Wartung bis Montag", "kxbad"}},
                     {"kxbad", "nimmt keine Aufträge an", "Wartung bis Montag"}}),
    [](const auto& info) { return std::string(info.param.Label); });

} // namespace
} // namespace korvex
