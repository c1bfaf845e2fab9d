#pragma once

#include "stream/persistent.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

// A picture as it is stored: the graphic's class name ("TBitmap", "TJPEGImage", "TMetafile",
// "TPngImage", "TGIFImage", ...) and the graphic's own data exactly as it follows the name in
// the defined binary property "Data". Decoding is the platform's business; here the bytes are
// kept so that they are written back unchanged.
class TPictureData final : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool Empty() const { return FGraphicClass.empty(); }
    const std::string& GraphicClass() const { return FGraphicClass; }
    const std::vector<uint8_t>& Data() const { return FData; }
    void SetGraphic(std::string graphicClass, std::vector<uint8_t> data);
    void Clear();
    void Assign(const TPictureData& source);
    bool operator==(const TPictureData& other) const {
        return FGraphicClass == other.FGraphicClass && FData == other.FData;
    }

    void DefineProperties(TFiler& filer) override;

    // Whether the picture is written; a draw command may switch storing off.
    bool StoreData() const { return FStoreData; }
    void SetStoreData(bool store) { FStoreData = store; }

private:
    std::string FGraphicClass;
    std::vector<uint8_t> FData;
    bool FStoreData = true;
};

} // namespace korvex
