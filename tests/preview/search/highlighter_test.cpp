#include "preview/search/text_search_highlighter.h"

#include "search_fixture.h"

#include "render/graphics_device.h"
#include "render/registration.h"
#include "richtext/rich_document.h"

#include "platform/canvas/raster_canvas.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

struct TSpan {
    int32_t First = 0, Last = 0; // inclusive
};

// Renders the page as the preview does (96 ppi at the zoom) into a fresh device.
RasterCanvas& RenderPage(TppGraphicsDevice& device, TppPage& page, double scale) {
    RegisterRenderers();
    device.SetPixelsPerInch(TPoint{96, 96});
    device.SetScale(scale);
    device.ReceivePage(page);
    return *device.PageImage();
}

bool IsInk(TColorRef color) {
    return color != 0xFFFFFF;
}

// Runs of rows with ink (the lines of the text), separated by blank rows.
std::vector<TSpan> InkRows(RasterCanvas& image) {
    std::vector<TSpan> rows;
    bool inRun = false;
    for (int32_t y = 0; y < image.Height(); ++y) {
        bool ink = false;
        for (int32_t x = 0; x < image.Width() && !ink; ++x)
            ink = IsInk(image.PixelColor(x, y));
        if (ink && !inRun)
            rows.push_back({y, y});
        if (ink)
            rows.back().Last = y;
        inRun = ink;
    }
    return rows;
}

// Runs of columns with ink within the rows (the words), split at gaps of 3 pixels or more.
std::vector<TSpan> InkWords(RasterCanvas& image, TSpan rows) {
    std::vector<TSpan> words;
    int32_t blank = 99;
    for (int32_t x = 0; x < image.Width(); ++x) {
        bool ink = false;
        for (int32_t y = rows.First; y <= rows.Last && !ink; ++y)
            ink = IsInk(image.PixelColor(x, y));
        if (!ink) {
            ++blank;
            continue;
        }
        if (blank >= 3)
            words.push_back({x, x});
        words.back().Last = x;
        blank = 0;
    }
    return words;
}

bool ColumnHasColor(RasterCanvas& image, int32_t x, TSpan rows, TColorRef color) {
    for (int32_t y = rows.First; y <= rows.Last; ++y)
        if (image.PixelColor(x, y) == color)
            return true;
    return false;
}

// The mark of the first hit of `search` on the page's only text command.
std::unique_ptr<TppDrawCommand> MarkFor(TppPage& page, const std::string& search, double scale) {
    TppTextSearchRichTextEngine engine;
    EXPECT_TRUE(engine.SearchPage(page, search));
    TppTextSearchOccurrence& hit = engine.PageList().Page(0).Occurrence(0);
    RasterCanvas scratch(1, 1, 96, 96);
    TppTextSearchMarkContext context;
    context.ScratchCanvas = &scratch;
    context.Scale = scale;
    TppTextSearchSelectionHighlighter highlighter;
    return highlighter.CreateHighlight(*page.GetDrawCommandForIndex(hit.FDrawCommandIndex), hit,
                                       context, search);
}

struct TGeometryCase {
    const char* Name;
    TppTextAlignment Alignment;
    bool Wrapped;
    double Scale;
};

class MarkGeometry : public ::testing::TestWithParam<TGeometryCase> {};

// "Anna Bernd Carla": the mark of "Bernd" lies under every column of that word and under no
// column of its neighbours.
TEST_P(MarkGeometry, CoversTheHitAndNotItsNeighbours) {
    const TGeometryCase& c = GetParam();
    InitializeKorvex();
    auto page = SearchPage(1);
    TppDrawText& text = AddText(*page, "Anna Bernd Carla", 20000, 20000, 150000, 7000);
    text.SetTextAlignment(c.Alignment);
    if (c.Wrapped) {
        text.SetBounds(20000, 20000, 150000, 14000);
        text.FWordWrap = true;
        text.FWrappedText.Add("Erste Zeile");
        text.FWrappedText.Add("Anna Bernd Carla");
    }
    TppGraphicsDevice plainDevice;
    RasterCanvas& plain = RenderPage(plainDevice, *page, c.Scale);
    const std::vector<TSpan> lines = InkRows(plain);
    ASSERT_EQ(lines.size(), c.Wrapped ? 2u : 1u);
    const std::vector<TSpan> words = InkWords(plain, lines.back());
    // The mark is as tall as the line: it shows above the capitals and below the baseline
    // also where a letter's stem fills the inked rows.
    const TSpan line{lines.back().First - 2, lines.back().Last + 2};
    ASSERT_EQ(words.size(), 3u);

    std::unique_ptr<TppDrawCommand> mark = MarkFor(*page, "bernd", c.Scale);
    ASSERT_NE(mark, nullptr);
    page->AddDrawCommand(std::move(mark));
    TppGraphicsDevice markedDevice;
    RasterCanvas& marked = RenderPage(markedDevice, *page, c.Scale);
    const TColorRef highlight = TColorRef(ColorToRGB(clHighlight));
    for (int32_t x = words[1].First; x <= words[1].Last; ++x)
        EXPECT_TRUE(ColumnHasColor(marked, x, line, highlight)) << "hit column " << x;
    for (const TSpan& neighbour : {words[0], words[2]})
        for (int32_t x = neighbour.First; x <= neighbour.Last; ++x)
            EXPECT_FALSE(ColumnHasColor(marked, x, line, highlight)) << "neighbour column " << x;
}

INSTANTIATE_TEST_SUITE_P(
    TextSearch, MarkGeometry,
    ::testing::Values(TGeometryCase{"Left", TppTextAlignment::taLeftJustified, false, 1.0},
                      TGeometryCase{"Right", TppTextAlignment::taRightJustified, false, 1.0},
                      TGeometryCase{"Centred", TppTextAlignment::taCentered, false, 1.0},
                      TGeometryCase{"CentredZoomed", TppTextAlignment::taCentered, false, 1.5},
                      TGeometryCase{"WrappedLeft", TppTextAlignment::taLeftJustified, true, 1.0},
                      TGeometryCase{"WrappedRight", TppTextAlignment::taRightJustified, true, 1.0},
                      TGeometryCase{"WrappedCentred", TppTextAlignment::taCentered, true, 1.0}),
    [](const auto& info) { return std::string(info.param.Name); });

// A full-justified memo: a line inside the paragraph is marked from the box's left to its right
// edge, as it is spread; the paragraph's last line only as far as its text.
TEST(MarkGeometry, JustifiedLineIsMarkedWholeAndTheParagraphEndLeftAligned) {
    InitializeKorvex();
    struct TCase {
        const char* Name;
        const char* Search;
        size_t Line;
        bool ReachesRightEdge;
    };
    for (const TCase c :
         {TCase{"InnerLine", "sorgfältig", 0, true}, TCase{"ParagraphEnd", "anderen", 1, false}}) {
        SCOPED_TRACE(c.Name);
        auto page = SearchPage(1);
        TppDrawText& memo = AddText(*page, "", 20000, 20000, 120000, 14000);
        memo.SetTextAlignment(TppTextAlignment::taFullJustified);
        memo.FIsMemo = true;
        memo.FWordWrap = true;
        memo.FWrappedText.Add("Lena arbeitet sehr sorgfältig und");
        memo.FWrappedText.Add("hilft anderen gern.$\xC2\xB6");
        TppGraphicsDevice plainDevice;
        RasterCanvas& plain = RenderPage(plainDevice, *page, 1.0);
        const std::vector<TSpan> lines = InkRows(plain);
        ASSERT_EQ(lines.size(), 2u);
        const std::vector<TSpan> words = InkWords(plain, lines[c.Line]);
        ASSERT_GE(words.size(), 3u);
        const int32_t boxRight = int32_t(140000 / 1000.0 * 0.03937 * 96) - 1;

        std::unique_ptr<TppDrawCommand> mark = MarkFor(*page, c.Search, 1.0);
        ASSERT_NE(mark, nullptr);
        page->AddDrawCommand(std::move(mark));
        TppGraphicsDevice markedDevice;
        RasterCanvas& marked = RenderPage(markedDevice, *page, 1.0);
        const TColorRef highlight = TColorRef(ColorToRGB(clHighlight));
        // The whole line's words lie on the mark.
        for (const TSpan& word : words)
            EXPECT_TRUE(
                ColumnHasColor(marked, (word.First + word.Last) / 2, lines[c.Line], highlight));
        // The justified line is spread to the box's edge, the closing line is not.
        EXPECT_EQ(ColumnHasColor(marked, boxRight - 2, lines[c.Line], highlight),
                  c.ReachesRightEdge);
        EXPECT_FALSE(ColumnHasColor(marked, words.back().Last + 4, lines[c.Line], highlight) &&
                     !c.ReachesRightEdge);
        // The other line stays unmarked.
        const size_t other = 1 - c.Line;
        for (int32_t x = 0; x < marked.Width(); x += 3)
            ASSERT_FALSE(ColumnHasColor(marked, x, lines[other], highlight));
    }
}

// A hit in rich text recolours exactly its characters; erasing leaves the command as it was,
// RTF bytes and picture alike.
TEST(RichTextMark, RecolouredAndRestoredByteForByte) {
    InitializeKorvex();
    auto page = SearchPage(1);
    // "Herr Meier kommt." with "Meier" in a bold group of its own.
    TppDrawRichText& rich = AddRichText(
        *page, R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0\fs24 Herr {\b Meier} kommt.})", 0, 17);
    const std::string rtfBefore(rich.RTFText());
    const std::vector<uint8_t> pictureBefore = rich.AsMetaFile();
    const TRichDocument documentBefore = rich.LoadDocument();

    TppTextSearchRichTextEngine engine;
    ASSERT_TRUE(engine.SearchPage(*page, "eier"));
    TppTextSearchOccurrence& hit = engine.PageList().Page(0).Occurrence(0);
    ASSERT_EQ(hit.FStartCharPosition, 6);
    TppTextSearchRichTextHighlighter highlighter;
    TppTextSearchMarkContext context;
    EXPECT_EQ(highlighter.CreateHighlight(rich, hit, context, "eier"), nullptr);

    const TRichDocument marked = rich.LoadDocument();
    for (int32_t i = 0; i < marked.TextLength(); ++i) {
        const bool inHit = i >= 6 && i < 10;
        EXPECT_EQ(marked.FormatAt(i).Color, inHit ? 0xF0FBFFu : documentBefore.FormatAt(i).Color)
            << i;
        EXPECT_EQ(marked.FormatAt(i).BackColor,
                  inHit ? 0x6A240Au : documentBefore.FormatAt(i).BackColor)
            << i;
        EXPECT_EQ(marked.FormatAt(i).Bold, documentBefore.FormatAt(i).Bold) << i;
    }
    EXPECT_EQ(hit.FOriginalTextColor, TColor(documentBefore.FormatAt(6).Color));
    EXPECT_NE(rich.AsMetaFile(), pictureBefore);

    highlighter.EraseHighlight(rich, hit, context, "eier");
    EXPECT_EQ(std::string(rich.RTFText()), rtfBefore);
    EXPECT_EQ(rich.AsMetaFile(), pictureBefore);
    const TRichDocument restored = rich.LoadDocument();
    for (int32_t i = 0; i < restored.TextLength(); ++i)
        EXPECT_EQ(restored.FormatAt(i), documentBefore.FormatAt(i)) << i;
}

int CountColor(RasterCanvas& image, TColorRef color) {
    int count = 0;
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x)
            count += image.PixelColor(x, y) == color;
    return count;
}

// The preview draws pages it reads from its cache with the engine's marks laid over them: the
// current hit's text mark, or the recoloured characters of a rich text.
TEST(PageMarks, AppliedToEachCopyOfAMarkedPageThatIsDrawn) {
    InitializeKorvex();
    TFakeViewer viewer;
    auto page = SearchPage(1, 1);
    AddRichText(*page, R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0\fs24 Herr {\b Meier} kommt.})",
                0, 17);
    AddText(*page, "Herr Meier", 20000, 120000);
    viewer.Pages.push_back(std::move(page));
    viewer.Generated = 1;
    TppTextSearchSettings settings;
    settings.ShowAll = true;
    TppTextSearchRichTextEngine engine;
    engine.SetViewer(&viewer);
    engine.SetTextSearchSettings(&settings);
    engine.Search("meier");
    ASSERT_EQ(engine.GetTotalFound(), 2);
    ASSERT_TRUE(engine.FirstDrawCommand());
    EXPECT_EQ(engine.MarkCount(), 2);
    EXPECT_EQ(viewer.Refreshed.back(), 1);

    const TColorRef richBackground = RGB(10, 36, 106);
    const TColorRef selection = TColorRef(ColorToRGB(clHighlight));
    auto drawn = viewer.PageFromCache(1);
    TppGraphicsDevice plainDevice;
    RasterCanvas& plain = RenderPage(plainDevice, *drawn, 1.0);
    EXPECT_EQ(CountColor(plain, richBackground), 0);
    EXPECT_EQ(CountColor(plain, selection), 0);

    auto marked = viewer.PageFromCache(1);
    engine.ApplyMarks(*marked);
    TppGraphicsDevice markedDevice;
    RasterCanvas& image = RenderPage(markedDevice, *marked, 1.0);
    EXPECT_GT(CountColor(image, richBackground), 30);
    EXPECT_GT(CountColor(image, selection), 30);

    engine.EraseHighlights();
    EXPECT_EQ(engine.MarkCount(), 0);
    auto erased = viewer.PageFromCache(1);
    engine.ApplyMarks(*erased);
    EXPECT_EQ(erased->GetDrawCommandCount(), 2);
}

} // namespace
} // namespace korvex::test
