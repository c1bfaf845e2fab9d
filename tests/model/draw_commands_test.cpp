#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/outline.h"
#include "model/own_commands.h"
#include "model/page.h"
#include "model/registration.h"
#include "resources/messages.h"

#include "stream/object_reader.h"
#include "stream/object_writer.h"

#include "platform/core/streams.h"
#include "support/byte_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvex {
namespace {

using test::Bytes;
using enum TValueType;

class DrawCommandTest : public ::testing::Test {
protected:
    // The reader creates objects from their stored class names, and these names must be registered
    // first.
    void SetUp() override { RegisterModelClasses(); }
};

// Writes the page, rewinds to position 0 because reading starts at the current position, then
// reads everything into a new page.
std::unique_ptr<TppPage> RoundTrip(TppPage& page) {
    TMemoryStream s;
    WriteComponentToStream(s, page);
    s.SetPosition(0);
    auto back = std::make_unique<TppPage>();
    ReadComponentFromStream(s, *back);
    return back;
}

// Reads a hand-built byte stream into a new page, signature included.
std::unique_ptr<TppPage> ReadPage(const Bytes& b) {
    auto page = std::make_unique<TppPage>();
    TMemoryStream s(b.v);
    ReadComponentFromStream(s, *page);
    return page;
}

// Sets almost every text property away from its default, so a property the writer drops or the
// reader ignores shows up as a difference. FReportSaveNo is 1 << 40 = 1099511627776, which needs
// more than 32 bits to survive.
void FillText(TppDrawText& t) {
    t.SetBounds(1000, 2000, 30000, 4000);
    t.FBandType = TppBandType::btDetail;
    t.FBorder.SetBorderPositions(bpLeft | bpBottom);
    t.FBorder.FWeight = 1.5f;
    t.FBorder.FmmPadding = 250;
    t.FClickable = true;
    t.FDisplayFormat = "#,##0";
    t.FExpansionKey = "k1";
    t.FValue = Variant::Int32(42);
    t.FAngle = 90;
    t.FRotatedOriginLeft = 11;
    t.FRotatedOriginTop = 22;
    t.FAutoSize = true;
    t.FColor = clYellow;
    t.FFont.FName = "Times New Roman";
    t.FFont.FSize = 14;
    t.FFont.FStyle = fsBold | fsItalic;
    t.FFont.FColor = clNavy;
    t.FFont.FCharset = 238;
    t.FFont.FPitch = TFontPitch::fpFixed;
    t.FForceJustifyLastLine = true;
    t.FHyperlink = "https://example.org";
    t.FHyperlinkHint = "Beispiel";
    t.FIsMemo = true;
    t.FLeading = 500;
    t.FRTLReading = true;
    t.FTabStopPositions.Add("10");
    t.FText = "Grüße aus Köln";
    t.SetTextAlignment(TppTextAlignment::taFullJustified);
    t.FTransparent = true;
    t.FWordWrap = true;
    t.FWrappedText.Add("Grüße aus");
    t.FWrappedText.Add("Köln");
    t.FVerticalAlignment = TppAlignVerticalType::avBottom;
    t.FFormFieldSettings.FFormFieldType = TppPDFFormFieldType::fftText;
    t.FFormFieldSettings.FFieldTitle = "Name";
    t.FFormFieldSettings.FFormSubmitInfo.FSubmitMethod = "smPost";
    t.FFormFieldSettings.FFormSubmitInfo.FJavaScript.Add("app.alert(1);");
    t.FReportSaveNo = int64_t(1) << 40;
    t.FSaveLength = 12;
}

// Does the same for shapes. FOldStyle is set to false and checked on its own after the read.
void FillShape(TppDrawShape& s) {
    s.SetBounds(5, 6, 7, 8);
    s.FBrush.FColor = clRed;
    s.FBrush.FStyle = TBrushStyle::bsDiagCross;
    s.FGradient.FStartColor = clBlue;
    s.FGradient.FEndColor = clGreen;
    s.FGradient.FStyle = TppGradientStyle::gsVertical;
    s.FOldStyle = false;
    s.FPen.FColor = clMaroon;
    s.FPen.FStyle = TPenStyle::psDashDot;
    s.FPen.FWidth = 3;
    s.FPen.FMode = TPenMode::pmXor;
    s.FShapeType = TShapeType::stRoundRect;
    s.FXCornerRound = 100;
    s.FYCornerRound = 200;
}

// A name used in failure messages, plus a factory that builds a new filled-in command for each
// case.
struct ClassCase {
    const char* name;
    std::function<std::unique_ptr<TppDrawCommand>()> make;
};

TEST_F(DrawCommandTest, EveryClassSurvivesWriteReadWithNonDefaultValues) {
    const ClassCase cases[] = {
        {"text",
         [] {
             auto t = std::make_unique<TppDrawText>();
             FillText(*t);
             return t;
         }},
        {"variable",
         [] {
             auto t = std::make_unique<TppDrawVariable>();
             FillText(*t);
             return t;
         }},
        {"var",
         [] {
             auto t = std::make_unique<TppDrawVar>();
             FillText(*t);
             t->FVarType = TppVarType::vtPageNoDesc;
             return t;
         }},
        {"calc",
         [] {
             auto t = std::make_unique<TppDrawCalc>();
             FillText(*t);
             t->FCalcType = TppCalcType::ctCustom;
             return t;
         }},
        {"check box",
         [] {
             auto t = std::make_unique<TmyDrawCheckBox>();
             FillText(*t);
             t->FChecked = false;
             t->FBooleanText = "Nein";
             return t;
         }},
        {"rotated text",
         [] {
             auto t = std::make_unique<TDrawRotatedText>();
             FillText(*t);
             return t;
         }},
        {"shape",
         [] {
             auto s = std::make_unique<TppDrawShape>();
             FillShape(*s);
             return s;
         }},
        {"grid cell",
         [] {
             auto s = std::make_unique<TppDrawTableGridCell>();
             FillShape(*s);
             s->FColIndex = 2;
             s->FColSpan = 3;
             s->FRowIndex = 4;
             s->FRowSpan = 5;
             s->FSelected = true;
             return s;
         }},
        {"line",
         [] {
             auto l = std::make_unique<TppDrawLine>();
             l->SetBounds(1, 2, 3, 4);
             l->FLinePosition = TppLinePositionType::lpDiagRight;
             l->FLineStyle = TppLineStyleType::lsDouble;
             l->FPen.FColor = clTeal;
             l->FPen.FWidth = 4;
             l->FPen.FStyle = TPenStyle::psDot;
             l->FWeight = 0.75f;
             return l;
         }},
        {"image",
         [] {
             auto i = std::make_unique<TppDrawImage>();
             i->SetBounds(10, 20, 30, 40);
             i->FAlignHorizontal = TppAlignHorizontalType::ahRight;
             i->FAlignVertical = TppAlignVerticalType::avCenter;
             i->FMaintainAspectRatio = true;
             i->FStretch = true;
             i->FTransparent = true;
             i->FImageName = "Logo";
             i->FTransparentColor = clFuchsia;
             i->FPicture.SetGraphic("TPngImage", {0x89, 'P', 'N', 'G'});
             return i;
         }},
        {"simple grid",
         [] {
             auto g = std::make_unique<TDrawSimpleGrid>();
             g->SetBounds(1, 1, 100000, 50000);
             g->FColCount = 3;
             g->FRowCount = 4;
             g->FDiagonalkreuz = true;
             g->FVertikalLinien = false;
             g->FNumerierung = true;
             g->FNumStart = 5;
             g->FNumStep = 5;
             g->FTransparent = true;
             g->FBrush.FColor = clSilver;
             g->FFont.FSize = 7;
             g->FPen.FWidth = 1; // the pen's declared default, but not the grid's start value
             return g;
         }},
        {"border",
         [] {
             auto b = std::make_unique<TppDrawBorder>();
             b->SetBounds(1, 2, 3, 4);
             return b;
         }},
    };
    for (const ClassCase& c : cases) {
        TppPage page;
        // The page takes ownership, and original stays valid while page lives in this iteration.
        TppDrawCommand* original = page.AddDrawCommand(c.make());
        auto back = RoundTrip(page);
        ASSERT_EQ(back->GetDrawCommandCount(), 1) << c.name;
        const TppDrawCommand* read = back->GetDrawCommandForIndex(0);
        EXPECT_EQ(read->ClassName(), original->ClassName()) << c.name;
        // EqualTo compares only some of the fields, so the fields it leaves out are compared one
        // by one below.
        EXPECT_TRUE(read->EqualTo(*original)) << c.name;
        // What EqualTo leaves out must survive too.
        EXPECT_EQ(read->FBorder, original->FBorder) << c.name;
        EXPECT_EQ(read->FBorder.FmmPadding, original->FBorder.FmmPadding) << c.name;
        EXPECT_EQ(read->FClickable, original->FClickable) << c.name;
        EXPECT_EQ(read->FExpansionKey, original->FExpansionKey) << c.name;
        if (auto* t = dynamic_cast<const TppDrawText*>(read)) {
            auto* o = static_cast<const TppDrawText*>(original);
            EXPECT_EQ(t->FColor, o->FColor) << c.name;
            EXPECT_EQ(t->FFont.FColor, o->FFont.FColor) << c.name;
            EXPECT_EQ(t->FFont.FCharset, o->FFont.FCharset) << c.name;
            EXPECT_EQ(t->FRotatedOriginTop, o->FRotatedOriginTop) << c.name;
            EXPECT_EQ(t->FHyperlinkHint, o->FHyperlinkHint) << c.name;
            EXPECT_EQ(t->FReportSaveNo, o->FReportSaveNo) << c.name;
            // FillText set only TextAlignment, and FAlignment is expected to read back as
            // taLeftJustify while TextAlignment keeps taFullJustified.
            EXPECT_EQ(t->FAlignment, TAlignment::taLeftJustify) << c.name;
        }
        if (auto* i = dynamic_cast<const TppDrawImage*>(read)) {
            auto* o = static_cast<const TppDrawImage*>(original);
            EXPECT_EQ(i->FPicture, o->FPicture);
            EXPECT_EQ(i->FTransparentColor, clFuchsia);
            EXPECT_TRUE(i->FStretch);
        }
        if (auto* g = dynamic_cast<const TDrawSimpleGrid*>(read)) {
            EXPECT_EQ(g->FNumStart, 5);
            EXPECT_FALSE(g->FVertikalLinien);
            EXPECT_EQ(g->FBrush.FColor, clSilver);
            // A width of 1 must survive even though it equals the pen's declared default (see the
            // note in the grid case).
            EXPECT_EQ(g->FPen.FWidth, 1);
        }
        if (auto* s = dynamic_cast<const TppDrawShape*>(read)) {
            EXPECT_FALSE(s->FOldStyle);
        }
        if (auto* cb = dynamic_cast<const TmyDrawCheckBox*>(read)) {
            EXPECT_FALSE(cb->FChecked);
            EXPECT_EQ(cb->FBooleanText, "Nein");
        }
        // Copying gives an equal command of the same class.
        std::unique_ptr<TppDrawCommand> clone = original->Clone();
        // The clone is compared with the original through EqualTo, just as the read-back copy was.
        EXPECT_TRUE(clone->EqualTo(*original)) << c.name;
    }
}

// A new text with no changes must store only the properties that have no default: its bounds and
// five font properties. std::search finds that byte run anywhere inside the whole page stream.
TEST_F(DrawCommandTest, AFreshTextStoresOnlyWhatHasNoDefault) {
    TppPage page;
    page.AddDrawCommand(std::make_unique<TppDrawText>());
    std::vector<uint8_t> bytes;
    {
        TMemoryStream whole;
        WriteComponentToStream(whole, page);
        bytes = whole.Bytes();
    }
    Bytes expected;
    expected.str("TppDrawText").str("");
    for (const char* name : {"Left", "Height", "Top", "Width"})
        expected.prop(name).tag(vaInt8).raw({0});
    expected.prop("Font.Charset").tag(vaIdent).str("DEFAULT_CHARSET");
    expected.prop("Font.Color").tag(vaIdent).str("clBlack");
    expected.prop("Font.Name").tag(vaString).str("Arial");
    expected.prop("Font.Size").tag(vaInt8).raw({10});
    expected.prop("Font.Style").tag(vaSet).str("");
    // One null ends the text's property list and the second ends its child list.
    expected.tag(vaNull).tag(vaNull);
    auto at = std::search(bytes.begin(), bytes.end(), expected.v.begin(), expected.v.end());
    EXPECT_NE(at, bytes.end()) << "the text's bytes are not the documented minimal form";
    // Followed only by the end of the page's children.
    EXPECT_EQ(bytes.end() - (at + long(expected.size())), 1);
}

TEST_F(DrawCommandTest, StoredFlagsAreTakenAsStored) {
    Bytes b;
    // Signature, page class and name, then a null that ends the page's properties. The children
    // follow.
    b.text("TPF0").str("TppPage").str("").tag(vaNull);
    // A border with two sides but stored invisible.
    b.str("TppDrawShape")
        .str("")
        .prop("Border.BorderPositions")
        .tag(vaSet)
        .str("bpLeft")
        .str("bpTop")
        .str("");
    // A little-endian 16-bit value: 0xE8, 0x03 is 0x03E8 = 1000, the padding checked below.
    b.prop("Border.mmPadding").tag(vaInt16).raw({0xE8, 0x03});
    b.tag(vaNull).tag(vaNull);
    // A legacy centred image.
    b.str("TppDrawImage").str("").prop("Center").tag(vaTrue).tag(vaNull).tag(vaNull);
    // A text with the legacy alignment, an unknown legacy alignment, and legacy form fields.
    b.str("TppDrawText").str("").prop("Alignment").tag(vaIdent).str("taCenter");
    b.prop("FormField").tag(vaTrue).prop("FormFieldTitle").tag(vaString).str("Feld");
    b.prop("ComponentName").tag(vaString).str("Label1").prop("ChildType").tag(vaInt8).raw({2});
    b.tag(vaNull).tag(vaNull);
    b.str("TppDrawText").str("").prop("TextAlignment").tag(vaIdent).str("taRightJustified");
    b.prop("Alignment")
        .tag(vaIdent)
        .str("taSideways")
        .prop("FormFieldType")
        .tag(vaIdent)
        .str("fftUnheard");
    b.tag(vaNull).tag(vaNull);
    // The last null closes the page's child list.
    b.tag(vaNull);
    auto page = ReadPage(b);
    ASSERT_EQ(page->GetDrawCommandCount(), 4);
    auto* shape = static_cast<TppDrawShape*>(page->GetDrawCommandForIndex(0));
    // Reading keeps the stored sides but leaves the border invisible. Only a call to
    // SetBorderPositions outside reading derives visibility from the sides.
    EXPECT_EQ(shape->FBorder.BorderPositions(), bpLeft | bpTop);
    EXPECT_FALSE(shape->FBorder.Visible()) << "reading does not derive visibility";
    EXPECT_EQ(shape->FBorder.FmmPadding, 1000);
    shape->FBorder.SetBorderPositions(bpRight);
    EXPECT_TRUE(shape->FBorder.Visible()) << "setting the sides outside reading does";
    EXPECT_TRUE(static_cast<TppDrawImage*>(page->GetDrawCommandForIndex(1))->GetCenter());
    auto* legacy = static_cast<TppDrawText*>(page->GetDrawCommandForIndex(2));
    // The legacy Alignment taCenter becomes taCentered. The legacy FormField flag and
    // FormFieldTitle become a text form field titled "Feld". ComponentName and ChildType are read
    // without error.
    EXPECT_EQ(legacy->TextAlignment(), TppTextAlignment::taCentered);
    EXPECT_EQ(legacy->FFormFieldSettings.FFormFieldType, TppPDFFormFieldType::fftText);
    EXPECT_EQ(legacy->FFormFieldSettings.FFieldTitle, "Feld");
    auto* unknown = static_cast<TppDrawText*>(page->GetDrawCommandForIndex(3));
    // An explicit TextAlignment stands even when followed by an unknown legacy Alignment. An
    // unknown FormFieldType name reads as -1.
    EXPECT_EQ(unknown->TextAlignment(), TppTextAlignment::taRightJustified);
    EXPECT_EQ(int(unknown->FFormFieldSettings.FFormFieldType), -1);
}

// With a visible border the pen is not stored. The width of 5 and the red colour come back as 1
// and clBlack.
TEST_F(DrawCommandTest, AShapeWithAVisibleBorderStoresNoPen) {
    TppPage page;
    auto shape = std::make_unique<TppDrawShape>();
    shape->FBorder.SetBorderPositions(bpTop);
    shape->FPen.FWidth = 5;
    shape->FPen.FColor = clRed;
    page.AddDrawCommand(std::move(shape));
    auto back = RoundTrip(page);
    auto* read = static_cast<TppDrawShape*>(back->GetDrawCommandForIndex(0));
    EXPECT_EQ(read->FPen.FWidth, 1);
    EXPECT_EQ(read->FPen.FColor, clBlack);
    EXPECT_TRUE(read->FBorder.Visible());
}

// The page stores PageNo 3 and PageCount 10. Update reports only the calc as drawn, and that
// calc's text is rebuilt as "Seite 3 von 10". The var read with its kind stays "alt", so it is
// expected not to be updateable.
TEST_F(DrawCommandTest, PageVariablesRefreshOnlyWhenUpdateableAtAttachTime) {
    Bytes b;
    b.text("TPF0").str("TppPage").str("");
    b.prop("PageNo").tag(vaInt8).raw({3}).prop("PageCount").tag(vaInt8).raw({10}).tag(vaNull);
    b.str("TppDrawVar").str("").prop("Text").tag(vaString).str("alt");
    b.prop("VarType").tag(vaIdent).str("vtPageSetDesc").tag(vaNull).tag(vaNull);
    b.str("TppDrawCalc").str("").prop("Text").tag(vaString).str("alt");
    b.prop("CalcType").tag(vaIdent).str("ctPageSetDesc").tag(vaNull).tag(vaNull);
    b.tag(vaNull);
    auto page = ReadPage(b);
    std::vector<std::string> drawn;
    page->Update([&](TppDrawCommand& c) { drawn.push_back(std::string(c.ClassName())); });
    EXPECT_EQ(drawn, std::vector<std::string>{"TppDrawCalc"});
    EXPECT_EQ(static_cast<TppDrawText*>(page->GetDrawCommandForIndex(0))->FText, "alt");
    EXPECT_EQ(static_cast<TppDrawText*>(page->GetDrawCommandForIndex(1))->FText, "Seite 3 von 10");

    // A variable added by hand with its kind set is updateable.
    auto var = std::make_unique<TppDrawVar>();
    // Because the kind is set before AddDrawCommand attaches the var, Update returns true and the
    // text is computed from the page's 3 of 10.
    var->FVarType = TppVarType::vtPageSetDesc;
    TppDrawCommand* added = page->AddDrawCommand(std::move(var));
    ASSERT_TRUE(added->Update());
    EXPECT_EQ(static_cast<TppDrawVar*>(added)->GetText(), "Seite 3 von 10");
}

// Copy numbers are made from the page when drawn; every other text is drawn from where it is
// stored, without a copy.
TEST_F(DrawCommandTest, CopyNumbersAreMadeWhenDrawnAndStoredTextsAreNotCopied) {
    TppPage page;
    auto* var = static_cast<TppDrawVar*>(page.AddDrawCommand(std::make_unique<TppDrawVar>()));
    var->FText = "gespeichert";
    // The expected word is loaded from the same resource the code uses, so the test does not
    // depend on its wording.
    const std::string copy = ppLoadStr(1099);
    struct TCase {
        TppVarType Type;
        int32_t CopyNo, Copies;
        std::string Expected;
    };
    // Copy number 0 gives an empty text. vtCopyNoDesc gives the word alone for copy 1 of 2 and
    // appends the number for copy 3 of 5. vtPageNo is not made from copies, so it returns the
    // stored text.
    const TCase cases[] = {
        {TppVarType::vtCopyNo, 0, 3, ""},
        {TppVarType::vtCopyNo, 2, 3, "2"},
        {TppVarType::vtCopyNoDesc, 0, 3, ""},
        {TppVarType::vtCopyNoDesc, 1, 2, copy},
        {TppVarType::vtCopyNoDesc, 3, 5, copy + " 3"},
        {TppVarType::vtPageNo, 2, 3, "gespeichert"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.Type)) + " copy " + std::to_string(c.CopyNo));
        var->FVarType = c.Type;
        page.FCopyNo = c.CopyNo;
        page.PrinterSetup().FCopies = c.Copies;
        EXPECT_EQ(var->GetText(), c.Expected);
        // scratch is filled first, to show that TextRef does not hand back whatever the buffer
        // held before.
        std::string scratch = "vorher";
        EXPECT_EQ(var->TextRef(scratch), c.Expected);
    }
    TppDrawText plain;
    plain.FText = "Ein Text, der länger ist als ein kurzer String";
    std::string scratch;
    // For a plain text, TextRef returns FText itself, at the same address, so no copy is made even
    // for a long string.
    EXPECT_EQ(&plain.TextRef(scratch), &plain.FText);
    EXPECT_EQ(plain.GetText(), plain.FText);
}

// The two vars differ in kind (date or time), text and bounds, yet must compare equal. Changing
// the kind to vtPageNo makes them unequal.
TEST_F(DrawCommandTest, DateVariablesCompareEqualWhateverTheirText) {
    TppDrawVar a, b;
    a.FVarType = TppVarType::vtDate;
    a.FText = "01.01.2026";
    b.FVarType = TppVarType::vtTime;
    b.FText = "12:00:00";
    b.SetBounds(1, 1, 1, 1);
    EXPECT_TRUE(a.EqualTo(b));
    b.FVarType = TppVarType::vtPageNo;
    EXPECT_FALSE(a.EqualTo(b));
}

TEST_F(DrawCommandTest, WrappedTextIsTheValueOfAnEmptyText) {
    TppDrawText t;
    t.FText = "ungebrochen";
    EXPECT_FALSE(t.IsMultiLine());
    EXPECT_EQ(t.GetValue().ToString(), "ungebrochen");
    t.FWrappedText.Add("eins");
    t.FWrappedText.Add("zwei");
    EXPECT_TRUE(t.IsMultiLine());
    // With no FValue set, the value is the wrapped lines, each ending in CR LF, and FText is
    // ignored.
    EXPECT_EQ(t.GetValue().ToString(), "eins\r\nzwei\r\n");
    t.FValue = Variant::Int32(5);
    // Once FValue is set, it takes precedence over the wrapped lines.
    EXPECT_EQ(t.GetValue().ToString(), "5");
    t.FDataType = TppDataType::dtInteger;
    t.FValue = Variant();
    // For the integer data type an empty FValue stays empty; it does not fall back to the wrapped
    // text.
    EXPECT_TRUE(t.GetValue().IsEmpty());
}

TEST_F(DrawCommandTest, LineHeightIsCappedByTheLetterHeight) {
    TppDrawText t;
    t.FFont.FSize = 10; // about 4 mm cell height
    t.FHeight = 100000;
    // Without a font installed by the graphics layer, 1.15 em: 10 pt x 25400 / 72 x 1.15.
    EXPECT_EQ(t.GetLineHeight(), 4057);
    t.FHeight = 3000;
    // A box only 3000 high caps the line height at 3000.
    EXPECT_EQ(t.GetLineHeight(), 3000);
    t.FWrappedText.Add("a");
    t.FWrappedText.Add("b");
    // With two wrapped lines the box is shared: 3000 / 2 - 1 = 1499.
    EXPECT_EQ(t.GetLineHeight(), 1499); // Round(3000 / 2 - 1)
}

// The character separator can be turned on only with a positive maximum length. Turning on
// multi-line turns it off again and keeps it from being turned on later.
TEST_F(DrawCommandTest, FormFieldRules) {
    TppFormFieldTextSettings s;
    s.SetFieldCharacterSeparator(true);
    EXPECT_FALSE(s.FFieldCharacterSeparator) << "needs a maximum length";
    s.FFieldMaxLength = 8;
    s.SetFieldCharacterSeparator(true);
    EXPECT_TRUE(s.FFieldCharacterSeparator);
    s.SetFieldMultiLine(true);
    EXPECT_FALSE(s.FFieldCharacterSeparator);
    s.SetFieldCharacterSeparator(true);
    EXPECT_FALSE(s.FFieldCharacterSeparator);
}

// Builds one outline node. Nodes are active unless told otherwise.
std::unique_ptr<TppOutlineNode> Node(const char* caption, TppOutlineNodeType type, int ref,
                                     bool active = true) {
    auto n = std::make_unique<TppOutlineNode>();
    n->FCaption = caption;
    n->FNodeType = type;
    n->FPageReference = ref;
    n->FActive = active;
    return n;
}

// The inactive group is dropped and its pages move up to the root. The second node for page 1 is
// dropped as a duplicate, and the section under page 2 is kept.
TEST_F(DrawCommandTest, OutlineCopyDropsInactiveNodesAndDuplicatePages) {
    TppOutlineDrawCommand source;
    auto root = Node("Bericht", TppOutlineNodeType::ntRoot, 1);
    TppOutlineNode* group = root->AddNode(Node("Gruppe", TppOutlineNodeType::ntGroup, 1, false));
    group->AddNode(Node("Seite 1", TppOutlineNodeType::ntPage, 1));
    group->AddNode(Node("Seite 1 again", TppOutlineNodeType::ntPage, 1));
    TppOutlineNode* two = group->AddNode(Node("Seite 2", TppOutlineNodeType::ntPage, 2));
    two->AddNode(Node("Abschnitt", TppOutlineNodeType::ntOther, 2));
    source.SetRootNode(std::move(root));

    auto copy = source.CloneOutline();
    const TppOutlineNode* r = copy->RootNode();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->FCaption, "Bericht");
    ASSERT_EQ(r->NodeCount(), 2);
    EXPECT_EQ(r->Node(0)->FCaption, "Seite 1");
    EXPECT_EQ(r->Node(1)->FCaption, "Seite 2");
    EXPECT_EQ(r->Node(1)->NodeCount(), 1);

    // A tree whose top node is not a root is not copied.
    TppOutlineDrawCommand notRooted;
    notRooted.SetRootNode(Node("x", TppOutlineNodeType::ntGroup, 1));
    // Only a tree whose top node is of type ntRoot is copied. Any other top node gives an empty
    // outline.
    EXPECT_EQ(notRooted.CloneOutline()->RootNode(), nullptr);
}

// The check box is replaced by a plain text that shows FBooleanText. It is set in Arial 10 with
// data type dtString and a positive width, whatever font and data type the box had.
TEST_F(DrawCommandTest, CheckBoxStandsInAsPlainText) {
    TmyDrawCheckBox box;
    box.FText = "\xFE";
    box.FFont.FName = "Wingdings";
    box.FFont.FCharset = 2;
    box.FBooleanText = "Ja";
    box.FDataType = TppDataType::dtBoolean;
    auto text = box.CreateCompatibleDrawText();
    EXPECT_EQ(text->ClassName(), "TppDrawText");
    EXPECT_EQ(text->FText, "Ja");
    EXPECT_EQ(text->FFont.FName, "Arial");
    EXPECT_EQ(text->FFont.FSize, 10);
    EXPECT_EQ(text->FDataType, TppDataType::dtString);
    EXPECT_GT(text->FWidth, 0);
}

// A page keeps only draw commands: any other stored object, even one that can hold children
// itself, is refused by name and freed, and the page is left as it was.
TEST_F(DrawCommandTest, APageRefusesStoredObjectsThatAreNoDrawCommands) {
    // A nested page is written as a child. Reading it back must throw, naming the class, and leave
    // the target page with no commands.
    TppPage page;
    page.AddChild(std::make_unique<TppPage>());
    TMemoryStream s;
    WriteComponentToStream(s, page);
    s.SetPosition(0);
    TppPage back;
    try {
        ReadComponentFromStream(s, back);
        // This line is reached only if reading threw nothing.
        FAIL() << "read without error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Klasse TppPage nicht gefunden");
    }
    EXPECT_EQ(back.GetDrawCommandCount(), 0);
}

} // namespace
} // namespace korvex
