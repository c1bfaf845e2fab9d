/*
 * Tests the component stream: a writer that turns a TThing tree into tagged bytes, and a reader
 * that rebuilds the tree from them. Each test builds its bytes by hand with Bytes, straight from
 * the tag table, so the writer and reader are never checked only against each other; Write and
 * Read run the real calls over a memory stream. TThing carries one property of each kind, a dotted
 * sub-object TSub, a string list, a collection TItems and owned child components. StreamTest
 * registers TThing before each test so the reader can create it from its class name.
 */
#include "stream/class_registry.h"
#include "stream/idents.h"
#include "stream/object_reader.h"
#include "stream/object_writer.h"
#include "stream/strings.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvex {
namespace {

// ---- A small class family that uses every kind of property --------------------------------

enum class TShade { shLight, shMedium, shDark };
// Enum names in declaration order; a name's index is the stored value, so shDark is 2.
constexpr std::string_view kShadeNameList[] = {"shLight", "shMedium", "shDark"};
const TEnumNames kShadeNames{kShadeNameList};
// Set names by bit: name i stands for bit i, so an FStyle of 1 | 4 is written as fsBold and
// fsUnderline.
constexpr std::string_view kStyleNameList[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
const TEnumNames kStyleNames{kStyleNameList};

// Names of components in the order their Loaded ran; SetUp clears it, and the load-order tests
// read it.
std::vector<std::string> gLoadedLog;

// Sub-object of TThing, written under dotted names such as Sub.Color. Width defaults to 1 and
// FWidth starts at 1, so an untouched width never reaches the stream; Color is written as an
// identifier through ColorIdents.
class TSub final : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info("TSub", &TPersistent::StaticClassInfo(),
                                     {IntProp<&TSub::FWidth>("Width", 1),
                                      IntProp<&TSub::FColor>("Color", 0, &ColorIdents())});
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    // Adds mmPadding, a property outside the class info. It is read as a float and cut to int32,
    // so 210000.9 in the stream gives 210000, and it is written as an integer; TypicalBytes shows
    // it written even when it is 0.
    void DefineProperties(TFiler& filer) override {
        filer.DefineProperty(
            "mmPadding", [this](TReader& r) { FPadding = int32_t(r.ReadFloat()); },
            [this](TWriter& w) { w.WriteInteger(FPadding); }, true);
    }
    int32_t FWidth = 1;
    TColor FColor = clBlack;
    int32_t FPadding = 0;
};

class TItem final : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info("TItem", &TPersistent::StaticClassInfo(),
                                     {StringProp<&TItem::FLabel>("Label", true)});
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    std::string FLabel;
};

// A collection of TItem: Add makes the items and Clear removes them. The collection test shows
// that a read leaves only the items that are in the stream.
class TItems final : public TCollection {
public:
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info("TItems", &TPersistent::StaticClassInfo(), {});
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    int Count() const override { return int(FItems.size()); }
    TPersistent& Item(int index) override { return *FItems[size_t(index)]; }
    TPersistent& Add() override {
        FItems.push_back(std::make_unique<TItem>());
        return *FItems.back();
    }
    void Clear() override { FItems.clear(); }
    std::vector<std::unique_ptr<TItem>> FItems;
};

class TThing final : public TComponent {
public:
    static const TClassInfo& StaticClassInfo() {
        // Count and Always have no default (std::nullopt), so they are written whatever their
        // value; the other value properties are left out while they equal their default, as
        // TypicalBytes shows. Color defaults to clBlack but FColor starts at clWhite, so even a
        // fresh TThing writes Color. Secret is read-only, so a stream that sets it fails.
        static const TClassInfo info(
            "TThing", &TComponent::StaticClassInfo(),
            {IntProp<&TThing::FCount>("Count", std::nullopt), IntProp<&TThing::FSmall>("Small", 0),
             IntProp<&TThing::FColor>("Color", clBlack, &ColorIdents()),
             EnumProp<&TThing::FShade>("Shade", kShadeNames, 0),
             BoolProp<&TThing::FFlag>("Flag", false),
             BoolProp<&TThing::FAlways>("Always", std::nullopt),
             SetProp<&TThing::FStyle>("Style", kStyleNames, 0),
             FloatProp<&TThing::FWeight>("Weight", true),
             StringProp<&TThing::FCaption>("Caption", true), Int64Prop<&TThing::FBig>("Big", 0),
             VariantProp<&TThing::FValue>("Value"), ObjectProp<&TThing::FSub>("Sub"),
             ObjectProp<&TThing::FLines>("Lines"),
             IntProp<&TThing::FSecret>("Secret", 0).AsReadOnly(),
             ObjectProp<&TThing::FItems>("Items")});
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void GetChildren(const std::function<void(TComponent&)>& proc) override {
        for (auto& c : FChildren)
            proc(*c);
    }
    // Takes ownership of a child that the reader made and appends it; the returned pointer stays
    // valid while the child is in FChildren, even if the vector grows.
    TComponent* ReadChild(std::unique_ptr<TComponent> child) override {
        FChildren.push_back(std::move(child));
        return FChildren.back().get();
    }
    // Hands the child back to the caller and removes it from the list; child must be one of
    // FChildren, because it is found by pointer.
    std::unique_ptr<TComponent> UnreadChild(TComponent* child) override {
        auto it = std::find_if(FChildren.begin(), FChildren.end(),
                               [&](auto& c) { return c.get() == child; });
        auto owned = std::move(*it);
        FChildren.erase(it);
        return owned;
    }
    // Moves child to position order, clamped to the list left after removal. With children A and
    // B, moving B to order 0 gives B, A; an order past the end puts the child last.
    void SetChildOrder(TComponent* child, int order) override {
        auto owned = UnreadChild(child);
        FChildren.insert(FChildren.begin() + std::clamp<int>(order, 0, int(FChildren.size())),
                         std::move(owned));
    }
    // Records the load order: Read logs the root before its child, and a read that fails logs
    // nothing.
    void Loaded() override { gLoadedLog.push_back(Name()); }

    int32_t FCount = 0, FSmall = 0;
    TColor FColor = clWhite;
    TShade FShade = TShade::shLight;
    bool FFlag = false, FAlways = false;
    int32_t FStyle = 0;
    double FWeight = 0;
    std::string FCaption;
    int64_t FBig = 0;
    Variant FValue;
    TSub FSub;
    TStringList FLines;
    int32_t FSecret = 0;
    TItems FItems;
    std::vector<std::unique_ptr<TComponent>> FChildren;
};

class StreamTest : public ::testing::Test {
protected:
    // Registering TThing lets the reader create children from the class name in the stream; an
    // unregistered name such as TMissing fails the read.
    void SetUp() override {
        TClassRegistry::Instance().RegisterClass<TThing>();
        gLoadedLog.clear();
    }
};

// Builds stream bytes by hand, straight from the format's tag table.
struct Bytes {
    std::vector<uint8_t> v;
    // Each int keeps only its low byte, so callers pass values from 0 to 255.
    Bytes& raw(std::initializer_list<int> bytes) {
        for (int b : bytes)
            v.push_back(uint8_t(b));
        return *this;
    }
    // One length byte and then the characters, so the text must be at most 255 bytes.
    Bytes& str(std::string_view s) { // short string
        v.push_back(uint8_t(s.size()));
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& tag(TValueType t) { return raw({int(t)}); }
    // Four bytes, lowest first: 7 gives 07 00 00 00.
    Bytes& u32(uint32_t x) {
        return raw({int(x & 0xFF), int((x >> 8) & 0xFF), int((x >> 16) & 0xFF), int(x >> 24)});
    }
    Bytes& prop(std::string_view name) { return str(name); }
};

using enum TValueType;

// Runs the real writer into a memory stream and returns the bytes it wrote.
std::vector<uint8_t> Write(TThing& thing) {
    TMemoryStream s;
    WriteComponentToStream(s, thing);
    return s.Bytes();
}

// Reads bytes into an existing TThing; errors come out as exceptions, which ReadError catches.
void Read(const std::vector<uint8_t>& bytes, TThing& into) {
    TMemoryStream s(bytes);
    ReadComponentFromStream(s, into);
}

// The expected bytes of the object that TypicalThing builds, written from the tag table.
std::vector<uint8_t> TypicalBytes() {
    Bytes b;
    // The signature, then the root's class name and object name, each as a short string.
    b.raw({'T', 'P', 'F', '0'}).str("TThing").str("Root");
    b.prop("Count").tag(vaInt8).raw({127});
    // 128 does not fit a signed byte, so it takes the two-byte tag, low byte first.
    b.prop("Small").tag(vaInt16).raw({0x80, 0x00});
    b.prop("Color").tag(vaIdent).str("clWhite");
    b.prop("Shade").tag(vaIdent).str("shDark");
    // Always is written although false because it has no default; Flag, which is false and equal
    // to its default, is left out, as are Weight and Value.
    b.prop("Always").tag(vaFalse);
    // The names of set bits 0 and 2, closed by an empty name.
    b.prop("Style").tag(vaSet).str("fsBold").str("fsUnderline").str("");
    // Grüße is 7 UTF-8 bytes, written with a four-byte length.
    b.prop("Caption").tag(vaUTF8String).u32(7).raw({'G', 'r', 0xC3, 0xBC, 0xC3, 0x9F, 'e'});
    // 32768 is just past the two-byte range, so four bytes are used.
    b.prop("Big").tag(vaInt32).raw({0x00, 0x80, 0x00, 0x00});
    // Sub.Width is absent because FWidth equals its default of 1.
    b.prop("Sub.Color").tag(vaIdent).str("clRed");
    b.prop("Sub.mmPadding").tag(vaInt8).raw({5});
    // A list of string items that runs until the next vaNull.
    b.prop("Lines.Strings").tag(vaList);
    b.tag(vaString).raw({3, 'a', 'b', 'c'});
    // The length counts UTF-16 units, not bytes: two characters, four bytes.
    b.tag(vaWString).u32(2).raw({0x2D, 0x4E, 0x87, 0x65}); // U+4E2D U+6587
    // The first vaNull closes the string list, and the second closes the root's properties.
    b.tag(vaNull);
    b.tag(vaNull);
    // one child with its start values: only the "always" properties and the start colour
    b.str("TThing").str("");
    b.prop("Count").tag(vaInt8).raw({0});
    b.prop("Color").tag(vaIdent).str("clWhite");
    b.prop("Always").tag(vaFalse);
    b.prop("Sub.mmPadding").tag(vaInt8).raw({0}); // a defined property that always has data
    // The child's property list ends, then its own empty child list.
    b.tag(vaNull).tag(vaNull);
    // Closes the root's child list.
    b.tag(vaNull);
    return b.v;
}

// Builds the object that TypicalBytes describes; values such as 127, 128 and 32768 sit on tag
// boundaries.
std::unique_ptr<TThing> TypicalThing() {
    auto t = std::make_unique<TThing>();
    t->SetName("Root");
    t->FCount = 127;
    t->FSmall = 128;
    t->FBig = 32768;
    t->FShade = TShade::shDark;
    t->FStyle = 1 | 4;
    t->FCaption = "Grüße";
    t->FSub.FColor = clRed;
    t->FSub.FPadding = 5;
    t->FLines.Add("abc");
    t->FLines.Add("中文");
    t->FChildren.push_back(std::make_unique<TThing>());
    return t;
}

// Points at the first differing byte, which a plain vector comparison does not show.
void ExpectSameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
    // Compares only the shared prefix and then the sizes, so a stream that is a prefix of the
    // other is also reported.
    const size_t n = std::min(actual.size(), expected.size());
    size_t i = 0;
    while (i < n && actual[i] == expected[i])
        ++i;
    if (i == n && actual.size() == expected.size())
        return;
    std::string context;
    // Shows up to eight bytes of actual on each side of the first difference and marks it with *:
    // a difference at byte 20 prints bytes 12 to 27.
    for (size_t k = i >= 8 ? i - 8 : 0; k < std::min(n, i + 8); ++k)
        context += std::to_string(actual[k]) + (k == i ? "* " : " ");
    ADD_FAILURE() << "first difference at byte " << i << " (actual size " << actual.size()
                  << ", expected " << expected.size() << "): " << context;
}

TEST_F(StreamTest, WriterProducesTheDocumentedBytes) {
    auto thing = TypicalThing();
    ExpectSameBytes(Write(*thing), TypicalBytes());
}

TEST_F(StreamTest, ReaderRestoresEveryValueFromHandWrittenBytes) {
    TThing t;
    Read(TypicalBytes(), t);
    EXPECT_EQ(t.Name(), "Root");
    EXPECT_EQ(t.FCount, 127);
    EXPECT_EQ(t.FSmall, 128);
    EXPECT_EQ(t.FBig, 32768);
    EXPECT_EQ(t.FColor, clWhite);
    EXPECT_EQ(t.FShade, TShade::shDark);
    EXPECT_EQ(t.FStyle, 5);
    EXPECT_EQ(t.FCaption, "Grüße");
    EXPECT_EQ(t.FSub.FColor, clRed);
    EXPECT_EQ(t.FSub.FPadding, 5);
    EXPECT_EQ(t.FLines.Lines(), (std::vector<std::string>{"abc", "中文"}));
    ASSERT_EQ(t.FChildren.size(), 1u);
    // Loaded runs for the root first and then for its child, whose name is empty.
    EXPECT_EQ(gLoadedLog, (std::vector<std::string>{"Root", ""}));
}

TEST_F(StreamTest, StringKindsFollowTheLengthRule) {
    struct Case {
        std::string text;
        TValueType expected;
    } cases[] = {
        {"abc", vaString},
        {"Grüße", vaUTF8String}, // 7 bytes < 2 x 5 units
        {"中文字", vaWString},   // 9 bytes, not shorter than 2 x 3 units
        {std::string(256, 'x'), vaLString},
        {"", vaWString}, // 0 is not shorter than 0
    };
    for (const auto& c : cases) {
        TThing t;
        t.FCaption = c.text;
        const auto bytes = Write(t);
        // Split into two literals because C is a hex digit and would join the \x07 escape; that
        // byte is the length of the name that follows.
        const std::string marker = "\x07"
                                   "Caption";
        auto it = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
        if (c.text.empty()) {
            EXPECT_EQ(it, bytes.end()) << "an empty caption equals its default";
            continue;
        }
        ASSERT_NE(it, bytes.end());
        // The tag is the byte right after the length and the name.
        EXPECT_EQ(TValueType(*(it + long(marker.size()))), c.expected) << c.text;
        TThing back;
        Read(bytes, back);
        EXPECT_EQ(back.FCaption, c.text);
    }
}

// The tag is the smallest signed width that holds the value: 2^31 needs eight bytes, while -2^31
// still fits in four.
TEST_F(StreamTest, IntegerTagsAreTheSmallestThatFit) {
    struct Case {
        int64_t value;
        TValueType tag;
    } cases[] = {{127, vaInt8},
                 {-128, vaInt8},
                 {128, vaInt16},
                 {-129, vaInt16},
                 {32767, vaInt16},
                 {32768, vaInt32},
                 {-32769, vaInt32},
                 {int64_t(1) << 31, vaInt64},
                 {-(int64_t(1) << 31), vaInt32}};
    for (const auto& c : cases) {
        TThing t;
        t.FBig = c.value;
        const auto bytes = Write(t);
        // Split for the same reason as the Caption marker: B is a hex digit.
        const std::string marker = "\x03"
                                   "Big";
        auto it = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
        ASSERT_NE(it, bytes.end());
        // An offset of 4 skips the length byte and the three letters of Big.
        EXPECT_EQ(TValueType(*(it + 4)), c.tag) << c.value;
        TThing back;
        Read(bytes, back);
        EXPECT_EQ(back.FBig, c.value);
    }
}

// Names and identifiers match in any case; a float property also accepts an integer tag, and
// mmPadding, which is read as a float, accepts an extended value.
TEST_F(StreamTest, NamesAreCaseInsensitiveAndFloatsAcceptIntegersAndDoubles) {
    Bytes b;
    b.raw({'T', 'P', 'F', '0'}).str("TThing").str("");
    b.prop("cOuNt").tag(vaInt8).raw({3});
    b.prop("WEIGHT").tag(vaInt16).raw({0x10, 0x27}); // 10000
    b.prop("sub.MMPADDING")
        .tag(vaExtended)
        .raw({0x99, 0x99, 0x99, 0x99, 0x99, 0x39, 0x14, 0xCD, 0x10, 0x40}); // 210000.9
    b.prop("shade").tag(vaIdent).str("SHMEDIUM");
    // A boolean may come as the identifier true instead of a boolean tag.
    b.prop("flag").tag(vaIdent).str("true");
    b.prop("Color").tag(vaIdent).str("clBtnFace");
    b.tag(vaNull).tag(vaNull);
    TThing t;
    Read(b.v, t);
    EXPECT_EQ(t.FCount, 3);
    EXPECT_EQ(t.FWeight, 10000.0);
    // The extended 210000.9 is cut toward zero by the int32 conversion in TSub.
    EXPECT_EQ(t.FSub.FPadding, 210000);
    EXPECT_EQ(t.FShade, TShade::shMedium);
    EXPECT_TRUE(t.FFlag);
    EXPECT_EQ(t.FColor, clBtnFace);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
}

// Names of a sub-object's properties come in runs ("Sub.Width", "Sub.Color"); the reader keeps
// the run's object between names, which must not blur names of other spellings or objects.
TEST_F(StreamTest, DottedNamesInRunsReachTheirSubObject) {
    Bytes b;
    b.raw({'T', 'P', 'F', '0'}).str("TThing").str("");
    b.prop("Sub.Width").tag(vaInt8).raw({2});
    b.prop("sub.Color").tag(vaIdent).str("clRed");
    b.prop("Count").tag(vaInt8).raw({5});
    // A second run for Sub after Count; this Width of 7 replaces the 2 read earlier.
    b.prop("Sub.Width").tag(vaInt8).raw({7});
    b.prop("SUB.color").tag(vaIdent).str("clBlue");
    b.prop("Sub.mmPadding").tag(vaInt8).raw({12});
    b.prop("Color").tag(vaIdent).str("clGreen");
    b.tag(vaNull).tag(vaNull);
    TThing t;
    Read(b.v, t);
    EXPECT_EQ(t.FSub.FWidth, 7);
    EXPECT_EQ(t.FSub.FColor, clBlue);
    EXPECT_EQ(t.FSub.FPadding, 12);
    EXPECT_EQ(t.FCount, 5);
    EXPECT_EQ(t.FColor, clGreen);
}

// Each variant must come back with the same type, not just an equal value; an array variant cannot
// be written and stops the write with EWriteError.
TEST_F(StreamTest, VariantsKeepTheirKind) {
    const Variant values[] = {
        Variant::Null(),        Variant::Int32(100000),     Variant::Int64(int64_t(1) << 40),
        Variant::Double(2.5),   Variant::Boolean(true),     Variant::String("x"),
        Variant::Date(45000.5), Variant::CurrencyRaw(12345)};
    for (const Variant& v : values) {
        TThing t;
        t.FValue = v;
        TThing back;
        Read(Write(t), back);
        EXPECT_EQ(back.FValue.Type(), v.Type());
        EXPECT_EQ(back.FValue, v);
    }
    TThing t;
    t.FValue = Variant::Array();
    try {
        Write(t);
        FAIL();
    } catch (const EWriteError& e) {
        EXPECT_STREQ(e.what(), "Stream-Schreibfehler");
    }
}

TEST_F(StreamTest, CollectionsAreWrittenAsItemListsAndReplaceTheItemsWhenRead) {
    // "Items" holds two items; each item is a list of its properties.
    Bytes b;
    b.raw({'T', 'P', 'F', '0'}).str("TThing").str("");
    b.prop("Count").tag(vaInt8).raw({0}).prop("Color").tag(vaIdent).str("clWhite");
    b.prop("Always").tag(vaFalse).prop("Sub.mmPadding").tag(vaInt8).raw({0});
    // vaCollection, then each item as a list of properties ended by vaNull; a vaNull after the
    // last item closes the collection.
    b.prop("Items").tag(vaCollection);
    b.tag(vaList).prop("Label").tag(vaString).str("eins").tag(vaNull);
    b.tag(vaInt8).raw({7}).tag(vaList).prop("Label").tag(vaString).str("zwei").tag(
        vaNull); // index ignored
    b.tag(vaNull);
    // These close the root's properties and its empty child list.
    b.tag(vaNull).tag(vaNull);
    TThing t;
    t.FItems.Add(); // replaced by what the stream holds
    Read(b.v, t);
    ASSERT_EQ(t.FItems.Count(), 2);
    EXPECT_EQ(t.FItems.FItems[0]->FLabel, "eins");
    EXPECT_EQ(t.FItems.FItems[1]->FLabel, "zwei");

    TThing again;
    again.FItems.Add();
    static_cast<TItem&>(again.FItems.Item(0)).FLabel = "eins";
    again.FItems.Add();
    static_cast<TItem&>(again.FItems.Item(1)).FLabel = "zwei";
    Bytes expected = b;
    // Our writer gives no item index.
    const std::vector<uint8_t> index = {uint8_t(vaInt8), 7};
    // The first vaInt8 followed by 7 is the second item's index; no earlier pair of bytes matches
    // it.
    auto at = std::search(expected.v.begin(), expected.v.end(), index.begin(), index.end());
    expected.v.erase(at, at + 2);
    ExpectSameBytes(Write(again), expected.v);
}

TEST_F(StreamTest, ChildPositionPrefixMovesTheChild) {
    Bytes b;
    b.raw({'T', 'P', 'F', '0'}).str("TThing").str("").tag(vaNull);
    b.str("TThing").str("A").tag(vaNull).tag(vaNull);
    // The prefix byte and the order 0 after it ask the reader to place B first, ahead of A, which
    // was read before it.
    b.raw({0xF2}).tag(vaInt8).raw({0}).str("TThing").str("B").tag(vaNull).tag(vaNull);
    b.tag(vaNull);
    TThing t;
    Read(b.v, t);
    ASSERT_EQ(t.FChildren.size(), 2u);
    EXPECT_EQ(t.FChildren[0]->Name(), "B");
    EXPECT_EQ(t.FChildren[1]->Name(), "A");
}

// Returns the filer error's message, or "no error" when the read succeeds, so a missing failure
// shows up in the comparison.
std::string ReadError(const std::vector<uint8_t>& bytes, TThing& t) {
    try {
        Read(bytes, t);
    } catch (const EFilerError& e) {
        return e.what();
    }
    return "no error";
}

TEST_F(StreamTest, MalformedStreamsFailWithTheirMessages) {
    // The signature and an unnamed root TThing; each case appends the bytes that break the read.
    auto head = [] { return Bytes().raw({'T', 'P', 'F', '0'}).str("TThing").str(""); };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"signature", Bytes().raw({'T', 'P', 'F', '1', 0, 0}).v, "Ungültiges Stream-Format"},
        {"too short", Bytes().raw({'T', 'P'}).v, "Ungültiges Stream-Format"},
        {"ends inside a value", head().prop("Count").tag(vaInt32).raw({1, 2}).v,
         "Stream-Lesefehler"},
        {"unknown property", head().prop("Nope").tag(vaInt8).raw({1, 0, 0}).v,
         "Eigenschaft Nope existiert nicht"},
        {"unknown enum name", head().prop("Shade").tag(vaIdent).str("shPurple").v,
         "Ungültiger Eigenschaftswert"},
        {"wrong kind", head().prop("Count").tag(vaString).str("1").v,
         "Ungültiger Eigenschaftswert"},
        {"unknown colour", head().prop("Color").tag(vaIdent).str("clPlaid").v,
         "Ungültiger Eigenschaftswert"},
        {"path through a non-object", head().prop("Count.X").tag(vaInt8).raw({1}).v,
         "Ungültiger Pfad für Eigenschaft"},
        {"read-only", head().prop("Secret").tag(vaInt8).raw({1}).v,
         "Eigenschaft kann nur gelesen werden"},
        {"huge string length", head().prop("Caption").tag(vaLString).u32(0xFFFFFFF0).v,
         "Stream-Lesefehler"},
        {"huge wide string", head().prop("Caption").tag(vaWString).u32(0x7FFFFFFF).v,
         "Stream-Lesefehler"},
        {"unknown tag", head().prop("Count").raw({99}).v, "Ungültiger Eigenschaftswert"},
        {"unknown class", head().tag(vaNull).str("TNobody").str("").v,
         "Klasse TNobody nicht gefunden"},
    };
    // Each case reads into a fresh TThing, so a half-read object does not carry over.
    for (const auto& c : cases) {
        TThing t;
        EXPECT_EQ(ReadError(c.bytes, t), c.message) << c.name;
    }
}

// A read that fails partway keeps what it has already read: the root's Count and the complete
// first child stay, the broken child is not kept, and no Loaded runs.
TEST_F(StreamTest, UnknownClassKeepsTheChildrenReadBefore) {
    Bytes b;
    b.raw({'T', 'P', 'F', '0'})
        .str("TThing")
        .str("")
        .prop("Count")
        .tag(vaInt8)
        .raw({9})
        .tag(vaNull);
    b.str("TThing").str("first").tag(vaNull).tag(vaNull);
    b.str("TThing").str("broken").prop("Count").tag(vaInt8); // ends inside its value
    TThing t;
    EXPECT_EQ(ReadError(b.v, t), "Stream-Lesefehler");
    ASSERT_EQ(t.FChildren.size(), 1u);
    EXPECT_EQ(t.FChildren[0]->Name(), "first");
    EXPECT_EQ(t.FCount, 9);
    EXPECT_TRUE(gLoadedLog.empty()) << "Loaded runs only after a complete read";

    Bytes c;
    c.raw({'T', 'P', 'F', '0'}).str("TThing").str("").tag(vaNull);
    c.str("TThing").str("first").tag(vaNull).tag(vaNull);
    // TMissing is not registered, so the read fails at its class name.
    c.str("TMissing").str("").tag(vaNull).tag(vaNull).tag(vaNull);
    TThing u;
    EXPECT_EQ(ReadError(c.v, u), "Klasse TMissing nicht gefunden");
    ASSERT_EQ(u.FChildren.size(), 1u);
}

// Each child opens and ends an empty property list and then holds the next child, so 400 children
// nest 401 objects deep without closing; the test expects the depth to be refused before the bytes
// run out.
TEST_F(StreamTest, DeepNestingIsRefused) {
    Bytes b;
    b.raw({'T', 'P', 'F', '0'}).str("TThing").str("").tag(vaNull);
    for (int i = 0; i < 400; ++i)
        b.str("TThing").str("").tag(vaNull);
    TThing t;
    const std::string message = ReadError(b.v, t);
    EXPECT_NE(message.find("verschachtelt"), std::string::npos) << message;
}

TEST_F(StreamTest, UnknownValuesAreSkippedWhole) {
    // A defined property that is offered a list, a set and a collection must consume them so
    // that the error names the property and nothing else goes wrong.
    for (auto value : {Bytes().tag(vaList).tag(vaInt8).raw({1}).tag(vaString).str("x").tag(vaNull),
                       Bytes().tag(vaSet).str("a").str(""),
                       Bytes()
                           .tag(vaCollection)
                           .tag(vaList)
                           .str("P")
                           .tag(vaInt8)
                           .raw({1})
                           .tag(vaNull)
                           .tag(vaNull),
                       Bytes().tag(vaBinary).u32(3).raw({1, 2, 3})}) {
        Bytes b;
        // The signature, class, object name and the property name Unknown, followed by the value
        // to skip.
        b.raw({'T', 'P', 'F', '0'}).str("TThing").str("").prop("Unknown");
        b.v.insert(b.v.end(), value.v.begin(), value.v.end());
        TMemoryStream s(b.v);
        TReader r(s);
        char sig[4];
        // Step past the header by hand so that SkipValue starts at the value's tag.
        r.Read(sig, 4);
        r.ReadShortString();
        r.ReadShortString();
        r.ReadShortString();
        r.SkipValue();
        // The position must be at the end, meaning the whole value, with every nested item, was
        // consumed.
        EXPECT_EQ(s.Position(), int64_t(b.v.size()));
    }
}

} // namespace
} // namespace korvex
