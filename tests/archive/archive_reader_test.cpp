#include "archive/archive_reader.h"
#include "archive/page_read_ahead.h"

#include "model/draw_text.h"
#include "model/registration.h"

#include "platform/core/errors.h"
#include "stream/object_writer.h"
#include "support/byte_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace korvex {
namespace {

using test::Bytes;
using enum TValueType;

// A page stream: a page whose stored numbering is deliberately wrong, with one text.
Bytes PageStream(const std::string& text, bool withOutline = false, int outlinePage = 0) {
    Bytes b;
    b.text("TPF0").str("TppPage").str("");
    b.prop("AbsolutePageNo").tag(vaInt8).raw({77}); // the reader overwrites it
    b.prop("FirstPage").tag(vaTrue);
    b.tag(vaNull);
    b.str("TppDrawText").str("").prop("Text").tag(vaString).str(text).tag(vaNull).tag(vaNull);
    if (withOutline) {
        b.str("TppOutlineDrawCommand").str("").prop("Completed").tag(vaTrue).tag(vaNull);
        b.str("TppOutlineNode").str("").prop("Caption").tag(vaString).str("Bericht");
        b.prop("NodeType").tag(vaIdent).str("ntRoot").tag(vaNull);
        b.str("TppOutlineNode").str("").prop("Caption").tag(vaString).str("Seite");
        b.prop("NodeType").tag(vaIdent).str("ntPage");
        b.prop("PageReference").tag(vaInt8).raw({outlinePage}).tag(vaNull).tag(vaNull);
        b.tag(vaNull); // root's children
        b.tag(vaNull); // command's children
    }
    b.tag(vaNull); // page's children
    return b;
}

Bytes Raf64(const std::vector<Bytes>& pages) {
    Bytes b;
    const int32_t header = 9 + 16 * int32_t(pages.size());
    b.text("RAF64").i32(header);
    int64_t offset = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        b.i64(offset).i32(int32_t(i + 1)).i32(0);
        offset += int64_t(pages[i].size());
    }
    for (const Bytes& p : pages)
        b.append(p);
    return b;
}

Bytes Raf32(const std::vector<Bytes>& pages) {
    Bytes b;
    const int32_t header = 4 + 8 * int32_t(pages.size());
    b.i32(header);
    int32_t offset = 0;
    for (const Bytes& p : pages) {
        b.i32(offset).i32(0);
        offset += int32_t(p.size());
    }
    for (const Bytes& p : pages)
        b.append(p);
    return b;
}

std::string TextOf(const TppPage& page) {
    for (int i = 0; i < page.GetDrawCommandCount(); ++i)
        if (auto* t = dynamic_cast<TppDrawText*>(page.GetDrawCommandForIndex(i)))
            return t->FText;
    return {};
}

class ArchiveReaderTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterModelClasses(); }

    // Serves a request and returns "text@absolutePageNo" for every page handed out.
    std::vector<std::string> Serve(TppArchiveReader& reader, TppPageRequest& request) {
        std::vector<std::string> sent;
        reader.OnReceivePage = [&](TppPage& page) {
            sent.push_back(TextOf(page) + "@" + std::to_string(page.FAbsolutePageNo));
        };
        reader.RequestPage(request);
        return sent;
    }

    std::vector<Bytes> FivePages() {
        return {PageStream("a"), PageStream("b"), PageStream("c"), PageStream("d"),
                PageStream("e")};
    }
};

TEST_F(ArchiveReaderTest, BothArchiveFormsAreReadAndRenumberedByIndexOrder) {
    for (bool current : {true, false}) {
        const Bytes file = current ? Raf64({PageStream("eins"), PageStream("zwei")})
                                   : Raf32({PageStream("eins"), PageStream("zwei")});
        TReadOnlyMemoryStream stream(file.v.data(), file.v.size());
        TppArchiveReader reader;
        reader.SetArchiveStream(&stream);
        EXPECT_EQ(reader.ArchivePageCount(), 2);
        EXPECT_EQ(reader.ArchiveFormat(),
                  current ? TppArchiveFormat::afRAF64 : TppArchiveFormat::afRAF32);
        TppPageRequest all;
        EXPECT_EQ(Serve(reader, all), (std::vector<std::string>{"eins@1", "zwei@2"}));
        ASSERT_TRUE(reader.ReadPage(2));
        EXPECT_FALSE(reader.Page()->FFirstPage);
        EXPECT_TRUE(reader.Page()->FLastPage);
        EXPECT_EQ(reader.Page()->FAbsolutePageCount, 2);
        EXPECT_TRUE(reader.Page()->FFinal);
    }
}

TEST_F(ArchiveReaderTest, RequestsChooseAndAdvancePages) {
    struct Case {
        const char* name;
        TppPageSettingType setting;
        int32_t requested;
        int32_t increment;
        std::vector<std::string> list;
        std::vector<std::string> expected;
    } cases[] = {
        {"all", TppPageSettingType::psAll, 1, 0, {}, {"a@1", "b@2", "c@3", "d@4", "e@5"}},
        {"all from 4", TppPageSettingType::psAll, 4, -1, {}, {"d@4", "e@5"}},
        {"list skips what is above the count",
         TppPageSettingType::psPageList,
         0,
         0,
         {"3", "99", "2"},
         {"c@3", "b@2"}},
        {"empty list", TppPageSettingType::psPageList, 0, 0, {}, {}},
        {"single page", TppPageSettingType::psSinglePage, 2, 0, {}, {"b@2"}},
        {"single page above the count is lowered",
         TppPageSettingType::psSinglePage,
         9,
         0,
         {},
         {"e@5"}},
        {"page 0", TppPageSettingType::psSinglePage, 0, 0, {}, {}},
        {"first", TppPageSettingType::psFirstPage, 0, 0, {}, {"a@1"}},
        {"last", TppPageSettingType::psLastPage, 0, 0, {}, {"e@5"}},
        {"incremental", TppPageSettingType::psIncremental, 2, 2, {}, {"b@2", "c@3"}},
        {"incremental above the count", TppPageSettingType::psIncremental, 8, 2, {}, {}},
        {"range has no rule here", TppPageSettingType::psPageRange, 1, 0, {}, {}},
    };
    const Bytes file = Raf64(FivePages());
    for (const Case& c : cases) {
        TReadOnlyMemoryStream stream(file.v.data(), file.v.size());
        TppArchiveReader reader;
        reader.SetArchiveStream(&stream);
        TppPageRequest request;
        request.FPageSetting = c.setting;
        request.FPageRequested = c.requested;
        request.FPageIncrement = c.increment;
        for (const auto& e : c.list)
            request.FPageList.Add(e);
        EXPECT_EQ(Serve(reader, request), c.expected) << c.name;
    }
}

// The first and the last page are decoded when the archive opens and handed out from there
// when their turn comes. A page that a receiver has changed must never be handed out again.
TEST_F(ArchiveReaderTest, PagesChangedByTheReceiverAreReadAfreshForTheNextRequest) {
    const Bytes file = Raf64({PageStream("a"), PageStream("b"), PageStream("c", true, 3)});
    TReadOnlyMemoryStream stream(file.v.data(), file.v.size());
    TppArchiveReader reader;
    reader.SetArchiveStream(&stream);
    const auto serve = [&](TppPageSettingType setting, int32_t requested) {
        std::vector<std::string> sent;
        reader.OnReceivePage = [&](TppPage& page) {
            sent.push_back(TextOf(page) + "@" + std::to_string(page.FAbsolutePageNo) +
                           (page.GetOutlineDrawCommand() ? "+" : ""));
            for (int i = 0; i < page.GetDrawCommandCount(); ++i)
                if (auto* t = dynamic_cast<TppDrawText*>(page.GetDrawCommandForIndex(i)))
                    t->FText += "!";
        };
        TppPageRequest request;
        request.FPageSetting = setting;
        request.FPageRequested = requested;
        reader.RequestPage(request);
        return sent;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(serve(TppPageSettingType::psSinglePage, 1), V{"a@1+"});
    EXPECT_EQ(serve(TppPageSettingType::psAll, 1), (V{"a@1+", "b@2+", "c@3+"}));
    EXPECT_EQ(serve(TppPageSettingType::psLastPage, 0), V{"c@3+"});
    EXPECT_EQ(serve(TppPageSettingType::psSinglePage, 1), V{"a@1+"});
}

TEST_F(ArchiveReaderTest, OutlineOfTheLastPageGoesToEveryPageUnlessSuppressed) {
    const Bytes file = Raf64({PageStream("a"), PageStream("b", true, 7), PageStream("c", true, 3)});
    for (bool suppress : {false, true}) {
        TReadOnlyMemoryStream stream(file.v.data(), file.v.size());
        TppArchiveReader reader;
        reader.SetSuppressOutline(suppress);
        reader.SetArchiveStream(&stream);
        EXPECT_EQ(reader.OutlineExists(), !suppress);
        std::vector<int> references;
        reader.OnReceivePage = [&](TppPage& page) {
            TppOutlineDrawCommand* outline = page.GetOutlineDrawCommand();
            references.push_back(outline && outline->RootNode() && outline->RootNode()->NodeCount()
                                     ? outline->RootNode()->Node(0)->FPageReference
                                     : 0);
        };
        TppPageRequest all;
        reader.RequestPage(all);
        if (suppress) {
            // Pages keep their own outline; none is handed to the others.
            EXPECT_EQ(references, (std::vector<int>{0, 7, 3}));
        } else {
            // Page 2 keeps its own outline; the others get the last page's.
            EXPECT_EQ(references, (std::vector<int>{3, 7, 3}));
        }
    }
}

TEST_F(ArchiveReaderTest, PagesOutOfRangeAreSkippedAndNonsenseHeadersGiveNoPages) {
    Bytes file = Raf64({PageStream("a"), PageStream("b"), PageStream("c")});
    // Page 2's offset points past the end of the file.
    for (int i = 0; i < 8; ++i)
        file.v[9 + 16 + size_t(i)] = i == 0 ? 0xFF : (i < 4 ? 0xFF : 0);
    TReadOnlyMemoryStream stream(file.v.data(), file.v.size());
    TppArchiveReader reader;
    reader.SetArchiveStream(&stream);
    TppPageRequest all;
    EXPECT_EQ(Serve(reader, all), (std::vector<std::string>{"a@1", "c@3"}));

    const std::vector<Bytes> nonsense = {Bytes(), Bytes().raw({1, 2}),
                                         Bytes().text("RAF64").i32(-50), Bytes().i32(0x7FFFFFF0)};
    for (const Bytes& n : nonsense) {
        TReadOnlyMemoryStream s(n.v.data(), n.v.size());
        TppArchiveReader r;
        r.SetArchiveStream(&s);
        TppPageRequest request;
        EXPECT_TRUE(Serve(r, request).empty());
        EXPECT_FALSE(r.Busy());
    }
}

TEST_F(ArchiveReaderTest, AnUndecodablePageRaisesTheStreamErrorAndResetsTheReader) {
    Bytes broken;
    broken.text("TPF0")
        .str("TppPage")
        .str("")
        .prop("Nonsense")
        .tag(vaInt8)
        .raw({1})
        .tag(vaNull)
        .tag(vaNull);
    const Bytes file = Raf64({PageStream("a"), broken, PageStream("c")});
    TReadOnlyMemoryStream stream(file.v.data(), file.v.size());
    TppArchiveReader reader;
    reader.SetArchiveStream(&stream);
    TppPageRequest all;
    try {
        Serve(reader, all);
        FAIL() << "expected a read error";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Eigenschaft Nonsense existiert nicht");
    }
    EXPECT_FALSE(reader.Busy());
    EXPECT_FALSE(reader.IsOpen());
}

TEST_F(ArchiveReaderTest, AnArchiveThatCannotBeOpenedNamesTheFile) {
    TppArchiveReader reader;
    reader.SetArchiveFileName("/nicht/da/x.raf");
    try {
        reader.Open();
        FAIL();
    } catch (const EPrintError& e) {
        EXPECT_STREQ(e.what(), "Datei : /nicht/da/x.raf ist nicht zu öffnen.");
    }
    EXPECT_EQ(reader.ArchivePageCount(), 0); // errors swallowed here
}

// Work lent to the thread that reads pages ahead: counts what it runs and keeps the wake.
class TCountedWork final : public TSpareWork {
public:
    bool RunOne() override {
        std::lock_guard lock(FLock);
        if (FWaiting == 0)
            return false;
        --FWaiting;
        ++FRan;
        return true;
    }
    void SetWake(std::function<void()> wake) override {
        std::lock_guard lock(FLock);
        FWake = std::move(wake);
        ++FWakeSets;
    }
    // Adds tasks and wakes the lent thread, with the lock held as the page queue does.
    void Add(int count) {
        std::lock_guard lock(FLock);
        FWaiting += count;
        if (FWake)
            FWake();
    }
    bool WaitUntilRan(int count) {
        for (int i = 0; i < 5000; ++i) {
            {
                std::lock_guard lock(FLock);
                if (FRan >= count)
                    return FRan == count;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool HasWake() {
        std::lock_guard lock(FLock);
        return bool(FWake);
    }
    int WakeSets() {
        std::lock_guard lock(FLock);
        return FWakeSets;
    }

private:
    std::mutex FLock;
    int FWaiting = 0;
    int FRan = 0;
    int FWakeSets = 0;
    std::function<void()> FWake;
};

// A reading thread with no page to decode runs the work lent to it, sleeps when there is none
// and is woken when more comes; it withdraws its wake before it goes, so the work may outlive
// it.
TEST(PageReadAheadTest, RunsLentWorkWhenIdleAndWithdrawsWhenItGoes) {
    namespace fs = std::filesystem;
    const fs::path file =
        fs::temp_directory_path() / ("korvex-read-ahead-lent-" + std::to_string(getpid()));
    std::ofstream(file) << "x";
    auto work = std::make_shared<TCountedWork>();
    work->Add(3);
    {
        TFileStream stream(file.string(), TFileMode::fmOpenRead);
        TPageReadAhead ahead(stream);
        ahead.Lend(work);
        EXPECT_TRUE(work->WaitUntilRan(3));
        EXPECT_TRUE(work->HasWake());
        // Long enough for the thread to fall asleep: only the wake gets it going again.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        work->Add(2);
        EXPECT_TRUE(work->WaitUntilRan(5));
    }
    EXPECT_FALSE(work->HasWake());
    EXPECT_EQ(work->WakeSets(), 2);
    work->Add(1); // nobody left to wake
    fs::remove(file);
}

// Lent work that keeps the thread inside RunOne until it is let go, with nothing to run.
class THoldingWork final : public TSpareWork {
public:
    bool RunOne() override {
        std::unique_lock lock(FLock);
        FInside = true;
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return FLetGo; });
        return false;
    }
    void SetWake(std::function<void()>) override {}
    void WaitUntilInside() {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [&] { return FInside; });
    }
    void LetGo() {
        std::lock_guard lock(FLock);
        FLetGo = true;
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FInside = false;
    bool FLetGo = false;
};

// Runs step on a thread of its own; a step that does not end in time means a thread sleeps
// that nobody will wake, and the test ends there rather than hang.
void WithinSeconds(int seconds, const std::function<void()>& step, const char* what) {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread worker([&] {
        step();
        std::lock_guard guard(lock);
        done = true;
        ended.notify_all();
    });
    std::unique_lock guard(lock);
    if (!ended.wait_for(guard, std::chrono::seconds(seconds), [&] { return done; })) {
        std::fprintf(stderr, "%s: did not end within %d s\n", what, seconds);
        std::abort();
    }
    guard.unlock();
    worker.join();
}

// While the reading thread runs lent work, the lock is let go: a page asked for and the stop
// arrive then without waking it, since it is not waiting. It must see both when it comes
// back instead of falling asleep.
TEST_F(ArchiveReaderTest, TheReadingThreadSeesWhatCameWhileItRanLentWork) {
    namespace fs = std::filesystem;
    const fs::path file =
        fs::temp_directory_path() / ("korvex-read-ahead-meanwhile-" + std::to_string(getpid()));
    {
        TppPage page;
        auto text = std::make_unique<TppDrawText>();
        text->FText = "Seite eins";
        page.AddDrawCommand(std::move(text));
        TFileStream out(file.string(), TFileMode::fmCreate);
        WriteComponentToStream(out, page);
    }
    TFileStream stream(file.string(), TFileMode::fmOpenRead);

    auto asked = std::make_shared<THoldingWork>();
    auto ahead = std::make_unique<TPageReadAhead>(stream);
    ahead->Lend(asked);
    asked->WaitUntilInside();
    ahead->Request(1, 0);
    asked->LetGo();
    std::unique_ptr<TppPage> page;
    WithinSeconds(
        20, [&] { page = ahead->Take(1, 0); }, "Take of a page asked for during lent work");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->GetDrawCommandCount(), 1);
    EXPECT_EQ(static_cast<TppDrawText*>(page->GetDrawCommandForIndex(0))->FText, "Seite eins");
    ahead->Recycle(std::move(page));
    ahead.reset();

    auto stopped = std::make_shared<THoldingWork>();
    ahead = std::make_unique<TPageReadAhead>(stream);
    ahead->Lend(stopped);
    stopped->WaitUntilInside();
    std::thread letGo([&] {
        // The stop is given while the thread is still inside the lent work.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stopped->LetGo();
    });
    WithinSeconds(
        20, [&] { ahead.reset(); }, "Stop during lent work");
    letGo.join();
    fs::remove(file);
}

} // namespace
} // namespace korvex
