// Every two-dimensional symbology, configured as a report would configure it, drawn at 300 and
// 600 pixels per inch and read back by independent decoders: ZXing for all of them, zbar as a
// second reader of QR codes and libdmtx of Data Matrix symbols.
#include "barcode/2d/decode_support.h"
#include "barcode/draw_2d_barcode.h"
#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace korvex {
namespace {

using test2d::Decoded;
using test2d::RenderToPng;
using test2d::ZXing;

struct TSymbolCase {
    const char* Name;
    Tpp2DBarCodeType Type;
    std::string Data;     // UTF-8, as stored in the command
    std::string Expected; // the decoded bytes (the system's ANSI code page)
    // The symbology's settings beyond the module sizes every case uses.
    std::function<void(TppDraw2DBarCode&)> Configure = {};
    TppBarCodeOrientation Orientation = TppBarCodeOrientation::orLeftToRight;
    int32_t Width = 0; // microns the automatic size must give; 0 = not checked
};
void PrintTo(const TSymbolCase& c, std::ostream* os) {
    *os << c.Name;
}

class SymbolDecodeTest : public testing::TestWithParam<TSymbolCase> {};

TEST_P(SymbolDecodeTest, ReadersDecodeTheRenderedSymbol) {
    const TSymbolCase& c = GetParam();
    TppDraw2DBarCode command;
    command.FBarCodeType = c.Type;
    command.FData = c.Data;
    command.FOrientation = c.Orientation;
    command.FQRCodeSettings.FmmModuleSize = 600;
    command.FDataMatrixSettings.FmmModuleSize = 600;
    command.FAztecCodeSettings.FmmModuleSize = 600;
    command.FPDF417Settings.FmmBarWidth = 340;
    command.FPDF417Settings.FmmBarHeight = 1020;
    if (c.Configure)
        c.Configure(command);
    command.FAutoSize = true;
    command.CalcBarCodeSize();
    ASSERT_GT(command.Width(), 0);
    if (c.Width > 0) {
        EXPECT_EQ(command.Width(), c.Width);
    }
    if (c.Orientation == TppBarCodeOrientation::orTopToBottom ||
        c.Orientation == TppBarCodeOrientation::orBottomToTop) {
        // A quarter turn keeps the box: a square box holds the turned symbol.
        const int32_t side = std::max(command.Width(), command.Height());
        command.SetBounds(0, 0, side, side);
    }
    for (int32_t ppi : {300, 600}) {
        SCOPED_TRACE(std::to_string(ppi) + " ppi");
        const std::string png =
            RenderToPng(command, ppi, std::string(c.Name) + std::to_string(ppi));
        switch (c.Type) {
        case Tpp2DBarCodeType::bcQRCode: {
            EXPECT_EQ(ZXing(png), c.Expected);
            std::string zbar = Decoded({"zbarimg", "-q", "--raw", "-Sbinary", png});
            while (!zbar.empty() && (zbar.back() == '\n' || zbar.back() == '\r'))
                zbar.pop_back();
            EXPECT_EQ(zbar, c.Expected) << "zbarimg";
            break;
        }
        case Tpp2DBarCodeType::bcDataMatrix:
            EXPECT_EQ(ZXing(png), c.Expected);
            EXPECT_EQ(Decoded({"dmtxread", "-N1", "-q10", png}), c.Expected) << "dmtxread";
            break;
        case Tpp2DBarCodeType::bcMaxicode:
            // The reader looks for MaxiCode only when asked to.
            EXPECT_EQ(ZXing(png, "MaxiCode"), c.Expected);
            break;
        default:
            EXPECT_EQ(ZXing(png), c.Expected);
            break;
        }
        if (!HasFailure()) // a failing picture stays for a look
            std::filesystem::remove(png);
    }
}

std::string Digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(char('0' + (i * 7 + 3) % 10));
    return s;
}

std::string Letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(char('A' + (i * 7) % 26));
    return s;
}

// Every byte of the ANSI code page that has a character.
std::string AllBytes() {
    std::string s;
    for (int c = 1; c < 256; ++c)
        if (c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D)
            s.push_back(char(c));
    return s;
}

// Text, digits, punctuation and the upper half of Latin-1 as code page 1252 bytes.
std::string MixedLatin1() {
    std::string s = "Zeugnis 2026/27 - Klasse 7b: Mathematik (sehr gut), Deutsch [gut]; ";
    s += "Summe 12345678901234567890 ~ ";
    for (int c = 0xA0; c <= 0xFF; c += 3)
        s.push_back(char(c));
    return s;
}

const std::string kLong = "Korvex renders two-dimensional symbols for reports, 2026-12-13!";
const std::string kQRv10(200, 'x'); // byte mode, level M: version 10
const std::string kMixedText =
    "Invoice #4711, due 2026-12-13: 1.234,50 EUR (net) / a@b.example ~ {ok}\r\nThanks!";
const std::string kParcel = "Sendung 4711 an Klasse 7b";

std::function<void(TppDraw2DBarCode&)> QR(TppQREncodeType mode, TppErrorCorrection level) {
    return [=](TppDraw2DBarCode& c) {
        c.FQRCodeSettings.FEncodeType = mode;
        c.FQRCodeSettings.FErrorCorrection = level;
    };
}
std::function<void(TppDraw2DBarCode&)>
DataMatrix(TppDMEncodeType mode, TppDataMatrixDimensions size = TppDataMatrixDimensions::dmdAuto) {
    return [=](TppDraw2DBarCode& c) {
        c.FDataMatrixSettings.FEncodeType = mode;
        c.FDataMatrixSettings.FDimensions = size;
    };
}
std::function<void(TppDraw2DBarCode&)> Aztec(bool compact, int32_t layers,
                                             int32_t errorCorrection = 0) {
    return [=](TppDraw2DBarCode& c) {
        c.FAztecCodeSettings.FCompact = compact;
        c.FAztecCodeSettings.FLayers = layers;
        c.FAztecCodeSettings.FErrorCorrection = errorCorrection;
    };
}
std::function<void(TppDraw2DBarCode&)> Pdf417(TStPDF417ECCLevels level, int32_t columns = 0,
                                              bool truncated = false) {
    return [=](TppDraw2DBarCode& c) {
        c.FPDF417Settings.FECCLevel = level;
        c.FPDF417Settings.FNumColumns = columns;
        c.FPDF417Settings.FTruncated = truncated;
    };
}
// A structured carrier message: postal code, country and service class 1.
std::function<void(TppDraw2DBarCode&)> Carrier(TStMaxiCodeMode mode, std::string postal,
                                               int32_t country) {
    return [=](TppDraw2DBarCode& c) {
        c.FMaxiCodeSettings.FMode = mode;
        c.FMaxiCodeSettings.FCarrierPostalCode = postal;
        c.FMaxiCodeSettings.FCarrierCountryCode = country;
        c.FMaxiCodeSettings.FCarrierServiceClass = 1;
    };
}

using enum Tpp2DBarCodeType;
using enum TppBarCodeOrientation;
using QRMode = TppQREncodeType;
using QRLevel = TppErrorCorrection;
using DMMode = TppDMEncodeType;
using Level = TStPDF417ECCLevels;

const TSymbolCase kSymbols[] = {
    // QR Code
    {"QRByte", bcQRCode, "Hello, World 123", "Hello, World 123"},
    {"QRByteLow", bcQRCode, kLong, kLong, QR(QRMode::etqrByte, QRLevel::ecLow)},
    {"QRHigh", bcQRCode, kLong, kLong, QR(QRMode::etqrByte, QRLevel::ecHigh)},
    {"QRVersion10", bcQRCode, kQRv10, kQRv10},
    {"QRNumeric", bcQRCode, Digits(61), Digits(61), QR(QRMode::etqrNumeric, QRLevel::ecStandard)},
    // Lower-case letters are outside the alphanumeric set and become '0'.
    {"QRAlphanumericLower", bcQRCode, "AB-cd 42", "AB-00 42",
     QR(QRMode::etqrAlphaNumeric, QRLevel::ecMedium)},
    {"QRAnsi", bcQRCode, "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", "Gr\xFC\xDF \x80"},
    {"QR180", bcQRCode, "rotated", "rotated", {}, orRightToLeft},
    {"QR90", bcQRCode, "rotated", "rotated", {}, orTopToBottom},
    {"QR270", bcQRCode, "rotated", "rotated", {}, orBottomToTop},
    // Data Matrix
    {"DMBinary", bcDataMatrix, kLong, kLong},
    {"DMAscii", bcDataMatrix, "Invoice 0012345678", "Invoice 0012345678",
     DataMatrix(DMMode::etdmASCII)},
    {"DMC40", bcDataMatrix, "ABC123 XYZ9", "ABC123 XYZ9", DataMatrix(DMMode::etdmC40)},
    {"DMText", bcDataMatrix, "hello world", "hello world", DataMatrix(DMMode::etdmText)},
    {"DMX12", bcDataMatrix, "AB*CD>12 3", "AB*CD>12 3", DataMatrix(DMMode::etdmX12)},
    {"DMEdifact", bcDataMatrix, "EDI:12/AB", "EDI:12/AB", DataMatrix(DMMode::etdmEDIFACT)},
    {"DMAuto", bcDataMatrix, Digits(40), Digits(40), DataMatrix(DMMode::etdmAuto)},
    {"DMRectangle", bcDataMatrix, "rect", "rect",
     DataMatrix(DMMode::etdmASCII, TppDataMatrixDimensions::dmd32x8)},
    {"DMLarge", bcDataMatrix, Digits(900), Digits(900), DataMatrix(DMMode::etdmASCII)},
    {"DM180", bcDataMatrix, "turned", "turned", {}, orRightToLeft},
    // Aztec Code; without a quiet zone the width is the modules alone.
    {"AztecUpper", bcAztecCode, "HELLO WORLD", "HELLO WORLD", {}, orLeftToRight, 15 * 600},
    {"AztecMixedSets", bcAztecCode, kMixedText, kMixedText},
    {"AztecAnsiAndControl", bcAztecCode, "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\x01\x1B|x",
     "Gr\xFC\xDF \x80\x01\x1B|x"},
    {"AztecEveryByte", bcAztecCode, Cp1252ToUtf8(AllBytes()), AllBytes()},
    // Long binary shifts need the 11-bit length; 12-bit words from 23 layers on.
    {"AztecLongBinary", bcAztecCode, Cp1252ToUtf8(std::string(600, '\xE9')),
     std::string(600, '\xE9')},
    {"AztecTwelveBitWords", bcAztecCode, Letters(2400), Letters(2400)},
    {"AztecCompactTwoLayers", bcAztecCode, "AB", "AB", Aztec(true, 2), orLeftToRight, 19 * 600},
    {"AztecFullOneLayer", bcAztecCode, "AB", "AB", Aztec(false, 1), orLeftToRight, 19 * 600},
    {"AztecFullSixLayers", bcAztecCode, "AB", "AB", Aztec(false, 6), orLeftToRight, 41 * 600},
    // A compact request beyond four layers is a full-range symbol of that many layers.
    {"AztecCompactSixBecomesFull", bcAztecCode, "AB", "AB", Aztec(true, 6), orLeftToRight,
     41 * 600},
    {"AztecHighCorrection", bcAztecCode, kMixedText, kMixedText, Aztec(false, 0, 90)},
    {"AztecTurned90", bcAztecCode, kMixedText, kMixedText, {}, orTopToBottom},
    {"AztecTurned180", bcAztecCode, kMixedText, kMixedText, {}, orRightToLeft},
    {"AztecTurned270", bcAztecCode, kMixedText, kMixedText, {}, orBottomToTop},
    // PDF417
    {"Pdf417Text", bcPDF417, "Korvex PDF417 test, 2026-12-13!", "Korvex PDF417 test, 2026-12-13!"},
    {"Pdf417Mixed", bcPDF417, Cp1252ToUtf8(MixedLatin1()), MixedLatin1()},
    {"Pdf417Level0", bcPDF417, "LEVEL ZERO", "LEVEL ZERO", Pdf417(Level::ecLevel0)},
    {"Pdf417Level8", bcPDF417, "level eight", "level eight", Pdf417(Level::ecLevel8, 20)},
    {"Pdf417Truncated", bcPDF417, "compact symbol 42", "compact symbol 42",
     Pdf417(Level::ecAuto, 0, true)},
    {"Pdf417Wide30", bcPDF417, std::string(500, 'W'), std::string(500, 'W'),
     Pdf417(Level::ecAuto, 30)},
    {"Pdf417Turned180", bcPDF417, "turned over", "turned over", {}, orRightToLeft},
    {"Pdf417Turned90", bcPDF417, "turned right", "turned right", {}, orTopToBottom},
    {"Pdf417Turned270", bcPDF417, "turned left", "turned left", {}, orBottomToTop},
    // MaxiCode: 30 columns of 1059 microns and two quiet zones of 2118. A structured carrier
    // message reads as postal code, country and service class separated by group separators,
    // then the data.
    {"MaxiMode4", bcMaxicode, kParcel, kParcel, Carrier(TStMaxiCodeMode::cmMode4, "", 276),
     orLeftToRight, 30 * 1059 + 2 * 2118},
    {"MaxiMode2", bcMaxicode, kParcel,
     "104590000\x1d"
     "276\x1d"
     "001\x1d" +
         kParcel,
     Carrier(TStMaxiCodeMode::cmMode2, "104590000", 276), orLeftToRight, 30 * 1059 + 2 * 2118},
    {"MaxiMode3", bcMaxicode, kParcel,
     "W1A1AA\x1d"
     "826\x1d"
     "001\x1d" +
         kParcel,
     Carrier(TStMaxiCodeMode::cmMode3, "W1A1AA", 826), orLeftToRight, 30 * 1059 + 2 * 2118},
};

INSTANTIATE_TEST_SUITE_P(Symbols, SymbolDecodeTest, testing::ValuesIn(kSymbols),
                         [](const testing::TestParamInfo<TSymbolCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
} // namespace korvex
