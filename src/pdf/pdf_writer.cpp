/*
 * Provides the low-level PDF writing. Text and numbers are formatted into PDF syntax, streams are
 * zlib-compressed, and output goes through a buffered seekable stream. TppPDFXref::AddObject
 * numbers each object, hands it the current security and has it write itself at once. Each object
 * guards its start/end order and records its offset for WriteXref, and written objects may be
 * released to keep only their offsets. TppPDFPageQueue runs page work on worker threads or on the
 * caller, and runs each task's finish step on the caller in submission order.
 */
#include "pdf/pdf_writer.h"

#include "pdf/pdf_encrypt.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace korvex {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page has no character.
constexpr char16_t kCP1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 to 0xFF equal their code points; the rest are searched in the
// table of bytes 0x80 to 0x9F, whose zero entries never match; anything else becomes '?'.
char CodePointToCP1252(uint32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return char(codePoint);
    for (int i = 0; i < 32; ++i)
        if (kCP1252High[i] != 0 && kCP1252High[i] == codePoint)
            return char(0x80 + i);
    return '?';
}

// Decodes one UTF-8 sequence at text[pos]; returns its length, or 0 when it is not valid.
size_t DecodeUtf8(std::string_view text, size_t pos, uint32_t& codePoint) {
    const auto b0 = uint8_t(text[pos]);
    size_t length = 0;
    uint32_t minimum = 0;
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        codePoint = b0 & 0x1F;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        codePoint = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        codePoint = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (pos + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto b = uint8_t(text[pos + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (b & 0x3F);
    }
    // Overlong forms, values beyond 0x10FFFF and surrogates are rejected. Example: C3 A9 gives
    // (0x03 << 6) | 0x29 = 0xE9, above the minimum 0x80, so 2 is returned.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// Only the last two decimal digits are written: 123 gives "23".
void AppendTwoDigits(std::string& out, int32_t value) {
    out += char('0' + (value / 10) % 10);
    out += char('0' + value % 10);
}

} // namespace

TppPDFDateTime TppPDFDateTime::FromTime(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    TppPDFDateTime result;
    result.Year = local.tm_year + 1900;
    result.Month = local.tm_mon + 1;
    result.Day = local.tm_mday;
    result.Hour = local.tm_hour;
    result.Minute = local.tm_min;
    result.Second = local.tm_sec;
    // tm_gmtoff is in seconds east of UTC, kept here as minutes.
    result.UtcOffsetMinutes = int32_t(local.tm_gmtoff / 60);
    return result;
}

void TppPDFUtils::WriteLine(TStream& stream, std::string_view line) {
    // A per-thread buffer lets the line and its CRLF go out in one Write without a new allocation
    // per call, and concurrent callers never share it.
    thread_local std::string buffer;
    buffer.assign(line);
    buffer += "\r\n";
    stream.Write(buffer.data(), buffer.size());
}

void TppPDFUtils::WriteMem(TStream& stream, std::string_view text) {
    if (!text.empty())
        stream.Write(text.data(), text.size());
}

void TppPDFUtils::WriteCP1252Line(TStream& stream, std::string_view utf8) {
    WriteLine(stream, Utf8ToCP1252(utf8));
}

void TppPDFUtils::WriteCP1252Mem(TStream& stream, std::string_view utf8) {
    WriteMem(stream, Utf8ToCP1252(utf8));
}

std::string TppPDFUtils::Utf8ToCP1252(std::string_view utf8) {
    // Pure ASCII is returned unchanged. Otherwise each valid UTF-8 sequence becomes one CP1252
    // byte and each invalid byte is copied as is. Example: "Café" becomes 'C', 'a', 'f', 0xE9.
    if (std::all_of(utf8.begin(), utf8.end(),
                    [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        uint32_t codePoint = 0;
        const size_t length = DecodeUtf8(utf8, pos, codePoint);
        if (length == 0) {
            out += utf8[pos];
            ++pos;
            continue;
        }
        out += CodePointToCP1252(codePoint);
        pos += length;
    }
    return out;
}

void TppPDFUtils::AppendReal(std::string& out, double value, int32_t maxDecimals) {
    // NaN and infinities are written as "0.0"; maxDecimals is clamped to 1 to 9.
    if (!std::isfinite(value)) {
        out += "0.0";
        return;
    }
    maxDecimals = std::clamp(maxDecimals, 1, 9);
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    // Page coordinates take the quick way: the value scaled to whole units of the last decimal
    // and rounded. Near a tie the product's rounding error could decide, so such values, and
    // values too large for exact integers, are formatted from their exact binary value.
    const double scaled = std::abs(value) * kPowers[maxDecimals];
    if (scaled < 1e12) {
        auto units = static_cast<uint64_t>(scaled); // exact: below 2^53
        const double fraction = scaled - double(units);
        // The fast path truncates, then rounds up when the fraction is above one half. Example:
        // 1.25 with six decimals gives units 1250000, whole 1 and a fraction of 250000.
        if (std::abs(fraction - 0.5) > 0.01) {
            if (fraction > 0.5)
                ++units;
            static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324"
                                             "25262728293031323334353637383940414243444546474849"
                                             "50515253545556575859606162636465666768697071727374"
                                             "75767778798081828384858687888990919293949596979899";
            // A value that rounds to zero loses its sign: -0.0000001 with six decimals gives
            // "0.0".
            const bool negative = value < 0 && units != 0;
            // The decimals, all of them, then the trailing zeros dropped but one decimal kept;
            // the content numbers (six decimals) and the document numbers (five) divide by a
            // constant.
            uint64_t whole;
            auto fraction32 = uint32_t(0);
            if (maxDecimals == 6) {
                whole = units / 1000000;
                fraction32 = uint32_t(units % 1000000);
            } else if (maxDecimals == 5) {
                whole = units / 100000;
                fraction32 = uint32_t(units % 100000);
            } else {
                const auto scale = uint64_t(kPowers[maxDecimals]);
                whole = units / scale;
                fraction32 = uint32_t(units % scale);
            }
            char buffer[40];
            // Integer digits are written leftwards from point and decimals rightwards. Since
            // scaled is below 1e12, the integer part with its sign fits in the 24 bytes before
            // point.
            char* const point = buffer + 24;
            char* end = point + 1 + maxDecimals;
            if (maxDecimals == 6) {
                // Three pairs of digits; the zeros at the end are dropped pair by pair.
                const uint32_t high = fraction32 / 10000, middle = fraction32 / 100 % 100,
                               low = fraction32 % 100;
                std::memcpy(point + 1, kPairs + 2 * high, 2);
                std::memcpy(point + 3, kPairs + 2 * middle, 2);
                std::memcpy(point + 5, kPairs + 2 * low, 2);
                // Example: 250000 gives pairs 25, 00, 00; the last nonzero pair is 25, so ".25"
                // remains. All zeros end at ".00" and the check below trims it to ".0".
                const uint32_t last = low != 0 ? low : middle != 0 ? middle : high;
                end = point + (low != 0 ? 7 : middle != 0 ? 5 : 3);
                if (last % 10 == 0) // also when all are zero: one decimal stays
                    --end;
            } else {
                // Pairs are filled from the right, with a single digit first when the count is
                // odd. Example: three decimals with 50 give ".050", trimmed to ".05".
                char* q = end;
                int32_t left = maxDecimals;
                for (; left >= 2; left -= 2) {
                    q -= 2;
                    std::memcpy(q, kPairs + 2 * (fraction32 % 100), 2);
                    fraction32 /= 100;
                }
                if (left == 1)
                    *--q = char('0' + fraction32);
                while (end > point + 2 && end[-1] == '0')
                    --end;
            }
            *point = '.';
            char* p = point;
            // The integer part is written two digits at a time, leftwards from the point.
            while (whole >= 100) {
                p -= 2;
                std::memcpy(p, kPairs + 2 * (whole % 100), 2);
                whole /= 100;
            }
            if (whole >= 10) {
                p -= 2;
                std::memcpy(p, kPairs + 2 * whole, 2);
            } else {
                *--p = char('0' + whole);
            }
            if (negative)
                *--p = '-';
            out.append(p, size_t(end - p));
            return;
        }
    }
    char buffer[400];
    // to_chars rounds correctly from the exact binary value, which the fast path cannot guarantee
    // near a tie.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, maxDecimals);
    if (result.ec != std::errc()) {
        out += "0.0";
        return;
    }
    char* end = result.ptr;
    // Drop trailing zeros but keep one decimal.
    const char* point = std::find(buffer, end, '.');
    while (end > point + 2 && end[-1] == '0')
        --end;
    std::string_view text(buffer, size_t(end - buffer));
    // A text that is only a sign, zeros and a point, such as "-0.0", loses its '-'.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string_view::npos)
        text.remove_prefix(1);
    out += text;
}

std::string TppPDFUtils::FormatReal(double value, int32_t maxDecimals) {
    std::string out;
    AppendReal(out, value, maxDecimals);
    return out;
}

std::string TppPDFUtils::IntToStr(int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string TppPDFUtils::ConvertRGB(TColor color) {
    std::string out;
    AppendRGB(out, color);
    return out;
}

void TppPDFUtils::AppendRGB(std::string& out, TColor color) {
    // Each of the 256 byte values has one text; they are formatted once.
    static const std::array<std::string, 256> kComponents = [] {
        std::array<std::string, 256> texts;
        for (size_t byte = 0; byte < texts.size(); ++byte) {
            // No component lies exactly between two thousandths, so plain rounding is exact.
            texts[byte] = FormatReal(std::nearbyint(double(byte) * 1000.0 / 255.0) / 1000.0);
        }
        return texts;
    }();
    const TColor rgb = ColorToRGB(color);
    // Components are taken from bits 0 to 7, then 8 to 15, then 16 to 23 of ColorToRGB's result.
    out += kComponents[size_t(rgb & 0xFF)];
    out += ' ';
    out += kComponents[size_t((rgb >> 8) & 0xFF)];
    out += ' ';
    out += kComponents[size_t((rgb >> 16) & 0xFF)];
}

std::string TppPDFUtils::DateToPDF(const TppPDFDateTime& d) {
    // The year is padded to four digits, and the offset is written as sign, hours, apostrophe,
    // minutes. Example: -90 minutes gives "-01'30"; 0 gives "+00'00".
    std::string out = IntToStr(d.Year);
    while (out.size() < 4)
        out.insert(0, "0");
    AppendTwoDigits(out, d.Month);
    AppendTwoDigits(out, d.Day);
    AppendTwoDigits(out, d.Hour);
    AppendTwoDigits(out, d.Minute);
    AppendTwoDigits(out, d.Second);
    int32_t offset = d.UtcOffsetMinutes;
    out += offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    AppendTwoDigits(out, offset / 60);
    out += '\'';
    AppendTwoDigits(out, offset % 60);
    return out;
}

std::string TppPDFUtils::BytesToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        out += kDigits[uint8_t(c) >> 4];
        out += kDigits[uint8_t(c) & 0xF];
    }
    return out;
}

std::string TppPDFUtils::TextStringBytes(std::string_view utf8) {
    // ASCII is returned as is; otherwise a FE FF marker precedes each UTF-16 unit written high
    // byte first.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return uint8_t(c) < 0x80; }))
        return std::string(utf8);
    std::string bytes = "\xFE\xFF";
    for (const char16_t c : Utf8ToUtf16(utf8)) {
        bytes += char(c >> 8);
        bytes += char(c & 0xFF);
    }
    return bytes;
}

std::string TppPDFUtils::StrToHex(std::string_view utf8) {
    return BytesToHex(Utf8ToCP1252(utf8));
}

int32_t TppPDFUtils::MicronsToPixels(double microns, int32_t ppi) {
    return RoundToInt32(microns * kPdfInchesPerMicron * ppi);
}

// clDefault, and any value not listed, yields Z_DEFAULT_COMPRESSION.
int32_t TppPDFUtils::ZlibLevel(TCompressionLevel level) {
    switch (level) {
    case TCompressionLevel::clNone:
        return 0;
    case TCompressionLevel::clFastest:
        return 1;
    case TCompressionLevel::clMax:
        return 9;
    case TCompressionLevel::clDefault:
        break;
    }
    return Z_DEFAULT_COMPRESSION;
}

namespace {

// libdeflate writes the same zlib format (window 32 KiB) as zlib; at every level the PDF settings
// use it is both quicker and at least as small on page content. A compressor holds about a
// megabyte of state, so each thread keeps one per level and one output buffer, instead of
// allocating and clearing them for every stream.
struct TDeflateState {
    // One compressor per level 0 to 9, allocated on first use and freed when the thread's state
    // ends.
    std::array<libdeflate_compressor*, 10> Compressors{};
    std::unique_ptr<uint8_t[]> Output;
    size_t OutputSize = 0;
    ~TDeflateState() {
        for (libdeflate_compressor* compressor : Compressors)
            if (compressor)
                libdeflate_free_compressor(compressor);
    }
    libdeflate_compressor* Compressor(int32_t level) {
        libdeflate_compressor*& compressor = Compressors[size_t(std::clamp(level, 0, 9))];
        if (!compressor)
            compressor = libdeflate_alloc_compressor(level);
        if (!compressor)
            throw EWriteError("Stream-Schreibfehler");
        return compressor;
    }
    // The buffer only grows; its old contents are not kept when it does.
    uint8_t* OutputFor(size_t size) {
        if (size > OutputSize) {
            Output.reset(new uint8_t[size]); // no need to clear: only what is written is read
            OutputSize = size;
        }
        return Output.get();
    }
};

} // namespace

void TppPDFUtils::CompressStream(TMemoryStream& stream, TCompressionLevel level) {
    thread_local TDeflateState state;
    const std::vector<uint8_t>& source = stream.Bytes();
    const int32_t zlibLevel = ZlibLevel(level);
    libdeflate_compressor* compressor =
        state.Compressor(zlibLevel == Z_DEFAULT_COMPRESSION ? 6 : zlibLevel);
    const size_t bound = libdeflate_zlib_compress_bound(compressor, source.size());
    uint8_t* output = state.OutputFor(bound);
    const size_t produced =
        libdeflate_zlib_compress(compressor, source.data(), source.size(), output, bound);
    // libdeflate returns 0 when the output does not fit in the given space.
    if (produced == 0)
        throw EWriteError("Stream-Schreibfehler");
    // source refers to the stream's own bytes and is not used after Clear; the compressed data
    // lives in the per-thread buffer.
    stream.Clear();
    stream.Write(output, produced);
}

// Reserves nine blanks for a length not yet known and returns their offset for PatchLength.
int64_t TppPDFUtils::WriteReservedLength(TStream& stream) {
    const int64_t position = stream.Position();
    WriteMem(stream, "         ");
    return position;
}

// Writes at most nine digits over the blanks; unused blanks remain as separators. The stream
// position is restored afterwards.
void TppPDFUtils::PatchLength(TStream& stream, int64_t reservedPosition, int64_t length) {
    const std::string digits = IntToStr(length);
    if (digits.size() > 9)
        throw EWriteError("Stream-Schreibfehler");
    const int64_t position = stream.Position();
    stream.SetPosition(reservedPosition);
    WriteMem(stream, digits);
    stream.SetPosition(position);
}

// FStart is the target offset of FBuffer's first byte and FCursor the logical position, so writes
// at or inside the buffered range are edited in memory.
TppPDFBufferedStream::TppPDFBufferedStream(TStream& target)
    : FTarget(target), FStart(target.Position()), FCursor(FStart) {
    FBuffer.reserve(kBlockSize);
}

TppPDFBufferedStream::~TppPDFBufferedStream() {
    try {
        Flush();
    } catch (...) {
        // The job fails elsewhere; a destructor cannot report it.
    }
}

void TppPDFBufferedStream::Flush() {
    if (FBuffer.empty())
        return;
    FTarget.SetPosition(FStart);
    FTarget.Write(FBuffer.data(), FBuffer.size());
    FStart += int64_t(FBuffer.size());
    FBuffer.clear();
}

// Reads go straight to the target after a flush; FStart moves to the cursor, so the next Write
// starts a new buffer there.
size_t TppPDFBufferedStream::Read(void* buffer, size_t count) {
    Flush();
    FTarget.SetPosition(FCursor);
    const size_t read = FTarget.Read(buffer, count);
    FCursor += int64_t(read);
    FStart = FCursor;
    return read;
}

void TppPDFBufferedStream::Write(const void* buffer, size_t count) {
    if (count == 0)
        return;
    const auto end = FStart + int64_t(FBuffer.size());
    // A cursor before the buffer or past its end cannot extend it, so the buffer is flushed and
    // restarted at the cursor.
    if (FCursor < FStart || FCursor > end) {
        Flush();
        FStart = FCursor;
    }
    const auto offset = size_t(FCursor - FStart);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // Bytes over existing buffered data overwrite it and the rest is appended. Example: buffer 100
    // to 199, cursor 150, 80 bytes give 50 overwritten and 30 appended, cursor 230.
    const size_t overlap = std::min(count, FBuffer.size() - offset);
    std::memcpy(FBuffer.data() + offset, bytes, overlap);
    FBuffer.insert(FBuffer.end(), bytes + overlap, bytes + count);
    FCursor += int64_t(count);
    // The buffer is flushed only once it reaches the block size with the cursor at its end; a seek
    // back inside the buffer never triggers this.
    if (FBuffer.size() >= kBlockSize && FCursor == FStart + int64_t(FBuffer.size()))
        Flush();
}

int64_t TppPDFBufferedStream::Size() const {
    // Unflushed bytes may extend past the target's end, so the larger of the two ends counts.
    return std::max(FTarget.Size(), FStart + int64_t(FBuffer.size()));
}

void TppPDFObject::Write(TStream& stream, int32_t number) {
    FOutputStream = &stream;
    FReferenceNumber = number;
}

std::string TppPDFObject::EncryptBytes(std::string_view bytes, int32_t objectNumber) const {
    if (!FSecurity)
        return std::string(bytes);
    // An objectNumber of 0 means the object's own number.
    return FSecurity->Encrypt(objectNumber ? objectNumber : FReferenceNumber, bytes);
}

void TppPDFObject::EncryptStream(TMemoryStream& stream, int32_t objectNumber) const {
    if (!FSecurity)
        return;
    const std::vector<uint8_t>& plain = stream.Bytes();
    const std::string encrypted = EncryptBytes(
        std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()), objectNumber);
    stream.Clear();
    stream.Write(encrypted.data(), encrypted.size());
}

std::string TppPDFObject::HexString(std::string_view bytes) const {
    return "<" + TppPDFUtils::BytesToHex(EncryptBytes(bytes)) + ">";
}

std::string TppPDFObject::Reference() const {
    return TppPDFUtils::IntToStr(FReferenceNumber) + " 0 R";
}

// The order is wsNotStarted, then wsStarted, then wsWritten; a second start, or an end without a
// start, throws. The recorded offset feeds the xref.
void TppPDFObject::WriteObjectStart(TStream& stream) {
    if (FWriteState != TWriteState::wsNotStarted)
        throw EReportError("PDF-Objekt " + TppPDFUtils::IntToStr(FReferenceNumber) +
                           " wird zweimal geschrieben");
    FWriteState = TWriteState::wsStarted;
    FByteOffset = stream.Position();
    TppPDFUtils::WriteLine(stream, TppPDFUtils::IntToStr(FReferenceNumber) + " 0 obj");
}

void TppPDFObject::WriteObjectEnd(TStream& stream) {
    if (FWriteState != TWriteState::wsStarted)
        throw EReportError("PDF-Objekt " + TppPDFUtils::IntToStr(FReferenceNumber) +
                           " wird ohne seinen Anfang abgeschlossen");
    TppPDFUtils::WriteLine(stream, "endobj");
    FWriteState = TWriteState::wsWritten;
}

int32_t TppPDFXref::AddObject(std::unique_ptr<TppPDFObject> object) {
    if (!FOutputStream)
        throw EWriteError("Stream-Schreibfehler");
    TppPDFObject* added = object.get();
    FPDFObjectList.emplace_back(std::move(object));
    added->SetSecurity(FSecurity);
    // Object numbers are 1-based positions in the list; the object is written immediately, so
    // objects must be added in writing order.
    const auto number = int32_t(FPDFObjectList.size());
    added->Write(*FOutputStream, number);
    if (added->IsXObject())
        FPDFXObjectList.push_back(added);
    if (added->IsAction())
        FPDFActionList.push_back(added);
    // Security that an object supplies applies to objects added after it, not to itself, since
    // SetSecurity ran earlier.
    if (const TppPDFSecurity* security = added->EncryptSecurity())
        FSecurity = security;
    return number;
}

void TppPDFXref::WriteXref(TStream& stream) const {
    TppPDFUtils::WriteLine(stream, "xref");
    // Every entry, including the free head, is 18 characters plus CRLF, as the xref format
    // requires. Example: offset 1234 gives "0000001234 00000 n".
    TppPDFUtils::WriteLine(stream, "0 " + TppPDFUtils::IntToStr(PDFObjectCount() + 1));
    TppPDFUtils::WriteLine(stream, "0000000000 65535 f");
    std::string entry;
    for (const TEntry& object : FPDFObjectList) {
        // Released objects were complete when they were let go.
        if (object.Object() && !object.Object()->Written())
            throw EReportError("PDF-Objekt " +
                               TppPDFUtils::IntToStr(object.Object()->ReferenceNumber()) +
                               " ist angemeldet, aber nie geschrieben worden");
        entry = TppPDFUtils::IntToStr(object.Offset());
        if (entry.size() < 10)
            entry.insert(0, 10 - entry.size(), '0');
        entry += " 00000 n";
        TppPDFUtils::WriteLine(stream, entry);
    }
}

TppPDFObject& TppPDFXref::GetPDFObjectForIndex(int32_t index) const {
    const TEntry& entry = FPDFObjectList.at(size_t(index));
    if (!entry.Object())
        throw EReportError("PDF object " + TppPDFUtils::IntToStr(index + 1) +
                           " is already written and released");
    return *entry.Object();
}

int64_t TppPDFXref::PDFObjectOffset(int32_t index) const {
    return FPDFObjectList.at(size_t(index)).Offset();
}

int64_t TppPDFXref::TEntry::Offset() const {
    if (const TppPDFObject* object = Object())
        return object->Offset();
    // After Release, FBits holds the offset shifted left by one with the low bit set.
    return int64_t(FBits >> 1);
}

void TppPDFXref::TEntry::Release() {
    if (TppPDFObject* object = Object()) {
        FBits = uintptr_t(object->Offset()) << 1 | 1;
        delete object;
    }
}

void TppPDFXref::ReleaseObject(int32_t number) {
    if (number < 1 || size_t(number) > FPDFObjectList.size())
        return;
    TEntry& entry = FPDFObjectList[size_t(number - 1)];
    const TppPDFObject* object = entry.Object();
    // Out-of-range numbers, released or unwritten objects, XObjects and actions are kept: the last
    // two are still held as raw pointers in FPDFXObjectList and FPDFActionList.
    if (!object || !object->Written() || object->IsXObject() || object->IsAction())
        return;
    entry.Release();
}

void TppPDFXref::Clear() {
    FPDFXObjectList.clear();
    FPDFActionList.clear();
    FPDFObjectList.clear();
    FPageRefs.clear();
    FPageRefsSorted = true;
    FPageCount = 0;
    FFormPDF = false;
    FSecurity = nullptr;
    FOutputStream = nullptr;
}

int32_t TppPDFXref::PageRefForPageNo(int32_t pageNo) const {
    // Sorting waits until a lookup needs it; stable_sort keeps writing order among equal page
    // numbers, so lower_bound finds the first one written.
    if (!FPageRefsSorted) {
        // The first page written with a number wins, as a lookup in writing order would.
        std::stable_sort(FPageRefs.begin(), FPageRefs.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        FPageRefsSorted = true;
    }
    const auto found =
        std::lower_bound(FPageRefs.begin(), FPageRefs.end(), pageNo,
                         [](const auto& entry, int32_t n) { return entry.first < n; });
    return found != FPageRefs.end() && found->first == pageNo ? found->second : 0;
}

void TppPDFXref::SetPageRef(int32_t pageNo, int32_t reference) {
    // A page number not greater than the last one marks the list unsorted. Example: pages 1, 3
    // then 2.
    if (!FPageRefs.empty() && FPageRefs.back().first >= pageNo)
        FPageRefsSorted = false;
    FPageRefs.emplace_back(pageNo, reference);
}

TppPDFPageQueue::TppPDFPageQueue(int32_t workers) {
    for (int32_t i = 0; i < workers; ++i)
        FThreads.emplace_back([this] { WorkerLoop(); });
}

TppPDFPageQueue::~TppPDFPageQueue() {
    Cancel();
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWorkAvailable.notify_all();
    for (std::thread& thread : FThreads)
        thread.join();
}

// Called under FLock; it marks the task and counts it as running, so Cancel waits for it.
std::shared_ptr<TppPDFPageQueue::TTask> TppPDFPageQueue::TakeUnstarted() {
    for (const std::shared_ptr<TTask>& queued : FTasks)
        if (!queued->Started) {
            queued->Started = true;
            ++FRunning;
            return queued;
        }
    return nullptr;
}

// Work runs without the lock; its exception is stored and later rethrown by CollectFinished on the
// caller.
void TppPDFPageQueue::RunTask(TTask& task, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    std::exception_ptr error;
    try {
        task.Work();
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    task.Error = error;
    task.Done = true;
    --FRunning;
    FWorkDone.notify_all();
}

void TppPDFPageQueue::WorkerLoop() {
    std::unique_lock lock(FLock);
    for (;;) {
        std::shared_ptr<TTask> task;
        // A stopping queue returns before taking a task, so unstarted tasks are not run after the
        // destructor sets FStopping.
        FWorkAvailable.wait(lock, [&] {
            if (FStopping)
                return true;
            task = TakeUnstarted();
            return task != nullptr;
        });
        if (!task)
            return;
        RunTask(*task, lock);
    }
}

bool TppPDFPageQueue::RunOne() {
    std::unique_lock lock(FLock);
    const std::shared_ptr<TTask> task = TakeUnstarted();
    if (!task)
        return false;
    RunTask(*task, lock);
    return true;
}

void TppPDFPageQueue::SetWake(std::function<void()> wake) {
    std::lock_guard lock(FLock);
    FWake = std::move(wake);
}

void TppPDFPageQueue::CollectFinished(bool wait) {
    std::unique_lock lock(FLock);
    if (wait)
        FWorkDone.wait(lock, [&] { return FTasks.empty() || FTasks.front()->Done; });
    while (!FTasks.empty() && FTasks.front()->Done) {
        const std::shared_ptr<TTask> task = std::move(FTasks.front());
        FTasks.pop_front();
        // Neither the rethrow nor Finish runs under FLock; a task with an error is already removed
        // and its Finish is skipped.
        lock.unlock();
        if (task->Error)
            std::rethrow_exception(task->Error);
        task->Finish();
        lock.lock();
    }
}

void TppPDFPageQueue::Submit(std::function<void()> work, std::function<void()> finish) {
    CollectFinished(false);
    for (;;) {
        {
            std::lock_guard lock(FLock);
            if (FTasks.size() < Capacity()) {
                auto task = std::make_shared<TTask>();
                task->Work = std::move(work);
                task->Finish = std::move(finish);
                FTasks.push_back(std::move(task));
                if (FWake)
                    FWake();
                break;
            }
        }
        // Full: rather than wait, the caller takes on a task that nobody has started.
        CollectFinished(!RunOne());
    }
    // Without worker threads, every task is run by the caller through RunOne.
    if (!FThreads.empty())
        FWorkAvailable.notify_one();
}

void TppPDFPageQueue::Drain() {
    for (;;) {
        {
            std::lock_guard lock(FLock);
            if (FTasks.empty())
                return;
        }
        CollectFinished(!RunOne());
    }
}

void TppPDFPageQueue::Cancel() {
    std::unique_lock lock(FLock);
    // Unstarted tasks are dropped, and running ones are awaited because their Work still uses the
    // task; none of the removed tasks' Finish runs.
    std::erase_if(FTasks, [](const std::shared_ptr<TTask>& task) { return !task->Started; });
    FWorkDone.wait(lock, [&] { return FRunning == 0; });
    FTasks.clear();
}

} // namespace korvex
