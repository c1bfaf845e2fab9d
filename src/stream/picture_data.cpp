/*
 * Keeps a picture as an opaque graphic class name plus raw bytes and streams both through one
 * defined binary property, so reading and writing carry the bytes through unchanged.
 */
#include "stream/picture_data.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"

namespace korvex {

const TClassInfo& TPictureData::StaticClassInfo() {
    static const TClassInfo info("TPicture", &TPersistent::StaticClassInfo(), {});
    return info;
}

void TPictureData::SetGraphic(std::string graphicClass, std::vector<uint8_t> data) {
    FGraphicClass = std::move(graphicClass);
    FData = std::move(data);
}

void TPictureData::Clear() {
    FGraphicClass.clear();
    FData.clear();
}

void TPictureData::Assign(const TPictureData& source) {
    FGraphicClass = source.FGraphicClass;
    FData = source.FData;
}

void TPictureData::DefineProperties(TFiler& filer) {
    // Data is written only while storing is on and a graphic class is set.
    filer.DefineBinaryProperty(
        "Data",
        [this](TStream& stream) {
            // Layout: one length byte, the class name, then every byte up to the end of the given
            // stream as graphic data. An empty name clears the picture and discards those bytes.
            uint8_t length = 0;
            stream.ReadBuffer(&length, 1);
            std::string name(length, '\0');
            stream.ReadBuffer(name.data(), length);
            std::vector<uint8_t> data(size_t(stream.Size() - stream.Position()));
            stream.ReadBuffer(data.data(), data.size());
            if (name.empty()) {
                Clear();
            } else {
                SetGraphic(std::move(name), std::move(data));
            }
        },
        [this](TStream& stream) {
            // Writes the same layout; a name over 255 bytes cannot fit the length byte.
            if (FGraphicClass.size() > 255)
                throw EWriteError("Stream-Schreibfehler");
            const uint8_t length = uint8_t(FGraphicClass.size());
            stream.Write(&length, 1);
            stream.Write(FGraphicClass.data(), FGraphicClass.size());
            stream.Write(FData.data(), FData.size());
        },
        FStoreData && !Empty());
}

} // namespace korvex
