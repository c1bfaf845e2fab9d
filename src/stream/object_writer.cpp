/*
 * Serializes a component tree into the binary object stream. WriteComponent emits the signature,
 * then WriteObject recurses through each object's class name, name, properties and children, and
 * finally flushes. Every value goes through Write, which fills FBuffer and hands full blocks to
 * FStream, so bytes reach the stream only through FlushBuffer. WriteProperties walks the class's
 * published properties, then lets the object call DefineProperty or DefineBinaryProperty back on
 * this writer. FPropPath is shared state that prefixes property names while a sub-object is
 * written in place; it is saved and restored around each nesting level.
 */
#include "stream/object_writer.h"

#include "stream/extended_float.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "platform/core/text.h"

#include <cstring>

namespace korvex {

namespace {
[[noreturn]] void ThrowWriteError() {
    throw EWriteError("Stream-Schreibfehler");
}
} // namespace

// FBuffer is sized once here and never grows; FBufferPos marks how much of it holds pending bytes.
TWriter::TWriter(TStream& stream, size_t bufferSize) : FStream(stream), FBuffer(bufferSize) {}

TWriter::~TWriter() = default;

// Does nothing on an empty buffer, so a second call in a row writes nothing.
void TWriter::FlushBuffer() {
    if (FBufferPos > 0) {
        FStream.Write(FBuffer.data(), FBufferPos);
        FBufferPos = 0;
    }
}

// Copies in chunks no larger than the free buffer space, and flushes only when the buffer is
// already full at the top of a pass. With a 4096-byte buffer, a 10000-byte write flushes twice and
// leaves 1808 bytes pending.
void TWriter::Write(const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
        if (FBufferPos == FBuffer.size())
            FlushBuffer();
        const size_t n = std::min(count, FBuffer.size() - FBufferPos);
        std::memcpy(FBuffer.data() + FBufferPos, bytes, n);
        FBufferPos += n;
        bytes += n;
        count -= n;
    }
}

// Emits the low byte first by shifting the value widened to 64 bits. A signed value sign-extends,
// so int16_t(-2) gives FE FF.
template <typename T> void TWriter::WriteLE(T value) {
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
    Write(bytes, sizeof(T));
}

void TWriter::WriteValue(TValueType value) {
    const uint8_t b = uint8_t(value);
    Write(&b, 1);
}

// One length byte prefixes the text, so anything longer than 255 bytes is rejected before a byte
// is written.
void TWriter::WriteShortString(std::string_view text) {
    if (text.size() > 255)
        ThrowWriteError();
    const uint8_t len = uint8_t(text.size());
    Write(&len, 1);
    Write(text.data(), text.size());
}

// Picks the narrowest tag whose range holds the value: 100 becomes vaInt8 64, 200 becomes vaInt16
// C8 00, and 70000 becomes vaInt32.
void TWriter::WriteInteger(int64_t value) {
    if (value >= -128 && value <= 127) {
        WriteValue(TValueType::vaInt8);
        WriteLE<int8_t>(int8_t(value));
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(TValueType::vaInt16);
        WriteLE<int16_t>(int16_t(value));
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteValue(TValueType::vaInt32);
        WriteLE<int32_t>(int32_t(value));
    } else {
        WriteValue(TValueType::vaInt64);
        WriteLE<int64_t>(value);
    }
}

void TWriter::WriteFloat(double value) {
    WriteValue(TValueType::vaExtended);
    const TExtended80 e = DoubleToExtended(value);
    Write(e.data(), e.size());
}

void TWriter::WriteSingle(float value) {
    WriteValue(TValueType::vaSingle);
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteLE<uint32_t>(bits);
}

// Chooses the encoding by comparing UTF-8 bytes with twice the UTF-16 units. "abc" (3 bytes, 3
// units) stays 8-bit. "äb" (3 bytes, 2 units) has a byte of 0x80 or more and becomes vaUTF8String.
// "ä" alone (2 bytes, 1 unit) is not shorter and becomes vaWString, and so does an empty string,
// with count 0.
void TWriter::WriteString(std::string_view utf8) {
    const size_t units = Utf16Length(utf8);
    if (utf8.size() < 2 * units) {
        bool high = false;
        for (char c : utf8)
            if (static_cast<unsigned char>(c) >= 0x80) {
                high = true;
                break;
            }
        if (high) {
            WriteValue(TValueType::vaUTF8String);
            WriteLE<uint32_t>(uint32_t(utf8.size()));
        } else if (utf8.size() > 255) {
            WriteValue(TValueType::vaLString);
            WriteLE<uint32_t>(uint32_t(utf8.size()));
        } else {
            WriteValue(TValueType::vaString);
            WriteLE<uint8_t>(uint8_t(utf8.size()));
        }
        Write(utf8.data(), utf8.size());
    } else {
        const std::u16string wide = Utf8ToUtf16(utf8);
        WriteValue(TValueType::vaWString);
        WriteLE<uint32_t>(uint32_t(wide.size()));
        for (char16_t c : wide)
            WriteLE<uint16_t>(uint16_t(c));
    }
}

// Matching is case-insensitive, so "TRUE" and "true" both become the bare vaTrue tag. Any other
// identifier goes out as vaIdent plus a short string and must fit in 255 bytes.
void TWriter::WriteIdent(std::string_view ident) {
    if (SameText(ident, "False")) {
        WriteValue(TValueType::vaFalse);
    } else if (SameText(ident, "True")) {
        WriteValue(TValueType::vaTrue);
    } else if (SameText(ident, "Null")) {
        WriteValue(TValueType::vaNull);
    } else if (SameText(ident, "nil")) {
        WriteValue(TValueType::vaNil);
    } else {
        WriteValue(TValueType::vaIdent);
        WriteShortString(ident);
    }
}

void TWriter::WriteBoolean(bool value) {
    WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse);
}

// Integer subtypes share WriteInteger, so a varInt64 holding 5 is written as vaInt8. A single is
// narrowed from its double value, and a date is written as the raw bits of its double.
void TWriter::WriteVariant(const Variant& value) {
    switch (value.Type()) {
    case TVarType::varEmpty:
        WriteValue(TValueType::vaNil);
        break;
    case TVarType::varNull:
        WriteValue(TValueType::vaNull);
        break;
    case TVarType::varShortInt:
    case TVarType::varSmallint:
    case TVarType::varInteger:
    case TVarType::varInt64:
        WriteInteger(value.AsInt64());
        break;
    case TVarType::varSingle:
        WriteSingle(float(value.AsDouble()));
        break;
    case TVarType::varDouble:
        WriteFloat(value.AsDouble());
        break;
    case TVarType::varCurrency:
        WriteValue(TValueType::vaCurrency);
        WriteLE<int64_t>(value.AsInt64());
        break;
    case TVarType::varDate: {
        WriteValue(TValueType::vaDate);
        const double d = value.AsDouble();
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        WriteLE<uint64_t>(bits);
        break;
    }
    case TVarType::varBoolean:
        WriteBoolean(value.AsInt64() != 0);
        break;
    case TVarType::varString:
        WriteString(value.AsStringValue());
        break;
    case TVarType::varArray:
        ThrowWriteError();
    }
}

// Inside a sub-object FPropPath holds the dotted prefix, so Size under Font is written as
// "Font.Size". The combined name is still limited to 255 bytes.
void TWriter::WritePropName(std::string_view name) {
    if (FPropPath.empty()) {
        WriteShortString(name);
    } else {
        WriteShortString(FPropPath + std::string(name));
    }
}

void TWriter::WriteComponent(TComponent& root) {
    Write(kFilerSignature, 4);
    WriteObject(root);
    FlushBuffer();
}

// Layout: class name, component name, properties ended by vaNull, then each child written the same
// way, then a second vaNull that ends the child list.
void TWriter::WriteObject(TComponent& object) {
    WriteShortString(object.ClassName());
    WriteShortString(object.Name());
    WriteProperties(object);
    WriteValue(TValueType::vaNull);
    object.GetChildren([this](TComponent& child) { WriteObject(child); });
    WriteValue(TValueType::vaNull);
}

// Published properties go first, in class-info order. The object's defined properties follow and
// come back through DefineProperty and DefineBinaryProperty on this writer.
void TWriter::WriteProperties(TPersistent& object) {
    for (const TPropInfo& prop : object.ClassInfo().Properties())
        WriteProperty(object, prop);
    object.DefineProperties(*this);
}

// A Stored predicate returning false drops the property. Read-only properties are skipped except
// sub-objects, whose own properties are still written.
void TWriter::WriteProperty(TPersistent& object, const TPropInfo& prop) {
    if (prop.Stored && !prop.Stored(object))
        return;
    if (prop.ReadOnly && prop.Kind != TPropKind::pkObject)
        return;
    switch (prop.Kind) {
    case TPropKind::pkInteger:
    case TPropKind::pkInt64: {
        const int64_t v = prop.GetOrd(object);
        // Ordinal kinds are left out only when a default was declared and the value equals it.
        if (prop.Default && v == *prop.Default)
            return;
        WritePropName(prop.Name);
        // An identifier mapping replaces the number when it has an entry for the value; the value
        // is narrowed to 32 bits for that lookup.
        if (prop.Idents) {
            if (auto ident = prop.Idents->IntToIdent(int32_t(v))) {
                WriteIdent(*ident);
                return;
            }
        }
        WriteInteger(v);
        return;
    }
    case TPropKind::pkEnum: {
        const int64_t v = prop.GetOrd(object);
        if (prop.Default && v == *prop.Default)
            return;
        const std::string_view name = prop.Names->NameOf(v);
        if (name.empty())
            return; // a value without a name cannot be stored
        WritePropName(prop.Name);
        WriteIdent(name);
        return;
    }
    case TPropKind::pkBool: {
        const int64_t v = prop.GetOrd(object);
        if (prop.Default && v == *prop.Default)
            return;
        WritePropName(prop.Name);
        WriteBoolean(v != 0);
        return;
    }
    case TPropKind::pkSet: {
        const int64_t v = prop.GetOrd(object);
        if (prop.Default && v == *prop.Default)
            return;
        WritePropName(prop.Name);
        WriteValue(TValueType::vaSet);
        // Only set bits that have a name are written: a mask of 5 lists members 0 and 2. An empty
        // short string, a single zero byte, then ends the set.
        for (int i = 0; i < 32; ++i)
            if ((v >> i) & 1) {
                const std::string_view name = prop.Names->NameOf(i);
                if (!name.empty())
                    WriteShortString(name);
            }
        WriteShortString("");
        return;
    }
    case TPropKind::pkFloat: {
        const double v = prop.GetFloat(object);
        // For floats, strings and variants only the declared-default flag matters: zero, empty
        // text or an empty variant is then left out.
        if (prop.HasDefault && v == 0)
            return;
        WritePropName(prop.Name);
        WriteFloat(v);
        return;
    }
    case TPropKind::pkString: {
        const std::string v = prop.GetString(object);
        if (prop.HasDefault && v.empty())
            return;
        WritePropName(prop.Name);
        WriteString(v);
        return;
    }
    case TPropKind::pkVariant: {
        const Variant v = prop.GetVariant(object);
        if (prop.HasDefault && v.IsEmpty())
            return;
        WritePropName(prop.Name);
        WriteVariant(v);
        return;
    }
    case TPropKind::pkObject: {
        TPersistent* sub = prop.GetObject(object);
        if (!sub)
            return;
        // Nesting stacks the prefix, so Size in Font in Title is written as "Title.Font.Size". The
        // sub-object's defined properties get the prefix too.
        const std::string saved = FPropPath;
        FPropPath += std::string(prop.Name) + ".";
        WriteProperties(*sub);
        FPropPath = saved;
        // An empty collection counts as its default and is left out.
        if (auto* collection = dynamic_cast<TCollection*>(sub);
            collection && collection->Count() > 0) {
            WritePropName(prop.Name);
            WriteCollection(*collection);
        }
        return;
    }
    }
}

// Items get an empty path, so their names are unprefixed. Each item is a vaList … vaNull group,
// and the outer path is restored before the final vaNull.
void TWriter::WriteCollection(TCollection& collection) {
    WriteValue(TValueType::vaCollection);
    const std::string saved = FPropPath;
    FPropPath.clear();
    for (int i = 0; i < collection.Count(); ++i) {
        WriteListBegin();
        WriteProperties(collection.Item(i));
        WriteListEnd();
    }
    FPropPath = saved;
    WriteListEnd();
}

// Nothing is written without data or a write routine; otherwise the name precedes whatever the
// routine writes through this writer.
void TWriter::DefineProperty(std::string_view name, const std::function<void(TReader&)>&,
                             const std::function<void(TWriter&)>& write, bool hasData) {
    if (!hasData || !write)
        return;
    WritePropName(name);
    write(*this);
}

// The routine writes into a memory stream first, so the byte count is known before the data.
// Counts above INT32_MAX are refused, and the count follows vaBinary as four little-endian bytes.
void TWriter::DefineBinaryProperty(std::string_view name, const std::function<void(TStream&)>&,
                                   const std::function<void(TStream&)>& write, bool hasData) {
    if (!hasData || !write)
        return;
    WritePropName(name);
    TMemoryStream data;
    write(data);
    if (data.Size() > INT32_MAX)
        ThrowWriteError();
    WriteValue(TValueType::vaBinary);
    WriteLE<uint32_t>(uint32_t(data.Size()));
    Write(data.Bytes().data(), data.Bytes().size());
}

void WriteComponentToStream(TStream& stream, TComponent& root) {
    TWriter writer(stream);
    writer.WriteComponent(root);
}

} // namespace korvex
