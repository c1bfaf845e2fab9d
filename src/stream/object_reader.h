#pragma once

#include "stream/object_stream.h"
#include "stream/persistent.h"
#include "stream/variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class TStream;

// Reads objects in the object stream format from a stream's current position, through a
// buffer. Every length is checked against the bytes that remain before anything is read or
// allocated. Failures raise EReadError ("Ungültiges Stream-Format", "Stream-Lesefehler",
// "Eigenschaft %s existiert nicht", "Ungültiger Eigenschaftswert", ...) or EClassNotFound.
class TReader final : public TFiler {
public:
    explicit TReader(TStream& stream, size_t bufferSize = 4096);
    ~TReader() override;

    // Signature, then the root's name, properties and children; runs Loaded afterwards.
    // On failure the child being read is freed; the root keeps what was read so far.
    void ReadRootComponent(TComponent& root);

    // Primitives, for the read routines of defined properties.
    TValueType ReadValue();
    TValueType NextValue();
    int64_t ReadInteger(); // vaInt8, vaInt16, vaInt32
    int64_t ReadInt64();   // also vaInt64
    double ReadFloat();    // vaExtended, vaDouble, vaSingle or an integer
    // A length stored as an integer or as a float (truncated); "Ungültiger Eigenschaftswert"
    // when it does not fit into 32 bits.
    int32_t ReadTruncatedInteger();
    std::string ReadString();
    std::string ReadIdent(); // vaIdent, and vaFalse/vaTrue/vaNull/vaNil as their names
    bool ReadBoolean();
    Variant ReadVariant();
    void ReadListBegin();
    void ReadListEnd();
    bool EndOfList() { return NextValue() == TValueType::vaNull; }
    void SkipValue();
    std::string_view ReadShortString(); // valid until the next call
    void Read(void* buffer, size_t count);

    // TFiler
    void DefineProperty(std::string_view name, const std::function<void(TReader&)>& read,
                        const std::function<void(TWriter&)>& write, bool hasData) override;
    void DefineBinaryProperty(std::string_view name, const std::function<void(TStream&)>& read,
                              const std::function<void(TStream&)>& write, bool hasData) override;
    bool IsReading() const override { return true; }

private:
    uint8_t ReadByte();
    uint8_t PeekByte();
    template <typename T> T ReadLE();
    int64_t Remaining() const;
    void CheckRemaining(uint64_t count) const;
    void Skip(uint64_t count);
    uint32_t ReadLength(); // a 4-byte length checked against what remains

    void ReadPrefix(uint8_t& flags, int& position);
    void ReadProperties(TPersistent& object);
    // Where to look first for the names of one stored object: the hint into its own property
    // list (see FindProperty), and the sub-object property of the last dotted name ("Font" of
    // "Font.Size") with the hint into that sub-object's list, since such names come in runs.
    struct TLookupHints {
        size_t Own = 0;
        const TClassInfo* PrefixClass = nullptr;
        const TPropInfo* PrefixProp = nullptr;
        std::string_view Prefix; // in PrefixName
        char PrefixName[32];
        size_t Sub = 0;
    };
    void ReadProperty(TPersistent& object, std::string_view path, TLookupHints& hints);
    void ReadPropValue(TPersistent& object, const TPropInfo& prop);
    void ReadCollection(TCollection& collection);
    void ReadChildren(TComponent& parent, int depth);
    void SkipValue(int depth);
    void CheckDepth(int depth) const;
    std::string ReadStringOfTag(TValueType tag);

    TStream& FStream;
    std::vector<uint8_t> FBuffer;
    size_t FBufferPos = 0;
    size_t FBufferEnd = 0;
    int64_t FStreamSize = 0;
    char FShortString[256] = {};

    // The defined property being looked for while DefineProperties runs.
    std::string_view FPropName;
    bool FPropFound = false;
    std::vector<TComponent*> FLoaded;
};

// Reads a complete object stream at the stream's position into root.
void ReadComponentFromStream(TStream& stream, TComponent& root);

} // namespace korvex
