/*
 * Unit tests for the low-level PDF writing helpers. They cover number, colour, date and text
 * formatting in TppPDFUtils, stream length patching both directly and through
 * TppPDFBufferedStream, zlib compression, the TppPDFXref registry and TppPDFInfo hex texts. Most
 * tests write into an in-memory stream and compare its bytes, read through Text, with exact
 * strings. The xref tests use two tiny objects: one is written when registered, the other only
 * when the test calls its start and end.
 */
#include "pdf/pdf_writer.h"

#include "pdf/pdf_objects.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace korvex {
namespace {

using U = TppPDFUtils;

// The stream's bytes as a string, for exact comparison.
std::string Text(const TMemoryStream& stream) {
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

struct TRealCase {
    const char* Name;
    double Value;
    int32_t Decimals;
    const char* Expected;
    // PrintTo makes gtest show the case name instead of raw struct bytes when a case fails.
    friend void PrintTo(const TRealCase& c, std::ostream* os) { *os << c.Name; }
};

class FormatRealTest : public ::testing::TestWithParam<TRealCase> {};

TEST_P(FormatRealTest, WritesTheNumberRule) {
    const TRealCase& c = GetParam();
    EXPECT_EQ(U::FormatReal(c.Value, c.Decimals), c.Expected);
}

// Numbers keep at least one decimal digit, drop trailing zeros and never use an exponent. NaN,
// infinity and values that round to zero become 0.0, and 1.000006 at five decimals rounds up to
// 1.00001.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FormatRealTest,
    ::testing::Values(TRealCase{"Integer", 612, 5, "612.0"}, TRealCase{"Half", 0.5, 5, "0.5"},
                      TRealCase{"A4Height", 841.8902184, 5, "841.89022"},
                      TRealCase{"Negative", -250, 5, "-250.0"}, TRealCase{"Zero", 0, 5, "0.0"},
                      TRealCase{"RoundsUpAtFifth", 1.000006, 5, "1.00001"},
                      TRealCase{"SixDecimalsInContent", 28.3464724, 6, "28.346472"},
                      TRealCase{"SixDecimalsWhole", 612, 6, "612.0"},
                      TRealCase{"SixDecimalsZerosDropped", 56.1205, 6, "56.1205"},
                      TRealCase{"SixDecimalsOneDigit", -0.5, 6, "-0.5"},
                      TRealCase{"TinyNegativeIsZero", -0.0000001, 5, "0.0"},
                      TRealCase{"LargeWithoutExponent", 1e12, 5, "1000000000000.0"},
                      TRealCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 5, "0.0"},
                      TRealCase{"Infinite", std::numeric_limits<double>::infinity(), 5, "0.0"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PdfUtilsTest, NumbersRoundLikeTheirExactDecimalValue) {
    // Against the C library's correctly rounded fixed-point output, over a spread of values
    // that includes ties and values whose scaled form is not exact.
    uint64_t state = 12345;
    // A fixed-seed linear congruential generator gives the same 200000 values on every run.
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Bits 40 to 43 give 0 to 15, so the scale runs from 1e-4 to 1e11, and the value is a
        // fraction in [-1, 1] times that scale.
        const double magnitude = std::pow(10.0, double(state >> 40 & 15) - 4.0);
        double value = double(int64_t(state >> 11) % 2000001 - 1000000) / 1000000.0 * magnitude;
        if (i % 7 == 0)
            value = std::round(value * 1e6) / 1e6 + 5e-7; // near a tie
        for (const int decimals : {1, 2, 3, 5, 6, 9}) {
            char expected[400];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
            std::string e = expected;
            // The reference is brought into the expected form: trailing zeros are cut down to one
            // decimal digit, and an all-zero result loses its minus, so -0.000 becomes -0.0 and
            // then 0.0.
            while (e.size() > e.find('.') + 2 && e.back() == '0')
                e.pop_back();
            if (e[0] == '-' && e.find_first_not_of("-0.") == std::string::npos)
                e.erase(0, 1);
            ASSERT_EQ(U::FormatReal(value, decimals), e) << value;
        }
    }
}

TEST(PdfUtilsTest, NumbersIgnoreTheUserLocale) {
    // A locale with a decimal comma must not leak into the file. The deps script generates
    // the German locale; without it this test could not see the fault.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "de_DE.UTF-8 is missing: run scripts/install-deps.sh";
    // Confirms that the locale really switched, so a decimal comma would show up if FormatReal
    // used it.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    EXPECT_EQ(U::FormatReal(1.25), "1.25");
    EXPECT_EQ(U::FormatReal(-1234.5), "-1234.5");
    // Restores the C locale so later tests run unaffected.
    std::setlocale(LC_ALL, "C");
}

// Each channel is divided by 255 and rounded to three decimals: 0x12 = 18 gives 0.071, 0x34 = 52
// gives 0.204 and 0x80 = 128 gives 0.502.
TEST(PdfUtilsTest, ColoursAreBytesOver255RoundedToThousandths) {
    EXPECT_EQ(U::ConvertRGB(clWhite), "1.0 1.0 1.0");
    EXPECT_EQ(U::ConvertRGB(clBlack), "0.0 0.0 0.0");
    // red 0x12, green 0x34, blue 0x80 (TColor keeps red in the low byte)
    EXPECT_EQ(U::ConvertRGB(0x803412), "0.071 0.204 0.502");
    EXPECT_EQ(U::ConvertRGB(clWindow), "1.0 1.0 1.0") << "system colours are resolved";
}

// The same instant 1705325405 is written with the offset in force in the zone set by TZ: 14:30:05
// at +01'00 in Berlin winter and 10:00:05 at -03'30 in St. John's. A July date gets +02'00, and TZ
// is reset to UTC at the end.
TEST(PdfUtilsTest, DatesCarryTheLocalOffsetOfTheirSeason) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(U::DateToPDF(TppPDFDateTime::FromTime(1705325405)), "20240115143005+01'00");
    EXPECT_EQ(U::DateToPDF(TppPDFDateTime::FromTime(1721046605)), "20240715143005+02'00");
    setenv("TZ", "America/St_Johns", 1); // -03:30 in winter
    tzset();
    EXPECT_EQ(U::DateToPDF(TppPDFDateTime::FromTime(1705325405)), "20240115100005-03'30");
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST(PdfUtilsTest, TextsBecomeWindows1252) {
    // ö becomes 0xF6, ß 0xDF and € 0x80, while a character with no byte in the code page becomes
    // ?.
    EXPECT_EQ(U::Utf8ToCP1252("Größe €"), "Gr\xF6\xDF"
                                          "e \x80");
    EXPECT_EQ(U::Utf8ToCP1252("\xCE\xA9"), "?") << "Greek omega is not in the code page";
    EXPECT_EQ(U::Utf8ToCP1252(std::string("a\xFF"
                                          "b",
                                          3)),
              std::string("a\xFF"
                          "b",
                          3))
        << "bytes that are not UTF-8 are kept";
    // StrToHex converts to the code page first, so the two UTF-8 bytes of ä give the single byte
    // e4, written in lower case.
    EXPECT_EQ(U::StrToHex("Az\xC3\xA4"), "417ae4");
}

// WriteReservedLength leaves nine blanks and returns their position, and PatchLength writes the
// digits there and moves back to the end. 1234 fills four places and leaves five blanks, while a
// ten-digit number does not fit and throws EWriteError.
TEST(PdfUtilsTest, StreamLengthIsPatchedIntoTheReservedBlanks) {
    TMemoryStream stream;
    U::WriteMem(stream, "<< /Length ");
    const int64_t reserved = U::WriteReservedLength(stream);
    U::WriteLine(stream, "");
    U::WriteLine(stream, "stream");
    U::PatchLength(stream, reserved, 1234);
    EXPECT_EQ(Text(stream), "<< /Length 1234     \r\nstream\r\n");
    EXPECT_EQ(stream.Position(), stream.Size()) << "writing goes on at the end";
    EXPECT_THROW(U::PatchLength(stream, reserved, 1234567890), EWriteError)
        << "a length that does not fit would overwrite the dictionary";
}

// The input is 200 copies of a 16-byte line, 3200 bytes. The first two output bytes form a zlib
// header whose 16-bit value is a multiple of 31. clNone stores the data without packing and so
// grows it, while every other level must shrink it below a quarter, 800 bytes.
TEST(PdfUtilsTest, CompressionAtEveryLevelGivesZlibStreams) {
    for (const auto level : {TCompressionLevel::clNone, TCompressionLevel::clFastest,
                             TCompressionLevel::clDefault, TCompressionLevel::clMax}) {
        TMemoryStream stream;
        std::string data;
        for (int i = 0; i < 200; ++i)
            data += "0.0 0.0 0.0 rg\r\n";
        U::WriteMem(stream, data);
        U::CompressStream(stream, level);
        const auto& bytes = stream.Bytes();
        ASSERT_GE(bytes.size(), 6u);
        EXPECT_EQ(bytes[0], 0x78) << "zlib header, window bits 15";
        EXPECT_EQ((bytes[0] * 256 + bytes[1]) % 31, 0);
        if (level == TCompressionLevel::clNone)
            EXPECT_GT(bytes.size(), data.size()) << "stored blocks";
        else
            EXPECT_LT(bytes.size(), data.size() / 4);
    }
}

// Bytes stay in the buffer until Flush or a large write. A patch to a position still buffered
// changes the buffer, and a patch to a position already handed on changes the target. The header
// line is 11 + 9 + 2 = 22 bytes after the target's own 4.
TEST(PdfBufferedStreamTest, PatchesInAndBehindTheBufferReachTheTarget) {
    TMemoryStream target;
    U::WriteMem(target, "head");
    {
        TppPDFBufferedStream stream(target);
        U::WriteMem(stream, "<< /Length ");
        const int64_t reserved = U::WriteReservedLength(stream);
        U::WriteLine(stream, "");
        EXPECT_EQ(target.Size(), 4) << "nothing is handed on yet";
        U::PatchLength(stream, reserved, 42); // inside the buffer
        stream.Flush();
        U::WriteMem(stream, std::string(300000, 'x')); // a whole block goes out at once
        EXPECT_EQ(target.Size(), 4 + 22 + 300000);
        U::PatchLength(stream, reserved, 99); // behind the buffer, in the target
        U::WriteMem(stream, "tail");
        EXPECT_EQ(stream.Position(), 4 + 22 + 300000 + 4);
    }
    const std::string all = Text(target);
    // 99 takes two of the nine reserved places, leaving seven blanks.
    EXPECT_EQ(all.substr(0, 26), "head<< /Length 99       \r\n");
    EXPECT_EQ(all.substr(all.size() - 5), "xtail");
}

// An empty object ("n 0 obj", "endobj"), written at registration.
class TRecordingObject final : public TppPDFObject {
public:
    // The base Write runs first with the number, then the start and end are written at once.
    void Write(TStream& stream, int32_t number) override {
        TppPDFObject::Write(stream, number);
        WriteObjectStart(stream);
        WriteObjectEnd(stream);
    }
};

// An object that writes nothing until told to.
class TLateObject final : public TppPDFObject {};

// Add numbers objects from 1 and records the offset at which each object starts: the first at 15,
// after the filler, and the second at 15 + 17 + 1234567 = 1234599.
TEST(PdfXrefTest, EntriesAreTwentyBytesWithTheRecordedOffsets) {
    TMemoryStream stream;
    TppPDFXref xref;
    xref.SetOutputStream(&stream);
    U::WriteMem(stream, std::string(15, 'x'));
    auto& first = xref.Add(std::make_unique<TRecordingObject>());
    U::WriteMem(stream, std::string(1234567, 'y'));
    auto& second = xref.Add(std::make_unique<TRecordingObject>());
    EXPECT_EQ(first.ReferenceNumber(), 1);
    EXPECT_EQ(second.ReferenceNumber(), 2);
    EXPECT_EQ(second.Reference(), "2 0 R");
    // 15 + "1 0 obj\r\nendobj\r\n" + 1234567
    EXPECT_EQ(Text(stream).substr(15, 17), "1 0 obj\r\nendobj\r\n");
    TMemoryStream table;
    xref.WriteXref(table);
    // Count 3 covers the free entry 0 plus the two objects.
    EXPECT_EQ(Text(table), "xref\r\n0 3\r\n0000000000 65535 f\r\n0000000015 00000 n\r\n"
                           "0001234599 00000 n\r\n");
    // A released object keeps its entry.
    xref.ReleaseObject(1);
    // Index 0 holds object number 1. After release its object can no longer be fetched, though its
    // offset stays in the table.
    EXPECT_THROW(xref.GetPDFObjectForIndex(0), EReportError);
    TMemoryStream again;
    xref.WriteXref(again);
    EXPECT_EQ(Text(again), Text(table));

    // Pages are found by their number whatever the order they were written in; the first
    // page written with a number wins.
    xref.SetPageRef(5, 50);
    xref.SetPageRef(2, 20);
    xref.SetPageRef(9, 90);
    // A second reference for page 2 (21) is ignored, and page 3, never set, gives 0.
    xref.SetPageRef(2, 21);
    EXPECT_EQ(xref.PageRefForPageNo(2), 20);
    EXPECT_EQ(xref.PageRefForPageNo(9), 90);
    EXPECT_EQ(xref.PageRefForPageNo(3), 0);
    // Clear drops the objects, the page references and the output stream, so a later Add throws.
    xref.Clear();
    EXPECT_EQ(xref.PDFObjectCount(), 0);
    EXPECT_EQ(xref.PageRefForPageNo(5), 0);
    EXPECT_THROW(xref.Add(std::make_unique<TRecordingObject>()), EWriteError)
        << "a cleared registry has no stream to write on";
}

TEST(PdfXrefTest, AnObjectNotCompletelyWrittenHasNoEntry) {
    // A reference to an object the file does not hold would dangle: the table is refused
    // until every registered object is written, and an object is written once.
    TMemoryStream stream;
    TppPDFXref xref;
    xref.SetOutputStream(&stream);
    xref.Add(std::make_unique<TRecordingObject>());
    auto& late = xref.Add(std::make_unique<TLateObject>());
    // Offset stays -1 until WriteObjectStart records it.
    EXPECT_EQ(late.Offset(), -1);
    TMemoryStream table;
    EXPECT_THROW(xref.WriteXref(table), EReportError) << "registered, never started";
    EXPECT_THROW(late.WriteObjectEnd(stream), EReportError) << "ended without a start";
    late.WriteObjectStart(stream);
    // 17 is the length of "1 0 obj\r\nendobj\r\n", written by the first object.
    EXPECT_EQ(late.Offset(), 17) << "behind the first object's 17 bytes";
    // Releasing an object that is started but not ended leaves it in place.
    xref.ReleaseObject(2);
    EXPECT_NO_THROW(xref.GetPDFObjectForIndex(1)) << "an unfinished object is not released";
    EXPECT_THROW(xref.WriteXref(table), EReportError) << "started, never ended";
    late.WriteObjectEnd(stream);
    EXPECT_THROW(late.WriteObjectStart(stream), EReportError) << "written twice";
    TMemoryStream complete;
    xref.WriteXref(complete);
    // The last entry holds the late object's offset, 17.
    EXPECT_EQ(Text(complete).substr(Text(complete).size() - 20), "0000000017 00000 n\r\n");
}

// Texts within U+00FF are written one byte per character in lowercase hex. Any character above
// U+00FF switches the whole text to UTF-16 with FEFF in uppercase hex. The euro sign counts as
// above U+00FF even though the code page has a byte for it, and an empty text gives an empty
// string.
TEST(PdfInfoTest, TextsAboveLatin1AreUtf16WithByteOrderMark) {
    TppPDFInfo info;
    EXPECT_EQ(info.HexText("Ab"), "4162");
    EXPECT_EQ(info.HexText("\xC3\xA9"), "e9") << "é stays a single byte";
    EXPECT_EQ(info.HexText("\xCE\xA9x"), "FEFF03A90078");
    EXPECT_EQ(info.HexText("\xE2\x82\xAC"), "FEFF20AC") << "the euro sign lies above U+00FF";
    EXPECT_EQ(info.HexText(""), "");
}

} // namespace
} // namespace korvex
