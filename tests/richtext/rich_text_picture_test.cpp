// The picture a rich text command makes of itself, its plain-text form and its notices.
// Pictures are made at 600 pixels per inch with the factor 0.03937 inches per millimetre: a box
// of 25.4 x 12.7 mm is Trunc(599.9988) x Trunc(299.9994) = 599 x 299 pixels, and the left
// margin of 794 microns is Trunc(18.756) = 18 pixels.
#include "richtext/draw_rich_text.h"

#include "model/draw_text.h"
#include "model/page.h"
#include "output/notices.h"
#include "platform/emf/emf_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace korvex {
namespace {

// A minimal readable RTF with one font at \fs20 (half-points, so 10 points) and a single paragraph
// "Hallo", which replays as exactly one text record.
constexpr const char* kText = "{\\rtf1{\\fonttbl{\\f0 Courier New;}}\\f0\\fs20 Hallo\\par}";

// A box 25.4 x 12.7 mm, given in microns, which makes a 599 x 299 pixel picture; the character
// range covers the whole text.
std::unique_ptr<TppDrawRichText> Command(const std::string& rtf) {
    auto command = std::make_unique<TppDrawRichText>();
    command->SetBounds(10000, 20000, 25400, 12700);
    command->SetRTFText(rtf);
    command->FStartCharPos = 0;
    command->FEndCharPos = -1;
    return command;
}

struct TPictureFacts {
    // Bounds are inclusive, so a 599-pixel-wide picture has a right bound of 598.
    EmfRect Bounds;             // inclusive
    std::vector<EmfRect> Fills; // pattern blits: Left/Top and width/height
    std::vector<EmfTextRecord> Texts;
};

// Reads the metafile and keeps the header bounds, the destination of every blit record (the
// background fills) and every text record, in record order.
TPictureFacts Facts(const std::vector<uint8_t>& metafile) {
    EmfReader reader(metafile);
    TPictureFacts facts;
    facts.Bounds = reader.Header().Bounds;
    for (const EmfRecord& record : reader.Records()) {
        if (const auto* blit = std::get_if<EmfBltRecord>(&record.Data))
            facts.Fills.push_back(blit->Dest);
        if (const auto* text = std::get_if<EmfTextRecord>(&record.Data))
            facts.Texts.push_back(*text);
    }
    return facts;
}

TEST(RichTextPicture, BorderSidesWidenThePictureAndShiftTheText) {
    // A one-point border: half its width is Round(600 / 72) div 2 = 4 pixels.
    struct TCase {
        const char* Name;
        int32_t Sides;
        EmfRect Bounds; // inclusive
        EmfRect Fill;
    };
    const TCase cases[] = {
        {"None", 0, {0, 0, 598, 298}, {0, 0, 599, 299}},
        {"All", bpLeft | bpTop | bpRight | bpBottom, {0, 0, 606, 306}, {4, 4, 599, 299}},
        // One side moves only its own edge of the text rectangle.
        {"Left", bpLeft, {0, 0, 602, 298}, {4, 0, 595, 299}},
        {"Right", bpRight, {0, 0, 602, 298}, {0, 0, 603, 299}},
        {"TopAndBottom", bpTop | bpBottom, {0, 0, 598, 306}, {0, 4, 599, 299}},
    };
    // One side widens the picture by 4 pixels and two opposite sides by 8. The fill's Left moves
    // by 4 only when the left side is set, and its Top only when the top side is set. For example,
    // "All" gives 598 + 8 = 606 and a fill starting at (4, 4).
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto command = Command(kText);
        command->FBorder.FWeight = 1;
        command->FBorder.SetBorderPositions(c.Sides);
        // The border is made visible only when some side is set, so "None" draws no border at all.
        command->FBorder.SetVisible(c.Sides != 0);
        const TPictureFacts facts = Facts(command->AsMetaFile());
        EXPECT_EQ(facts.Bounds, c.Bounds);
        ASSERT_EQ(facts.Fills.size(), 1u);
        EXPECT_EQ(facts.Fills[0], c.Fill);
        ASSERT_EQ(facts.Texts.size(), 1u);
        EXPECT_EQ(facts.Texts[0].Text, u"Hallo");
        // The text begins at the fill's left edge plus the default 794-micron left margin, which
        // is 18 pixels.
        EXPECT_EQ(facts.Texts[0].Reference.X, c.Fill.Left + 18);
    }
}

TEST(RichTextPicture, DamagedSizesStayWithinBounds) {
    // 100 inches at 600 pixels per inch at most; a negative size is an empty picture.
    struct TCase {
        const char* Name;
        int32_t Width, Height;
        float Weight;
        EmfRect Bounds;
    };
    // Worked cases: "Huge" clamps to 60000 pixels, an inclusive 59999, plus 4 + 4 border pixels
    // gives 60007. "Negative" is an empty box plus the 8 border pixels, so its bounds are 0..7. A
    // NaN weight adds no border and keeps the unbordered 598 x 298.
    const TCase cases[] = {
        {"Huge", INT32_MAX, INT32_MAX, 1, {0, 0, 60007, 60007}},
        {"Negative", -5000, -5000, 1, {0, 0, 7, 7}},
        {"NotANumberWeight",
         25400,
         12700,
         std::numeric_limits<float>::quiet_NaN(),
         {0, 0, 598, 298}},
        // At most 1000 points: Round(600 x 1000 / 72) div 2 = 4166 pixels a side.
        {"HugeWeight", 25400, 12700, 1e30f, {0, 0, 598 + 4166 * 2, 298 + 4166 * 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto command = Command(kText);
        // The box is placed at the origin with the damaged size, and all four sides are bordered
        // so that the clamped border width shows up in the bounds.
        command->SetBounds(0, 0, c.Width, c.Height);
        command->FBorder.FWeight = c.Weight;
        command->FBorder.SetBorderPositions(bpLeft | bpTop | bpRight | bpBottom);
        command->FBorder.SetVisible(true);
        EXPECT_EQ(Facts(command->AsMetaFile()).Bounds, c.Bounds);
    }
}

TEST(RichTextPicture, BackgroundOnlyWithAColourAndNotTransparent) {
    struct TCase {
        const char* Name;
        TColor Color;
        bool Transparent;
        size_t Fills;
    };
    // A background blit appears only when the colour is not clNone and the command is not
    // transparent.
    const TCase cases[] = {
        {"White", clWhite, false, 1},
        {"NoColour", clNone, false, 0},
        {"Transparent", clWhite, true, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without any RTF text no text record appears, so the fill count depends only on colour
        // and transparency.
        auto command = Command("");
        command->FColor = c.Color;
        command->FTransparent = c.Transparent;
        const TPictureFacts facts = Facts(command->AsMetaFile());
        EXPECT_EQ(facts.Fills.size(), c.Fills);
        EXPECT_TRUE(facts.Texts.empty());
    }
}

TEST(RichTextPicture, NoLeftMarginStartsTheTextAtTheEdge) {
    auto command = Command(kText);
    command->FLeftMargin = 0;
    const TPictureFacts facts = Facts(command->AsMetaFile());
    ASSERT_EQ(facts.Texts.size(), 1u);
    // With no margin the text reference sits at X 0 instead of 18.
    EXPECT_EQ(facts.Texts[0].Reference.X, 0);
}

TEST(RichTextPicture, RemoveEmptyLinesShortensTheRange) {
    // "a¶¶¶b¶": six characters; without its empty lines "a¶b¶", four.
    struct TCase {
        const char* Name;
        bool Remove;
        int32_t Start, End;
        int32_t EndAfter;
    };
    // Removing the empty lines drops two paragraph marks, so an end of 6 becomes 4, whatever the
    // start. An end of 2 already lies inside the shorter text and is kept.
    const TCase cases[] = {
        {"Kept", false, 0, 6, 6},
        {"Removed", true, 0, 6, 4},
        {"RemovedFromTheSecondCharacter", true, 1, 6, 4},
        {"RangeWithinTheShorterText", true, 0, 2, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto command = Command("{\\rtf1 a\\par\\par\\par b\\par}");
        command->FRemoveEmptyLines = c.Remove;
        command->FStartCharPos = c.Start;
        command->FEndCharPos = c.End;
        // AsMetaFile itself rewrites FEndCharPos; only that field is checked, not the picture.
        command->AsMetaFile();
        EXPECT_EQ(command->FEndCharPos, c.EndAfter);
    }
}

TEST(RichTextPicture, UnreadableRtfDrawsTheBackgroundAndSaysWhy) {
    std::vector<std::string> notices;
    const TOutputNoticeHandler previous =
        SetOutputNoticeHandler([&](const std::string& message) { notices.push_back(message); });
    TppPage page;
    page.FAbsolutePageNo = 3;
    page.AddDrawCommand(Command("Bemerkung ohne RTF"));
    // The command is taken back from the page so that its notice carries the page's number 3.
    auto& command = *page.GetDrawCommandForIndex(0);
    const TPictureFacts facts = Facts(command.AsMetaFile());
    // The handler is restored before any assertion, so a failing ASSERT cannot leave the
    // collecting handler in place.
    SetOutputNoticeHandler(previous);
    // With unreadable data the background is still filled with the command's default colour, but
    // no text is drawn.
    EXPECT_EQ(facts.Fills.size(), 1u);
    EXPECT_TRUE(facts.Texts.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Seite 3: TppDrawRichText: Die Daten sind kein RTF-Text: sie beginnen "
                          "nicht mit \"{\\rtf\".");
}

TEST(RichTextPicture, PlainTextFormInsertsTheEmptyLinesOfGaps) {
    // Line height of the 10-point font: 13 pixels at 96 per inch, 3440 microns. The second
    // paragraph's space before is 454 twips (about 8000 microns): two line heights and a bit.
    auto command = Command(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 eins {\\b fett} drei\\par\\sb454 zwei\\par}");
    command->SetBounds(10000, 20000, 100000, 30000);
    command->FFont.FSize = 10;
    command->FColor = clYellow;
    // The conversion drops the character formatting, so the bold word stays inline. The 454-twip
    // space before the second paragraph becomes two empty lines, because it is two whole line
    // heights and a bit.
    const std::unique_ptr<TppDrawText> text = command->CreateCompatibleDrawText();
    EXPECT_EQ(text->FWrappedText.Lines(),
              (std::vector<std::string>{"eins fett drei", "", "", "zwei"}));
    EXPECT_TRUE(text->FWordWrap);
    EXPECT_EQ(text->FDataType, TppDataType::dtString);
    // Colour, position and height carry over from the rich text command.
    EXPECT_EQ(text->FColor, clYellow);
    EXPECT_EQ(text->Left(), command->Left());
    EXPECT_EQ(text->Height(), command->Height());
}

TEST(RichTextPicture, PlainTextOfTheRange) {
    auto command = Command("{\\rtf1 erste\\par zweite\\line dritte\\par}");
    command->FStartCharPos = 6;
    command->FEndCharPos = 18;
    // "erste¶" takes positions 0 to 5, so 6 starts "zweite" and the line break at 12 comes out as
    // "\n". "dritte" takes 13 to 18 and the end is exclusive, so the result stops at "dritt".
    EXPECT_EQ(command->PlainText(), "zweite\ndritt");
    // Data that is not RTF gives an empty plain text rather than an exception.
    command->SetRTFText("kein RTF");
    EXPECT_EQ(command->PlainText(), "");
}

} // namespace
} // namespace korvex
