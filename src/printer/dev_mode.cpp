/*
 * Converts between the raw little-endian DEVMODE byte block and TDevMode. Read tries the wide
 * layout (64-byte device name) first and falls back to the narrow one (32 bytes). Every later
 * offset counts from the end of the name, and a field is copied only when its flag is set and it
 * ends within the declared size. Write always emits the wide form with a fixed size and no driver
 * data.
 */
#include "printer/dev_mode.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"

namespace korvex {

namespace {

// Offsets after the device name (64 bytes wide, 32 narrow); the form name follows the collate
// field in both forms.
constexpr size_t kSpecVersion = 0, kSize = 4, kDriverExtra = 6, kFields = 8, kOrientation = 12,
                 kPaperSize = 14, kPaperLength = 16, kPaperWidth = 18, kCopies = 22,
                 kDefaultSource = 24, kColor = 28, kDuplex = 30, kCollate = 36, kFormName = 38;
// Characters in each name field in both layouts. Name bytes divided by it give bytes per
// character: 64 / 32 = 2, 32 / 32 = 1.
constexpr size_t kNameChars = 32;

struct TLayout {
    size_t NameBytes; // 64 wide, 32 narrow
    size_t CharBytes; // 2 wide, 1 narrow
    size_t Declared;  // dmSize, limited to the block
};

// Little-endian 16-bit read; the caller must keep at + 1 inside b.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// The layout whose dmSize covers at least the fields up to dmFields and fits the block.
bool Plausible(const std::vector<uint8_t>& block, size_t nameBytes, TLayout& layout) {
    // The block must hold the name and everything up to the end of dmFields before dmSize can be
    // read: 64 + 8 + 4 = 76 bytes for the wide form.
    if (block.size() < nameBytes + kFields + 4)
        return false;
    const size_t declared = U16(block, nameBytes + kSize);
    // Both bounds together mean that a later check against Declared also keeps every read inside
    // the vector.
    if (declared < nameBytes + kFields + 4 || declared > block.size())
        return false;
    layout = TLayout{nameBytes, nameBytes / kNameChars, declared};
    return true;
}

// Stops at the first zero or after 32 characters, reading up to 64 or 32 bytes from at, which the
// caller must have checked.
std::string ReadName(const std::vector<uint8_t>& block, size_t at, size_t charBytes) {
    if (charBytes == 2) {
        std::u16string name;
        for (size_t i = 0; i < kNameChars; ++i) {
            const char16_t c = char16_t(U16(block, at + 2 * i));
            if (c == 0)
                break;
            name += c;
        }
        return Utf16ToUtf8(name);
    }
    std::u16string name; // the narrow form is taken as Latin-1
    for (size_t i = 0; i < kNameChars && block[at + i]; ++i)
        name += char16_t(block[at + i]);
    return Utf16ToUtf8(name);
}

} // namespace

TDevMode TDevMode::Read(const std::vector<uint8_t>& block) {
    TLayout layout{};
    // Wide is tried first, so a block that passes both tests is read as wide.
    if (!Plausible(block, 64, layout) && !Plausible(block, 32, layout))
        throw EReadError("Die gespeicherten Druckereinstellungen sind ungültig (" +
                         std::to_string(block.size()) + " Bytes).");
    const size_t base = layout.NameBytes;
    // Declared never exceeds the block size, so a field that passes this check also lies inside
    // the vector.
    auto inside = [&](size_t offset, size_t size) {
        return base + offset + size <= layout.Declared;
    };
    TDevMode dm;
    dm.DeviceName = ReadName(block, 0, layout.CharBytes);
    // dmFields is 32 bits, read as two little-endian halves.
    const uint32_t fields =
        uint32_t(U16(block, base + kFields)) | (uint32_t(U16(block, base + kFields + 2)) << 16);
    // Sets a flag in the result only when the block both flags the field and contains it, so
    // dm.Fields is a subset of the block's flags. Example: a wide block declaring 64 + 20 bytes
    // with DM_COPIES set drops Copies, since 64 + 22 + 2 = 88 > 84.
    auto field = [&](uint32_t flag, size_t offset, int16_t& value) {
        if ((fields & flag) && inside(offset, 2)) {
            value = int16_t(U16(block, base + offset));
            dm.Fields |= flag;
        }
    };
    field(DM_ORIENTATION, kOrientation, dm.Orientation);
    field(DM_PAPERSIZE, kPaperSize, dm.PaperSize);
    field(DM_PAPERLENGTH, kPaperLength, dm.PaperLength);
    field(DM_PAPERWIDTH, kPaperWidth, dm.PaperWidth);
    field(DM_COPIES, kCopies, dm.Copies);
    field(DM_DEFAULTSOURCE, kDefaultSource, dm.DefaultSource);
    field(DM_COLOR, kColor, dm.Color);
    field(DM_DUPLEX, kDuplex, dm.Duplex);
    field(DM_COLLATE, kCollate, dm.Collate);
    // The form name needs room for 32 characters: 64 bytes wide or 32 narrow, starting at base +
    // 38.
    if ((fields & DM_FORMNAME) && inside(kFormName, kNameChars * layout.CharBytes)) {
        dm.FormName = ReadName(block, base + kFormName, layout.CharBytes);
        dm.Fields |= DM_FORMNAME;
    }
    return dm;
}

std::vector<uint8_t> TDevMode::Write() const {
    // Zero-filled, so the rest of each name and every byte after the form name stay zero.
    std::vector<uint8_t> b(kWideSize, 0);
    auto putName = [&](size_t at, const std::string& text) {
        const std::u16string wide = Utf8ToUtf16(text);
        // At most 31 UTF-16 units are written, so the last slot always keeps a terminating zero;
        // longer names are cut.
        for (size_t i = 0; i < wide.size() && i < kNameChars - 1; ++i)
            PutU16(b, at + 2 * i, wide[i]);
    };
    const size_t base = 64;
    putName(0, DeviceName);
    // dmDriverExtra 0 declares that no driver data follows the 220 bytes.
    PutU16(b, base + kSpecVersion, 0x0401);
    PutU16(b, base + kSize, uint16_t(kWideSize));
    PutU16(b, base + kDriverExtra, 0);
    // Fields is written as the caller set it, whether or not the flagged values were filled in.
    PutU16(b, base + kFields, uint16_t(Fields));
    PutU16(b, base + kFields + 2, uint16_t(Fields >> 16));
    PutU16(b, base + kOrientation, uint16_t(Orientation));
    PutU16(b, base + kPaperSize, uint16_t(PaperSize));
    PutU16(b, base + kPaperLength, uint16_t(PaperLength));
    PutU16(b, base + kPaperWidth, uint16_t(PaperWidth));
    PutU16(b, base + kCopies, uint16_t(Copies));
    PutU16(b, base + kDefaultSource, uint16_t(DefaultSource));
    PutU16(b, base + kColor, uint16_t(Color));
    PutU16(b, base + kDuplex, uint16_t(Duplex));
    PutU16(b, base + kCollate, uint16_t(Collate));
    putName(base + kFormName, FormName);
    return b;
}

} // namespace korvex
