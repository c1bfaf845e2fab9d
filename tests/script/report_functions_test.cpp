// The report-object functions against small in-memory reports, crosstabs and pipelines.
#include "script/script_objects.h"

#include "script_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvex {
namespace {

using testing::Call;

// A report component that either has a font or, with hasFont false, has none, as a line would;
// Font returns nullptr in that case.
class TComponent : public IReportComponent {
public:
    explicit TComponent(bool hasFont) : FHasFont(hasFont) {}
    TScriptFont* Font() override { return FHasFont ? &FFont : nullptr; }
    TScriptFont FFont;

private:
    bool FHasFont;
};

class TBand : public IReportBand {
public:
    int ObjectCount() const override { return int(FObjects.size()); }
    // at() throws on a bad index, so a function that walks past ObjectCount fails loudly instead
    // of reading past the end.
    IReportComponent& Objects(int index) override { return *FObjects.at(size_t(index)); }
    std::vector<std::unique_ptr<TComponent>> FObjects;
};

class TReport : public IScriptReport {
public:
    int BandCount() const override { return int(FBands.size()); }
    IReportBand& Bands(int index) override { return *FBands.at(size_t(index)); }
    int SubReportCount() const override { return int(FSubReports.size()); }
    IScriptReport& SubReports(int index) override { return *FSubReports.at(size_t(index)); }

    // Adds a component to the given band, first creating any bands below it, so Add(2, …) on an
    // empty report also leaves bands 0 and 1, possibly empty. Every font starts as "Arial" at the
    // given size.
    TComponent& Add(int band, bool hasFont, int32_t size = 10) {
        while (int(FBands.size()) <= band)
            FBands.push_back(std::make_unique<TBand>());
        FBands[size_t(band)]->FObjects.push_back(std::make_unique<TComponent>(hasFont));
        FBands[size_t(band)]->FObjects.back()->FFont.Name = "Arial";
        FBands[size_t(band)]->FObjects.back()->FFont.Size = size;
        return *FBands[size_t(band)]->FObjects.back();
    }
    std::vector<std::unique_ptr<TBand>> FBands;
    // The tests build all reports on the stack and only link them here, so the owner frees each
    // report exactly once.
    std::vector<TReport*> FSubReports; // not owned
};

// A chain of three levels checks that subreports of subreports are reached too, not just one level
// down.
TEST(SetFont, ReachesEveryBandObjectOfTheReportAndItsSubreports) {
    TReport main, sub, subsub;
    TComponent& a = main.Add(0, true);
    TComponent& b = main.Add(2, true);
    // Its font would be null, so the function must skip it; its own FFont stays "Arial" and shows
    // whether it was touched.
    TComponent& line = main.Add(2, false);
    TComponent& c = sub.Add(1, true);
    TComponent& d = subsub.Add(0, true);
    main.FSubReports = {&sub};
    sub.FSubReports = {&subsub};
    Call("SetFont", {static_cast<TScriptObject*>(&main), std::string("Liberation Serif")});
    for (TComponent* component : {&a, &b, &c, &d})
        EXPECT_EQ(component->FFont.Name, "Liberation Serif");
    EXPECT_EQ(line.FFont.Name, "Arial") << "an object without font was changed";
}

// A negative step shrinks every size, 10 to 8 and 8 to 6, across the subreport as well.
TEST(IncFontSize, AddsToEverySizeAndRaisesTheOverflowError) {
    TReport main, sub;
    TComponent& a = main.Add(0, true, 10);
    TComponent& b = sub.Add(0, true, 8);
    main.FSubReports = {&sub};
    Call("IncFontSize", {static_cast<TScriptObject*>(&main), int32_t(-2)});
    EXPECT_EQ(a.FFont.Size, 8);
    EXPECT_EQ(b.FFont.Size, 6);

    TReport big;
    TComponent& c = big.Add(0, true, INT32_MAX - 1);
    // INT32_MAX - 1 plus 2 does not fit in int32_t, so the function raises EIntOverflow, and the
    // failing size is left as it was.
    EXPECT_THROW(Call("IncFontSize", {static_cast<TScriptObject*>(&big), int32_t(2)}),
                 EIntOverflow);
    EXPECT_EQ(c.FFont.Size, INT32_MAX - 1);
}

TEST(ReportFunctions, NothingHappensForNoObject) {
    TScriptObject* none = nullptr;
    // A null object is accepted by each report function and does nothing.
    EXPECT_NO_THROW(Call("SetFont", {none, std::string("x")}));
    EXPECT_NO_THROW(Call("IncFontSize", {none, int32_t(1)}));
    EXPECT_NO_THROW(Call("KreuzabellenSpaltenLoeschen", {none, int32_t(0), int32_t(0)}));
    EXPECT_NO_THROW(Call("UeberspringeRecord", {none}));
    EXPECT_NO_THROW(Call("SetTextAttributes", {none}));
}

TEST(ReportFunctions, SubreportsThatLoopAreRefusedNotFollowedForever) {
    TReport report;
    report.Add(0, true);
    // A report listing itself as its own subreport forms a cycle; the walk must detect it and
    // throw EScriptError.
    report.FSubReports = {&report};
    EXPECT_THROW(Call("SetFont", {static_cast<TScriptObject*>(&report), std::string("x")}),
                 EScriptError);
}

// Records which columns and rows were deleted.
class TMatrix : public ICrosstabMatrix {
public:
    // Only records each delete call and its range; the counts set by the test are all it reports
    // about itself.
    int32_t Columns = 0, Rows = 0;
    std::vector<std::pair<int32_t, int32_t>> DeletedColumns, DeletedRows;
    int32_t ColumnCount() const override { return Columns; }
    int32_t RowCount() const override { return Rows; }
    void DeleteColumns(int32_t first, int32_t last) override {
        DeletedColumns.push_back({first, last});
    }
    void DeleteRows(int32_t first, int32_t last) override { DeletedRows.push_back({first, last}); }
};

class TCrosstab : public IScriptCrosstab {
public:
    ICrosstabMatrix& Matrix() override { return FMatrix; }
    TMatrix FMatrix;
};

struct TCrosstabCase {
    const char* Name;
    int32_t Count;
    int32_t Start, End;
    int32_t First, Last;
};
void PrintTo(const TCrosstabCase& c, std::ostream* os) {
    *os << c.Name;
}

class CrosstabDelete : public ::testing::TestWithParam<TCrosstabCase> {};

// Rows and columns share one count and one range, so a single expectation covers both functions.
TEST_P(CrosstabDelete, ClampsStartAndEndToTheDataColumnsAndRows) {
    const TCrosstabCase& c = GetParam();
    TCrosstab crosstab;
    crosstab.FMatrix.Columns = c.Count;
    crosstab.FMatrix.Rows = c.Count;
    Call("KreuzabellenSpaltenLoeschen", {static_cast<TScriptObject*>(&crosstab), c.Start, c.End});
    Call("KreuzabellenZeilenLoeschen", {static_cast<TScriptObject*>(&crosstab), c.Start, c.End});
    const std::vector<std::pair<int32_t, int32_t>> expected{{c.First, c.Last}};
    EXPECT_EQ(crosstab.FMatrix.DeletedColumns, expected);
    EXPECT_EQ(crosstab.FMatrix.DeletedRows, expected);
}

// With 10 rows and columns the data indexes run from 1 to 7, and with 3 the last index is 0. A
// start of 0 with an end of 0 means everything, 1 to 7. A negative start, or a start of 8 past the
// end, becomes 1. An end of 99 shrinks to 7, yet a negative end is passed on as it is. A matrix of
// 3 still gets one call, with the empty range 1 to 0.
INSTANTIATE_TEST_SUITE_P(Ranges, CrosstabDelete,
                         ::testing::Values(TCrosstabCase{"ZeroZeroIsAll", 10, 0, 0, 1, 7},
                                           TCrosstabCase{"InRange", 10, 2, 4, 2, 4},
                                           TCrosstabCase{"NegativeStart", 10, -5, 3, 1, 3},
                                           TCrosstabCase{"StartBeyond", 10, 8, 3, 1, 3},
                                           TCrosstabCase{"EndBeyond", 10, 2, 99, 2, 7},
                                           TCrosstabCase{"NegativeEndKept", 10, 2, -1, 2, -1},
                                           TCrosstabCase{"StartAtLast", 10, 7, 7, 7, 7},
                                           TCrosstabCase{"TooSmallMatrix", 3, 0, 0, 1, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

class TPipeline : public IScriptDataPipeline {
public:
    // Each Next counts one step, so two calls must give Moves == 2.
    void Next() override { ++Moves; }
    int Moves = 0;
};

TEST(UeberspringeRecord, MovesThePipelineOneRecord) {
    TPipeline pipeline;
    Call("UeberspringeRecord", {static_cast<TScriptObject*>(&pipeline)});
    Call("UeberspringeRecord", {static_cast<TScriptObject*>(&pipeline)});
    EXPECT_EQ(pipeline.Moves, 2);
}

// A rich text whose whole text is one run with one set of attributes.
class TRichText : public IScriptRichText {
public:
    // Models the component's whole text as one run: SelectedText, SetSelectionAttributes and
    // ReplaceSelection act only after SelectAll, so a function that skips SelectAll changes
    // nothing.
    TScriptFont& Font() override { return FFont; }
    void SelectAll() override { FSelected = true; }
    std::string SelectedText() const override { return FSelected ? FPlain : std::string(); }
    void SetSelectionAttributes(const TScriptFont& font) override {
        if (FailAttributes)
            throw EScriptError("kaputt");
        if (FSelected)
            FRunFont = font;
    }
    void ReplaceSelection(const std::string& text) override {
        if (FSelected)
            FPlain = text, FReplaced = true;
    }
    TScriptFont FFont, FRunFont;
    std::string FPlain = "Text";
    bool FSelected = false, FReplaced = false, FailAttributes = false;
};

TEST(SetTextAttributes, GivesTheWholeTextTheComponentsFont) {
    TRichText text;
    text.FFont.Name = "Liberation Sans";
    text.FFont.Size = 14;
    text.FFont.Bold = true;
    text.FFont.Color = 0x0000FF;
    text.FRunFont.Name = "Courier";
    Call("SetTextAttributes", {static_cast<TScriptObject*>(&text)});
    EXPECT_EQ(text.FRunFont.Name, "Liberation Sans");
    EXPECT_EQ(text.FRunFont.Size, 14);
    EXPECT_TRUE(text.FRunFont.Bold);
    EXPECT_EQ(text.FRunFont.Color, 0x0000FF);
    // The selection is replaced with its own text, leaving FPlain as "Text"; with a font applied
    // first, the attributes have to come before the replacement.
    EXPECT_TRUE(text.FReplaced);
    EXPECT_EQ(text.FPlain, "Text");
}

// When setting the attributes throws, the error is swallowed, and the replacement after it does
// not happen.
TEST(SetTextAttributes, SwallowsErrorsOfTheComponent) {
    TRichText text;
    text.FailAttributes = true;
    EXPECT_NO_THROW(Call("SetTextAttributes", {static_cast<TScriptObject*>(&text)}));
    EXPECT_FALSE(text.FReplaced);
}

// Both functions accept their full argument lists but select nothing and set no run font.
TEST(AssignFontAndFormatRTF, AcceptTheirArgumentsAndChangeNothing) {
    TRichText text;
    TScriptFont font;
    font.Name = "Other";
    Call("AssignFont", {static_cast<TScriptObject*>(&text), static_cast<TScriptObject*>(&font)});
    Call("FormatRTF", {static_cast<TScriptObject*>(&text), std::string("Arial"), int32_t(12), true,
                       false, false, false, int32_t(255)});
    EXPECT_FALSE(text.FSelected);
    EXPECT_EQ(text.FRunFont.Name, "");
}

} // namespace
} // namespace korvex
