#pragma once

#include "stream/object_stream.h"
#include "stream/persistent.h"
#include "stream/variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class TStream;

// Writes objects in the object stream format. Output is buffered; FlushBuffer (called by
// WriteComponent) hands it to the stream. Failures raise EWriteError "Stream-Schreibfehler".
class TWriter final : public TFiler {
public:
    explicit TWriter(TStream& stream, size_t bufferSize = 4096);
    ~TWriter() override;

    // Signature, then the root object with its properties and children.
    void WriteComponent(TComponent& root);
    void FlushBuffer();

    // Primitives, for the write routines of defined properties.
    void WriteValue(TValueType value);
    void WriteInteger(int64_t value); // smallest integer tag; vaInt64 beyond 32 bits
    void WriteFloat(double value);    // always vaExtended
    void WriteSingle(float value);
    void WriteString(std::string_view utf8);
    void WriteIdent(std::string_view ident);
    void WriteBoolean(bool value);
    void WriteVariant(const Variant& value);
    void WriteListBegin() { WriteValue(TValueType::vaList); }
    void WriteListEnd() { WriteValue(TValueType::vaNull); }
    void WriteShortString(std::string_view text);
    void Write(const void* data, size_t count);

    // TFiler
    void DefineProperty(std::string_view name, const std::function<void(TReader&)>& read,
                        const std::function<void(TWriter&)>& write, bool hasData) override;
    void DefineBinaryProperty(std::string_view name, const std::function<void(TStream&)>& read,
                              const std::function<void(TStream&)>& write, bool hasData) override;
    bool IsReading() const override { return false; }

private:
    void WriteObject(TComponent& object);
    void WriteProperties(TPersistent& object);
    void WriteProperty(TPersistent& object, const TPropInfo& prop);
    void WritePropName(std::string_view name);
    void WriteCollection(TCollection& collection);
    template <typename T> void WriteLE(T value);

    TStream& FStream;
    std::vector<uint8_t> FBuffer;
    size_t FBufferPos = 0;
    std::string FPropPath;
};

// Writes root as a complete object stream at the stream's position.
void WriteComponentToStream(TStream& stream, TComponent& root);

} // namespace korvex
