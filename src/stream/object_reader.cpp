/*
 * Reads a stored component tree, meaning the signature, root, properties, nested children and
 * collections, from a stream through a refillable byte buffer. FBuffer holds a window of the
 * stream from FBufferPos to FBufferEnd. ReadByte, PeekByte, ReadLE and Read draw from it, and
 * Remaining combines it with the unread rest of the stream. The tag readers build on those
 * primitives. ReadRootComponent drives ReadProperties and ReadChildren, which recurse through
 * dotted property paths, sub-objects and collections. It collects each finished child in FLoaded
 * so Loaded runs once the whole tree is in place. Unknown names go through the object's
 * DefineProperties back into DefineProperty or DefineBinaryProperty, which read the value only
 * when the name matches FPropName.
 */
#include "stream/object_reader.h"

#include "stream/class_registry.h"
#include "stream/extended_float.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "platform/core/text.h"

#include <cmath>
#include <cstring>

namespace korvex {

namespace {

// Raised when the stream runs out of bytes before a read or skip is complete.
[[noreturn]] void ThrowReadError() {
    throw EReadError("Stream-Lesefehler");
}
// Raised when the stream does not start with the filer signature.
[[noreturn]] void ThrowInvalidFormat() {
    throw EReadError("Ungültiges Stream-Format");
}
// Raised when a tag or value does not fit what the caller expects.
[[noreturn]] void ThrowInvalidValue() {
    throw EReadError("Ungültiger Eigenschaftswert");
}

// Index 0 is "False" and 1 is "True", so IndexOf on these names gives the ordinal stored in a
// boolean property.
constexpr std::string_view kBooleanNames[] = {"False", "True"};

// Lets ReadVariant send every string encoding to ReadString.
bool IsStringTag(TValueType t) {
    return t == TValueType::vaString || t == TValueType::vaLString || t == TValueType::vaWString ||
           t == TValueType::vaUTF8String;
}

} // namespace

// The stream size is taken once here; Remaining relies on it staying fixed while reading.
TReader::TReader(TStream& stream, size_t bufferSize)
    : FStream(stream), FBuffer(bufferSize), FStreamSize(stream.Size()) {}

TReader::~TReader() = default;

// Counts the unconsumed buffered bytes plus what the stream still holds, clamped at zero if the
// position lies past the recorded size.
int64_t TReader::Remaining() const {
    return int64_t(FBufferEnd - FBufferPos) +
           std::max<int64_t>(0, FStreamSize - FStream.Position());
}

// Lets a stored length be rejected before any allocation or seek is made for it.
void TReader::CheckRemaining(uint64_t count) const {
    if (count > uint64_t(Remaining()))
        ThrowReadError();
}

// Copies across as many buffer refills as needed; a refill that yields no bytes throws, possibly
// after part of the output was already written.
void TReader::Read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        if (FBufferPos == FBufferEnd) {
            FBufferPos = 0;
            FBufferEnd = FStream.Read(FBuffer.data(), FBuffer.size());
            if (FBufferEnd == 0)
                ThrowReadError();
        }
        const size_t n = std::min(count, FBufferEnd - FBufferPos);
        std::memcpy(out, FBuffer.data() + FBufferPos, n);
        FBufferPos += n;
        out += n;
        count -= n;
    }
}

// Consumes from the buffer first and seeks only for the excess. Seeking is correct only because,
// when count exceeds the buffered bytes, the buffer is fully drained, so the next read refills
// from the new position.
void TReader::Skip(uint64_t count) {
    CheckRemaining(count);
    const uint64_t inBuffer = std::min<uint64_t>(count, FBufferEnd - FBufferPos);
    FBufferPos += size_t(inBuffer);
    count -= inBuffer;
    if (count > 0)
        FStream.SetPosition(FStream.Position() + int64_t(count));
}

// Fast path for a byte already buffered; otherwise Read refills.
uint8_t TReader::ReadByte() {
    if (FBufferPos < FBufferEnd)
        return FBuffer[FBufferPos++];
    uint8_t b;
    Read(&b, 1);
    return b;
}

// Refills like Read but leaves FBufferPos unchanged, so a following ReadByte returns the same
// byte; NextValue relies on this.
uint8_t TReader::PeekByte() {
    if (FBufferPos == FBufferEnd) {
        FBufferPos = 0;
        FBufferEnd = FStream.Read(FBuffer.data(), FBuffer.size());
        if (FBufferEnd == 0)
            ThrowReadError();
    }
    return FBuffer[FBufferPos];
}

// Assembles sizeof(T) bytes little-endian and truncates to T. For example, int16 bytes FE FF give
// v = 0xFFFE, which casts to -2, so signed types come out sign-correct.
template <typename T> T TReader::ReadLE() {
    uint8_t bytes[sizeof(T)];
    // Takes the bytes straight from the buffer when all of them are there; otherwise Read spans a
    // refill.
    if (FBufferEnd - FBufferPos >= sizeof(T)) {
        std::memcpy(bytes, FBuffer.data() + FBufferPos, sizeof(T));
        FBufferPos += sizeof(T);
    } else {
        Read(bytes, sizeof(T));
    }
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= uint64_t(bytes[i]) << (8 * i);
    return static_cast<T>(v);
}

// A 4-byte length that must fit into the remaining bytes, so a corrupt length cannot cause a huge
// allocation.
uint32_t TReader::ReadLength() {
    const uint32_t length = ReadLE<uint32_t>();
    CheckRemaining(length);
    return length;
}

TValueType TReader::ReadValue() {
    return TValueType(ReadByte());
}

TValueType TReader::NextValue() {
    return TValueType(PeekByte());
}

// The length byte is at most 255 and FShortString holds 256, so no range check is needed. The view
// points into that shared buffer.
std::string_view TReader::ReadShortString() {
    const uint8_t len = ReadByte();
    Read(FShortString, len);
    return std::string_view(FShortString, len);
}

// Consumes the tag and sign-extends the 1, 2 or 4 payload bytes to 64 bits.
int64_t TReader::ReadInteger() {
    switch (ReadValue()) {
    case TValueType::vaInt8:
        return ReadLE<int8_t>();
    case TValueType::vaInt16:
        return ReadLE<int16_t>();
    case TValueType::vaInt32:
        return ReadLE<int32_t>();
    default:
        ThrowInvalidValue();
    }
}

// Peeks so that a non-vaInt64 tag is left for ReadInteger to consume.
int64_t TReader::ReadInt64() {
    if (NextValue() == TValueType::vaInt64) {
        ReadValue();
        return ReadLE<int64_t>();
    }
    return ReadInteger();
}

// Each float case peeks first and consumes the tag itself. The default hands the tag to
// ReadInteger, which consumes it and throws for anything other than an 8, 16 or 32-bit integer.
double TReader::ReadFloat() {
    switch (NextValue()) {
    case TValueType::vaExtended: {
        ReadValue();
        TExtended80 e;
        Read(e.data(), e.size());
        return ExtendedToDouble(e);
    }
    case TValueType::vaDouble: {
        ReadValue();
        const uint64_t bits = ReadLE<uint64_t>();
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    case TValueType::vaSingle: {
        ReadValue();
        const uint32_t bits = ReadLE<uint32_t>();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    case TValueType::vaInt64:
        return double(ReadInt64());
    default:
        return double(ReadInteger());
    }
}

// Truncates toward zero, so 3.9 gives 3 and -2.5 gives -2. NaN fails both comparisons and is
// rejected along with out-of-range values.
int32_t TReader::ReadTruncatedInteger() {
    const double v = std::trunc(ReadFloat());
    if (!(v >= double(INT32_MIN) && v <= double(INT32_MAX)))
        ThrowInvalidValue();
    return int32_t(v);
}

namespace {
// ASCII reads the same in code page 1252 and UTF-8: such a string is kept as read.
std::string AsciiOrCp1252ToUtf8(std::string bytes) {
    // A single byte of 0x80 or above sends the whole string through code page 1252 conversion.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return Cp1252ToUtf8(bytes);
    return bytes;
}
} // namespace

// Dispatches on a tag already consumed. Single-byte and long strings are taken as code page 1252,
// UTF-8 strings are returned as read, and wide strings are decoded from UTF-16.
std::string TReader::ReadStringOfTag(TValueType tag) {
    switch (tag) {
    case TValueType::vaString: {
        // A one-byte length needs no remaining check, since Read throws at the end of the stream.
        const uint8_t len = ReadByte();
        std::string bytes(len, '\0');
        Read(bytes.data(), len);
        return AsciiOrCp1252ToUtf8(std::move(bytes));
    }
    case TValueType::vaLString: {
        const uint32_t len = ReadLength();
        std::string bytes(len, '\0');
        Read(bytes.data(), len);
        return AsciiOrCp1252ToUtf8(std::move(bytes));
    }
    case TValueType::vaUTF8String: {
        const uint32_t len = ReadLength();
        std::string bytes(len, '\0');
        Read(bytes.data(), len);
        return bytes;
    }
    case TValueType::vaWString: {
        // The count is in UTF-16 units of 2 bytes each, so the byte size is checked in 64 bits
        // before the string is allocated.
        const uint32_t count = ReadLE<uint32_t>();
        CheckRemaining(uint64_t(count) * 2);
        std::u16string wide(count, u'\0');
        for (uint32_t i = 0; i < count; ++i)
            wide[i] = char16_t(ReadLE<uint16_t>());
        return Utf16ToUtf8(wide);
    }
    default:
        ThrowInvalidValue();
    }
}

// Consumes the tag, then reads the string it announces.
std::string TReader::ReadString() {
    return ReadStringOfTag(ReadValue());
}

// Besides identifiers, the four literal tags are returned as their spelled names, so enum and
// boolean properties can look them up by name.
std::string TReader::ReadIdent() {
    switch (ReadValue()) {
    case TValueType::vaIdent:
        return std::string(ReadShortString());
    case TValueType::vaFalse:
        return "False";
    case TValueType::vaTrue:
        return "True";
    case TValueType::vaNull:
        return "Null";
    case TValueType::vaNil:
        return "nil";
    default:
        ThrowInvalidValue();
    }
}

// Only the two boolean tags are accepted; an identifier "True" is not.
bool TReader::ReadBoolean() {
    switch (ReadValue()) {
    case TValueType::vaFalse:
        return false;
    case TValueType::vaTrue:
        return true;
    default:
        ThrowInvalidValue();
    }
}

// Peeks the tag so the integer, float and boolean cases can let their helpers consume it. For
// example, vaInt16 goes to ReadInteger, which reads the tag and two bytes.
Variant TReader::ReadVariant() {
    const TValueType tag = NextValue();
    switch (tag) {
    case TValueType::vaNil:
        ReadValue();
        return Variant();
    case TValueType::vaNull:
        ReadValue();
        return Variant::Null();
    case TValueType::vaInt8:
        return Variant::Int8(int8_t(ReadInteger()));
    case TValueType::vaInt16:
        return Variant::Int16(int16_t(ReadInteger()));
    case TValueType::vaInt32:
        return Variant::Int32(int32_t(ReadInteger()));
    case TValueType::vaInt64:
        return Variant::Int64(ReadInt64());
    case TValueType::vaExtended:
    case TValueType::vaSingle:
    case TValueType::vaDouble:
        return Variant::Double(ReadFloat());
    case TValueType::vaCurrency:
        ReadValue();
        // Currency keeps its 8 raw bytes as an integer, with no conversion.
        return Variant::CurrencyRaw(ReadLE<int64_t>());
    case TValueType::vaDate: {
        ReadValue();
        const uint64_t bits = ReadLE<uint64_t>();
        double d;
        std::memcpy(&d, &bits, 8);
        return Variant::Date(d);
    }
    case TValueType::vaFalse:
    case TValueType::vaTrue:
        return Variant::Boolean(ReadBoolean());
    default:
        if (IsStringTag(tag))
            return Variant::String(ReadString());
        ThrowInvalidValue();
    }
}

// Each list must open with vaList; any other tag throws.
void TReader::ReadListBegin() {
    if (ReadValue() != TValueType::vaList)
        ThrowInvalidValue();
}

// A list ends at a vaNull tag, which is consumed here.
void TReader::ReadListEnd() {
    if (ReadValue() != TValueType::vaNull)
        ThrowInvalidValue();
}

// Depth 256 is still allowed and 257 throws, which bounds the recursion of SkipValue and
// ReadChildren.
void TReader::CheckDepth(int depth) const {
    if (depth > kMaxObjectNesting)
        throw EReadError("Ungültiges Stream-Format: mehr als " + IntToStr(kMaxObjectNesting) +
                         " Ebenen verschachtelt");
}

void TReader::SkipValue() {
    SkipValue(0);
}

// Consumes one value of any tag, including nested lists and collections. Tags not handled in the
// switch fall out of it to the throw below.
void TReader::SkipValue(int depth) {
    CheckDepth(depth);
    switch (ReadValue()) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
        return;
    case TValueType::vaList:
        // Items are skipped until the vaNull that closes the list, which is then consumed.
        while (NextValue() != TValueType::vaNull)
            SkipValue(depth + 1);
        ReadValue();
        return;
    case TValueType::vaInt8:
        Skip(1);
        return;
    case TValueType::vaInt16:
        Skip(2);
        return;
    case TValueType::vaInt32:
    case TValueType::vaSingle:
        Skip(4);
        return;
    case TValueType::vaExtended:
        Skip(10);
        return;
    case TValueType::vaString:
    case TValueType::vaIdent:
        // A single-byte length follows the tag; Skip checks it against what remains.
        Skip(ReadByte());
        return;
    case TValueType::vaBinary:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
        Skip(ReadLE<uint32_t>());
        return;
    case TValueType::vaWString:
        Skip(uint64_t(ReadLE<uint32_t>()) * 2);
        return;
    // A set is a run of short strings ended by an empty one.
    case TValueType::vaSet:
        while (true) {
            const uint8_t len = ReadByte();
            if (len == 0)
                return;
            Skip(len);
        }
    // Each collection item may start with an integer index, followed by a list of name and value
    // pairs up to its own vaNull. A final vaNull closes the collection.
    case TValueType::vaCollection:
        while (NextValue() != TValueType::vaNull) {
            const TValueType t = NextValue();
            if (t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32)
                ReadInteger();
            ReadListBegin();
            while (NextValue() != TValueType::vaNull) {
                ReadShortString();
                SkipValue(depth + 1);
            }
            ReadValue();
        }
        ReadValue();
        return;
    case TValueType::vaCurrency:
    case TValueType::vaDate:
    case TValueType::vaInt64:
    case TValueType::vaDouble:
        Skip(8);
        return;
    }
    ThrowInvalidValue();
}

// A byte whose high four bits are all set is a prefix carrying flags in its low four bits. For
// example, 0xF2 sets ffChildPos, so an integer position follows. Any other byte is left unread for
// the class name.
void TReader::ReadPrefix(uint8_t& flags, int& position) {
    flags = 0;
    position = -1;
    const uint8_t b = PeekByte();
    if ((b & 0xF0) == 0xF0) {
        ReadByte();
        flags = b & 0x0F;
        if (flags & ffChildPos)
            position = int(ReadInteger());
    }
}

// The length check comes first so a short stream reports a bad format instead of a read error.
void TReader::ReadRootComponent(TComponent& root) {
    char signature[4];
    if (Remaining() < 4)
        ThrowInvalidFormat();
    Read(signature, 4);
    if (std::memcmp(signature, kFilerSignature, 4) != 0)
        ThrowInvalidFormat();
    // Loaded runs only after the whole tree is read: first the root, then each child in the order
    // it finished, which puts descendants before their parents.
    FLoaded.clear();
    uint8_t flags;
    int position;
    ReadPrefix(flags, position);
    ReadShortString(); // the class name is not checked against the root's
    root.SetName(std::string(ReadShortString()));
    ReadProperties(root);
    ReadChildren(root, 1);
    root.Loaded();
    for (TComponent* c : FLoaded)
        c->Loaded();
    FLoaded.clear();
}

// Reads child objects up to the vaNull that closes the parent's child list, then consumes that
// tag.
void TReader::ReadChildren(TComponent& parent, int depth) {
    CheckDepth(depth);
    while (NextValue() != TValueType::vaNull) {
        uint8_t flags;
        int position;
        ReadPrefix(flags, position);
        const std::string className(ReadShortString());
        std::string name(ReadShortString());
        // The class name is looked up in the registry; an unknown name throws EClassNotFound
        // before the parent is touched.
        std::unique_ptr<TComponent> created = TClassRegistry::Instance().CreateInstance(className);
        if (!created)
            throw EClassNotFound("Klasse " + className + " nicht gefunden");
        created->SetName(std::move(name));
        // The parent takes ownership of the new object and returns the pointer used from here on.
        TComponent* child = parent.ReadChild(std::move(created));
        try {
            ReadProperties(*child);
            ReadChildren(*child, depth + 1);
            // The position is applied only after the child's own properties and children were
            // read.
            if (flags & ffChildPos)
                parent.SetChildOrder(child, position);
        } catch (...) {
            FLoaded.erase(std::remove_if(FLoaded.begin(), FLoaded.end(),
                                         [&](TComponent* c) { return c == child; }),
                          FLoaded.end());
            parent.UnreadChild(child); // frees it together with its own children
            throw;
        }
        // Recorded only after a successful read, so its descendants are already in FLoaded ahead
        // of it.
        FLoaded.push_back(child);
    }
    ReadValue();
}

// The reading flag is set for the whole loop and cleared on both the normal and the exception
// path.
void TReader::ReadProperties(TPersistent& object) {
    object.SetReading(true);
    try {
        TLookupHints hints;
        while (NextValue() != TValueType::vaNull) {
            // The name is kept here: reading the value reuses the short string buffer.
            const std::string_view name = ReadShortString();
            char path[256];
            std::memcpy(path, name.data(), name.size());
            ReadProperty(object, std::string_view(path, name.size()), hints);
        }
        ReadValue();
    } catch (...) {
        object.SetReading(false);
        throw;
    }
    object.SetReading(false);
}

// Resolves a dotted path such as "Font.Size". Each segment before the last must be an object
// property with an object present; each such object is marked as reading until the value is read.
// The last segment is read as a published property, or else offered to DefineProperties.
void TReader::ReadProperty(TPersistent& object, std::string_view path, TLookupHints& hints) {
    TPersistent* current = &object;
    // Sub-objects entered on the way; a path of at most 255 bytes has fewer dots than that.
    TPersistent* entered[256];
    size_t enteredCount = 0;
    // Capping the path at 255 bytes keeps the number of dots below the 256 slots of entered.
    std::string_view rest = path.substr(0, 255);
    // Clears the reading flag only on the sub-objects this call switched on, and never on one that
    // was already reading.
    auto leave = [&] {
        for (size_t i = 0; i < enteredCount; ++i)
            entered[i]->SetReading(false);
    };
    try {
        size_t dot;
        // Paths are short; a plain loop beats a library search call here.
        const auto findDot = [&rest] {
            for (size_t i = 0; i < rest.size(); ++i)
                if (rest[i] == '.')
                    return i;
            return std::string_view::npos;
        };
        // A path without dots uses the object's own hint; the cases below switch to the prefix
        // hint or to none.
        size_t* lastHint = &hints.Own;
        while ((dot = findDot()) != std::string_view::npos) {
            const std::string_view segment = rest.substr(0, dot);
            const TClassInfo& info = current->ClassInfo();
            const TPropInfo* prop;
            // Objects below the first level get a plain lookup without hints.
            if (current != &object) {
                prop = info.FindProperty(segment);
                lastHint = nullptr;
            } else if (&info == hints.PrefixClass && segment == hints.Prefix) {
                prop = hints.PrefixProp;
                lastHint = &hints.Sub;
            } else {
                prop = info.FindProperty(segment);
                hints.PrefixClass = nullptr;
                // Only prefixes of up to 32 bytes fit PrefixName; longer ones are looked up again
                // each time.
                if (prop && segment.size() <= sizeof hints.PrefixName) {
                    std::memcpy(hints.PrefixName, segment.data(), segment.size());
                    hints.Prefix = std::string_view(hints.PrefixName, segment.size());
                    hints.PrefixClass = &info;
                    hints.PrefixProp = prop;
                    hints.Sub = 0;
                    lastHint = &hints.Sub;
                } else {
                    lastHint = nullptr;
                }
            }
            TPersistent* sub =
                prop && prop->Kind == TPropKind::pkObject ? prop->GetObject(*current) : nullptr;
            if (!sub) {
                // For an object that ignores unknown properties, the value is skipped and the rest
                // of the path is dropped.
                if (current->IgnoresUnknownProperties()) {
                    SkipValue();
                    leave();
                    return;
                }
                throw EReadError("Ungültiger Pfad für Eigenschaft");
            }
            current = sub;
            // Only objects that were not already reading are recorded, so leave resets exactly
            // these.
            if (!current->IsReading()) {
                current->SetReading(true);
                entered[enteredCount++] = current;
            }
            rest.remove_prefix(dot + 1);
        }
        // A hint only says where to look first: a stale one costs time, never the property.
        const TPropInfo* prop = lastHint ? current->ClassInfo().FindProperty(rest, *lastHint)
                                         : current->ClassInfo().FindProperty(rest);
        if (prop) {
            ReadPropValue(*current, *prop);
        } else {
            // FPropName points into path for as long as DefineProperties runs and is cleared right
            // after, so DefineProperty only matches during this call.
            FPropName = rest;
            FPropFound = false;
            current->DefineProperties(*this);
            FPropName = {};
            if (!FPropFound) {
                // The value is skipped before deciding to ignore or throw, so on the ignoring path
                // the stream stays positioned at the next name.
                SkipValue();
                if (current->IgnoresUnknownProperties()) {
                    leave();
                    return;
                }
                throw EReadError("Eigenschaft " + std::string(path) + " existiert nicht");
            }
        }
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

void TReader::ReadPropValue(TPersistent& object, const TPropInfo& prop) {
    // Read-only object properties are allowed because their values go into the existing
    // sub-object, not through a setter.
    if (prop.ReadOnly && prop.Kind != TPropKind::pkObject)
        throw EReadError("Eigenschaft kann nur gelesen werden");
    switch (prop.Kind) {
    case TPropKind::pkInteger:
    case TPropKind::pkInt64: {
        const TValueType tag = NextValue();
        // An identifier is accepted only when the property has an identifier map, as with "clRed"
        // for a colour; an unknown name throws.
        if (tag == TValueType::vaIdent && prop.Idents) {
            ReadValue();
            const auto v = prop.Idents->IdentToInt(ReadShortString());
            if (!v)
                ThrowInvalidValue();
            prop.SetOrd(object, *v);
        } else if (prop.Kind == TPropKind::pkInt64) {
            prop.SetOrd(object, ReadInt64());
        } else {
            prop.SetOrd(object, ReadInteger());
        }
        return;
    }
    case TPropKind::pkEnum:
    case TPropKind::pkBool: {
        const std::string ident = ReadIdent();
        // Booleans look their identifier up in False/True; enums use the property's own names.
        const TEnumNames booleans{kBooleanNames};
        const TEnumNames& names = prop.Kind == TPropKind::pkBool ? booleans : *prop.Names;
        const int index = names.IndexOf(ident);
        if (index < 0)
            ThrowInvalidValue();
        prop.SetOrd(object, index);
        return;
    }
    // Known member names set the bit of their index, and unknown ones are ignored. For example,
    // members "A" and "C" with names A, B, C give bits 0b101 = 5. Indexes of 32 or more set no
    // bit.
    case TPropKind::pkSet: {
        if (ReadValue() != TValueType::vaSet)
            ThrowInvalidValue();
        int64_t bits = 0;
        while (true) {
            const std::string_view member = ReadShortString();
            if (member.empty())
                break;
            const int index = prop.Names->IndexOf(member);
            if (index >= 0 && index < 32)
                bits |= int64_t(1) << index;
        }
        prop.SetOrd(object, bits);
        return;
    }
    // Integer tags are allowed and widened by ReadFloat; strings and other tags throw here.
    case TPropKind::pkFloat: {
        const TValueType tag = NextValue();
        if (tag != TValueType::vaExtended && tag != TValueType::vaDouble &&
            tag != TValueType::vaSingle && tag != TValueType::vaInt8 &&
            tag != TValueType::vaInt16 && tag != TValueType::vaInt32 && tag != TValueType::vaInt64)
            ThrowInvalidValue();
        prop.SetFloat(object, ReadFloat());
        return;
    }
    case TPropKind::pkString:
        prop.SetString(object, ReadString());
        return;
    case TPropKind::pkVariant:
        prop.SetVariant(object, ReadVariant());
        return;
    // An object property may be nil, a component name or an inline collection; only the collection
    // changes anything.
    case TPropKind::pkObject: {
        switch (ReadValue()) {
        case TValueType::vaNil:
            return; // owned sub-objects stay as they are
        case TValueType::vaIdent:
            ReadShortString();
            return; // a component link; none here
        case TValueType::vaCollection: {
            auto* collection = dynamic_cast<TCollection*>(prop.GetObject(object));
            if (!collection)
                ThrowInvalidValue();
            ReadCollection(*collection);
            return;
        }
        default:
            ThrowInvalidValue();
        }
    }
    }
}

// The collection is cleared only when at least one item follows, so an empty stored collection
// leaves the existing items alone.
void TReader::ReadCollection(TCollection& collection) {
    if (NextValue() != TValueType::vaNull)
        collection.Clear();
    while (NextValue() != TValueType::vaNull) {
        const TValueType t = NextValue();
        // An optional integer index in front of an item is read and discarded.
        if (t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32)
            ReadInteger();
        ReadListBegin();
        // Each item's properties are read up to the vaNull that ends that item.
        ReadProperties(collection.Add());
    }
    ReadValue();
}

// Called back from DefineProperties. Only the first name that matches FPropName case-insensitively
// is read, and only while a lookup is in progress; the write callback is ignored.
void TReader::DefineProperty(std::string_view name, const std::function<void(TReader&)>& read,
                             const std::function<void(TWriter&)>&, bool) {
    if (FPropFound || FPropName.empty() || !SameText(name, FPropName) || !read)
        return;
    FPropFound = true;
    read(*this);
}

// Same matching as DefineProperty. The value must be tagged binary, and its checked length is
// copied into memory so the callback gets a stream holding just those bytes.
void TReader::DefineBinaryProperty(std::string_view name, const std::function<void(TStream&)>& read,
                                   const std::function<void(TStream&)>&, bool) {
    if (FPropFound || FPropName.empty() || !SameText(name, FPropName) || !read)
        return;
    FPropFound = true;
    if (ReadValue() != TValueType::vaBinary)
        ThrowInvalidValue();
    const uint32_t length = ReadLength();
    std::vector<uint8_t> bytes(length);
    Read(bytes.data(), length);
    TReadOnlyMemoryStream data(bytes.data(), bytes.size());
    read(data);
}

// A reader with the default buffer size, used for one root only.
void ReadComponentFromStream(TStream& stream, TComponent& root) {
    TReader reader(stream);
    reader.ReadRootComponent(root);
}

} // namespace korvex
