/*
 * These tests cover the path from a producer or bare publisher to one or more registered devices.
 * Each device states the pages it wants through its page request, and the publisher merges those
 * requests before asking for pages. The test doubles each play one role: TRecordingDevice logs the
 * absolute page numbers it accepts, TLineFileDevice writes one line per page, TNumberedProducer
 * builds numbered pages and calls a hook after each one, and TRecordingCancelDialog captures
 * progress texts. The fixture registers the devices and gives every test its own empty temp
 * folder. The cases cover request merging, stacking, caching, device-name lookup, file output,
 * cancelling, open errors and path variables.
 */
#include "archive/archive_device.h"
#include "archive/archive_reader.h"
#include "archive/registration.h"

#include "model/draw_text.h"
#include "model/registration.h"
#include "output/device_registry.h"
#include "output/file_path_variables.h"
#include "output/producer.h"
#include "output/publisher.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Records the pages it is given and asks for what the test sets.
class TRecordingDevice : public TppDevice {
public:
    std::string DeviceName() const override { return "Recording"; }
    void ReceivePage(TppPage& page) override {
        // The base handling runs first, so IsRequestedPage and IsMessagePage are checked after it
        // has seen this page, and a page is recorded only when it was requested and is not a
        // message page.
        TppDevice::ReceivePage(page);
        if (IsRequestedPage() && !IsMessagePage())
            Received.push_back(page.FAbsolutePageNo);
    }
    // Absolute page numbers, in the order the pages arrived.
    std::vector<int32_t> Received;
};

// A file device that writes one line per page.
class TLineFileDevice : public TppFileDevice {
public:
    std::string DeviceName() const override { return "LineFile"; }
    std::string DefaultExt() const override { return "pdf"; }
    std::string DefaultExtFilter() const override { return "PDF|*.pdf"; }
    std::string DeviceDescription() const override { return "Zeilen"; }
    void SavePageToFile(TppPage& page) override {
        // One "Seite N" line per page lets the file tests compare the whole file content directly.
        WriteText("Seite " + std::to_string(page.FAbsolutePageNo) + "\n");
    }
};

// This device is registered as "TestText" with extension txt, and the name test uses it to show
// that switching to it keeps a .txt file name.
class TTextFileDevice : public TLineFileDevice {
public:
    std::string DeviceName() const override { return "TestText"; }
    std::string DefaultExt() const override { return "txt"; }
};

// Makes numbered pages on request.
class TNumberedProducer : public TppProducer {
public:
    explicit TNumberedProducer(int pages) : FPages(pages) {}
    // Every call produces the pages again and counts one request, so the tests can tell cache hits
    // from new production.
    void RequestPage(TppPublisher& publisher, TppPageRequest& request) override {
        ++Requests;
        // PrintCancelled is checked before each page, so a Cancel issued in AfterPage for page 2
        // prevents page 3 from being built.
        for (int i = 1; i <= FPages && !PrintCancelled(); ++i) {
            TppPage page;
            page.FAbsolutePageNo = i;
            page.FAbsolutePageCount = FPages;
            page.FFirstPage = i == 1;
            page.FLastPage = i == FPages;
            page.FFinal = true;
            page.FDocumentName = "Zeugnis";
            // A page is skipped only when the request excludes it and the setting is not psAll.
            // Under psAll every page is passed on and the devices filter it themselves. With zero
            // pages the loop never runs.
            if (!request.IsRequestedPage(page) && request.FPageSetting != TppPageSettingType::psAll)
                continue;
            publisher.ReceivePage(page);
            // The hook fires after the publisher has taken the page, which is where the cancel
            // test calls Cancel.
            if (AfterPage)
                AfterPage(i);
        }
    }
    int Requests = 0;
    std::function<void(int)> AfterPage;

private:
    int FPages;
};

// The command line's progress role, recording the texts it was given.
class TRecordingCancelDialog : public TppCustomCancelDialog {
public:
    explicit TRecordingCancelDialog(std::vector<std::string>& log) : FLog(log) {}
    // The callback runs straight away, so the print runs inside ShowModal without any waiting.
    void ShowModal(const std::function<void()>& shown) override { shown(); }
    // Each text becomes the current progress text and is also appended to the shared log.
    void PrintProgress(const std::string& text) override {
        FText = text;
        FLog.push_back(text);
    }
    std::string ProgressText() const override { return FText; }

private:
    // Refers to the test's vector, which must outlive the dialog.
    std::vector<std::string>& FLog;
    std::string FText;
};

class PrintFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        RegisterArchiveDevices();
        TppDeviceRegistry::Instance().RegisterDevice<TLineFileDevice>();
        TppDeviceRegistry::Instance().RegisterDevice<TTextFileDevice>();
        TppFormRegistry::Instance().RegisterCancelDialog(nullptr);
        // The folder name includes the test name, so tests never share files, and removing it
        // first drops anything left by an earlier run.
        FDir = fs::temp_directory_path() /
               ("korvex-flow-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }
    void TearDown() override { TppFormRegistry::Instance().RegisterCancelDialog(nullptr); }
    fs::path FDir;
};

// Bundles a page setting, one page number (default 1) and a page list for Ask.
struct Req {
    TppPageSettingType Setting;
    int32_t Page = 1;
    std::vector<std::string> List;
};

Req Request(TppPageSettingType setting, int32_t page = 1, std::vector<std::string> list = {}) {
    return {setting, page, std::move(list)};
}

void Ask(TppDevice& device, const Req& req) {
    TppPageRequest& r = device.PageRequest();
    // The request is first reset to a default-constructed one, so nothing from an earlier Ask
    // carries over. List entries are then appended in the given order.
    r.Assign(TppPageRequest());
    r.FPageSetting = req.Setting;
    r.FPageRequested = req.Page;
    for (const auto& e : req.List)
        r.FPageList.Add(e);
}

TEST_F(PrintFlowTest, RequestsOfSeveralDevicesAreMerged) {
    using enum TppPageSettingType;
    struct Case {
        const char* name;
        Req first, second;
        TppPageSettingType merged;
        std::vector<std::string> list;
    } cases[] = {
        {"two single pages",
         Request(psSinglePage, 2),
         Request(psSinglePage, 5),
         psPageList,
         {"2", "5"}},
        {"first and single",
         Request(psFirstPage),
         Request(psSinglePage, 3),
         psPageList,
         {"1", "3"}},
        {"same single page", Request(psSinglePage, 2), Request(psSinglePage, 2), psSinglePage, {}},
        {"list gains a page",
         Request(psPageList, 1, {"2"}),
         Request(psSinglePage, 4),
         psPageList,
         {"2", "4"}},
        {"list keeps a page once",
         Request(psPageList, 1, {"4"}),
         Request(psSinglePage, 4),
         psPageList,
         {"4"}},
        {"single and last", Request(psSinglePage, 2), Request(psLastPage), psAll, {}},
        {"all stays all", Request(psAll), Request(psSinglePage, 3), psAll, {}},
        {"none takes the later", Request(psNone), Request(psSinglePage, 3), psSinglePage, {}},
    };
    // Each case merges two device requests. For example, single pages 2 and 5 become psPageList
    // {"2","5"}, single page 2 with the last page widens to psAll, and psNone yields the other
    // device's request.
    for (const Case& c : cases) {
        TppPublisher publisher;
        TRecordingDevice a, b;
        Ask(a, c.first);
        Ask(b, c.second);
        a.SetPublisher(&publisher);
        b.SetPublisher(&publisher);
        TppPageRequest seen;
        // Captures the merged request that the publisher passes out during Publish.
        publisher.OnPageRequest = [&](TppPublisher&, TppPageRequest& r) { seen.Assign(r); };
        publisher.StartJob();
        publisher.Publish();
        publisher.EndJob();
        EXPECT_EQ(seen.FPageSetting, c.merged) << c.name;
        if (c.merged == psPageList) {
            EXPECT_EQ(seen.FPageList.Lines(), c.list) << c.name;
        }
        if (c.merged == psSinglePage) {
            // Page 3 is expected only in the psNone case, where the second request wins. The
            // duplicate case keeps page 2.
            EXPECT_EQ(seen.FPageRequested, c.first.Setting == psNone ? 3 : 2) << c.name;
        }
    }
}

TEST_F(PrintFlowTest, DevicesGetWhatTheyAskFor) {
    TNumberedProducer producer(6);
    TRecordingDevice even, single;
    // Only the range changes here, with the page setting left at its default, and the device
    // expects pages 2, 4 and 6 out of 6.
    even.PageRequest().FPageRange = TppPageRangeType::prEvenPages;
    Ask(single, Request(TppPageSettingType::psSinglePage, 9)); // lowered to the last page
    even.SetPublisher(&producer.Publisher());
    single.SetPublisher(&producer.Publisher());
    producer.PrintToDevices();
    EXPECT_EQ(even.Received, (std::vector<int32_t>{2, 4, 6}));
    EXPECT_EQ(single.Received, (std::vector<int32_t>{6}));
}

TEST_F(PrintFlowTest, StackedDevicesTakeTurns) {
    TppPublisher publisher;
    TRecordingDevice a, b;
    // Both devices are stackable under the same stack name, so they compete for a single slot in
    // the publisher.
    for (TRecordingDevice* d : {&a, &b}) {
        d->SetStackable(true);
        d->SetStackName("Vorschau");
    }
    a.SetPublisher(&publisher);
    b.SetPublisher(&publisher);
    // The device attached later takes the slot, and detaching it brings the earlier one back.
    ASSERT_EQ(publisher.DeviceCount(), 1);
    EXPECT_EQ(publisher.GetDevice(0), &b);
    b.SetPublisher(nullptr);
    ASSERT_EQ(publisher.DeviceCount(), 1);
    EXPECT_EQ(publisher.GetDevice(0), &a);
}

TEST_F(PrintFlowTest, CachedPagesServeLaterRequests) {
    TNumberedProducer producer(4);
    // Caching is turned on before the first print so that all four pages are stored.
    producer.Publisher().SetCachePages(true);
    TRecordingDevice device;
    device.SetPublisher(&producer.Publisher());
    producer.PrintToDevices();
    ASSERT_EQ(producer.Requests, 1);
    EXPECT_EQ(producer.Publisher().PageCount(), 4);
    device.Received.clear();
    Ask(device, Request(TppPageSettingType::psSinglePage, 3));
    // A later single-page request is answered from the cache, so the producer's request count
    // stays at 1.
    device.MakePageRequest();
    EXPECT_EQ(producer.Requests, 1) << "served from the cache";
    EXPECT_EQ(device.Received, std::vector<int32_t>{3});
    device.Received.clear();
    Ask(device, Request(TppPageSettingType::psAll));
    device.MakePageRequest();
    EXPECT_EQ(producer.Requests, 1);
    EXPECT_EQ(device.Received, (std::vector<int32_t>{1, 2, 3, 4}));
    // Comparing the cached pages with those of a new publisher is expected to throw EPrintError.
    EXPECT_THROW(
        {
            TppPublisher other;
            producer.Publisher().PagesEqual(other);
        },
        EPrintError);
}

TEST_F(PrintFlowTest, DeviceNamesAndTheFileNameExtension) {
    auto& registry = TppDeviceRegistry::Instance();
    // The lookup matches the full name regardless of case, but a prefix such as "Archive" finds
    // nothing.
    EXPECT_NE(registry.Find("archivefile"), nullptr);
    EXPECT_EQ(registry.Find("Archive"), nullptr);
    EXPECT_TRUE(TppFileDeviceUtils::IsFileDevice("ArchiveFile"));

    TppProducer producer;
    producer.SetTextFileName("/tmp/bericht.txt");
    producer.SetDeviceType("Unbekannt");
    // An unknown name leaves the default "Screen" in place.
    EXPECT_EQ(producer.DeviceType(), "Screen") << "an unknown name keeps the previous type";
    producer.SetDeviceType("TestText");
    // Switching to a file device with extension txt, or to ArchiveFile, keeps the .txt name. Only
    // LineFile replaces the extension with its own pdf.
    EXPECT_EQ(producer.TextFileName(), "/tmp/bericht.txt");
    producer.SetDeviceType("ArchiveFile");
    EXPECT_EQ(producer.TextFileName(), "/tmp/bericht.txt");
    producer.SetDeviceType("LineFile");
    EXPECT_EQ(producer.TextFileName(), "/tmp/bericht.pdf");
    EXPECT_EQ(producer.DefaultFileDeviceType(), "LineFile");

    TppArchiveReader reader;
    reader.SetDeviceType("LineFile");
    reader.SetDeviceType("ArchiveFile");
    EXPECT_EQ(reader.DeviceType(), "LineFile") << "an archive is never printed into an archive";
}

TEST_F(PrintFlowTest, FileRunWritesTheFileWithProgressTexts) {
    std::vector<std::string> progress;
    // The factory captures progress by reference, so every dialog it creates logs into this
    // vector.
    TppFormRegistry::Instance().RegisterCancelDialog(
        [&] { return std::make_unique<TRecordingCancelDialog>(progress); });
    TNumberedProducer producer(3);
    producer.SetDeviceType("LineFile");
    producer.SetTextFileName((FDir / "out.pdf").string());
    producer.ShowPrintDialog = false;
    int afterPrint = 0;
    producer.AfterPrint = [&] { ++afterPrint; };
    producer.Print();
    std::ifstream in(FDir / "out.pdf");
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    // Three pages give three lines, written in page order.
    EXPECT_EQ(content, "Seite 1\nSeite 2\nSeite 3\n");
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), "Greife auf Daten zu...");
    // The last progress text names the last page, the document name set by the producer, and the
    // target file.
    EXPECT_EQ(progress.back(),
              "Drucke Seite 3 für Bericht Zeugnis auf " + (FDir / "out.pdf").string());
    // AfterPrint fires exactly once for the whole job.
    EXPECT_EQ(afterPrint, 1);
    EXPECT_EQ(producer.FileDevice(), nullptr) << "the job's device is freed at its end";
}

TEST_F(PrintFlowTest, CancelStopsAfterTheCurrentPageAndKeepsTheOldFile) {
    // An existing file with known content shows whether a cancelled run overwrites it.
    std::ofstream(FDir / "out.pdf") << "alt";
    TNumberedProducer producer(5);
    producer.SetDeviceType("LineFile");
    producer.SetTextFileName((FDir / "out.pdf").string());
    producer.ShowPrintDialog = false;
    int cancelled = 0;
    producer.OnCancel = [&] { ++cancelled; };
    producer.AfterPage = [&](int page) {
        // Cancelling after page 2 has been published checks that the pages already written are
        // discarded too.
        if (page == 2)
            producer.Cancel();
    };
    producer.Print();
    EXPECT_EQ(cancelled, 1);
    std::ifstream in(FDir / "out.pdf");
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    // The old content survives, and the folder holds only that one file, so no partial output is
    // left behind.
    EXPECT_EQ(content, "alt");
    EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 1);
}

TEST_F(PrintFlowTest, AFileDeviceWithoutPagesLeavesNoFile) {
    // With zero pages the device never receives a page, and the run must not create an empty file.
    TNumberedProducer producer(0);
    producer.SetDeviceType("LineFile");
    producer.SetTextFileName((FDir / "leer.pdf").string());
    producer.ShowPrintDialog = false;
    producer.Print();
    EXPECT_FALSE(fs::exists(FDir / "leer.pdf"));
}

TEST_F(PrintFlowTest, AnOutputFolderThatCannotBeWrittenNamesTheFile) {
    TNumberedProducer producer(2);
    producer.SetDeviceType("LineFile");
    // The parent folder does not exist, so opening the file fails.
    producer.SetTextFileName("/nicht/da/x.pdf");
    producer.ShowPrintDialog = false;
    try {
        producer.Print();
        FAIL();
    } catch (const EPrintError& e) {
        EXPECT_STREQ(e.what(), "Datei : /nicht/da/x.pdf ist nicht zu öffnen.");
    }
    // After the failure neither the producer nor its publisher is left in a busy state.
    EXPECT_FALSE(producer.Producing());
    EXPECT_FALSE(producer.Publisher().Busy());
}

TEST_F(PrintFlowTest, FilePathVariables) {
    // Setting these variables makes ($Temp) and ($MyDocuments) resolve to known paths.
    setenv("TMPDIR", FDir.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", "/home/lehrer/Dokumente", 1);
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"($Temp)x.pdf", FDir.string() + "/x.pdf"},
        {"($TEMP)x.pdf", FDir.string() + "/x.pdf"},
        {"($MyDocuments)\\ReportArchive.raf", "/home/lehrer/Dokumente/ReportArchive.raf"},
        {"/plain/path.raf", "/plain/path.raf"},
        {"a($MyDocuments)b($MyDocuments)", "a/home/lehrer/Dokumenteb($MyDocuments)"},
        {"($System)", "/usr/lib"},
    };
    // The cases show that variable names ignore case, that a backslash after a variable becomes a
    // slash, that only the first occurrence is replaced, and that plain paths stay unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(TppFilePathVariables::Resolve(c.name), c.expected) << c.name;
    // Both variables are removed again so that later tests in the process do not see them.
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("TMPDIR");
}

} // namespace
} // namespace korvex
