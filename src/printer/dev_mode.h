#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

// The fields of a Windows DEVMODE settings block that printing uses. Archives may carry such a
// block (the page setup's "DevMode"); it comes from another machine and is outside data: each
// field is taken only when its flag is set and it lies inside both the block and the size the
// block declares for itself.
struct TDevMode {
    // dmFields flags
    static constexpr uint32_t DM_ORIENTATION = 0x1;
    static constexpr uint32_t DM_PAPERSIZE = 0x2;
    static constexpr uint32_t DM_PAPERLENGTH = 0x4;
    static constexpr uint32_t DM_PAPERWIDTH = 0x8;
    static constexpr uint32_t DM_COPIES = 0x100;
    static constexpr uint32_t DM_DEFAULTSOURCE = 0x200;
    static constexpr uint32_t DM_COLOR = 0x800;
    static constexpr uint32_t DM_DUPLEX = 0x1000;
    static constexpr uint32_t DM_COLLATE = 0x8000;
    static constexpr uint32_t DM_FORMNAME = 0x10000;

    static constexpr int16_t DMORIENT_PORTRAIT = 1;
    static constexpr int16_t DMORIENT_LANDSCAPE = 2;
    static constexpr int16_t DMDUP_SIMPLEX = 1;
    static constexpr int16_t DMDUP_VERTICAL = 2;
    static constexpr int16_t DMDUP_HORIZONTAL = 3;
    static constexpr int16_t DMCOLOR_MONOCHROME = 1;
    static constexpr int16_t DMCOLOR_COLOR = 2;
    static constexpr size_t kWideSize = 220; // sizeof(DEVMODEW)

    uint32_t Fields = 0;
    int16_t Orientation = 0;
    int16_t PaperSize = 0;
    int16_t PaperLength = 0; // tenths of a millimetre
    int16_t PaperWidth = 0;  // tenths of a millimetre
    int16_t Copies = 0;
    int16_t DefaultSource = 0;
    int16_t Color = 0;
    int16_t Duplex = 0;
    int16_t Collate = 0;
    std::string DeviceName; // UTF-8
    std::string FormName;   // UTF-8

    bool Has(uint32_t flag) const { return (Fields & flag) != 0; }
    void Set(uint32_t flag, bool on) { Fields = on ? (Fields | flag) : (Fields & ~flag); }

    // Reads a DEVMODEW block, or a DEVMODEA block when the block does not have the wide form.
    // Throws EReadError when it is neither. Flags of fields that the block does not really
    // contain are cleared.
    static TDevMode Read(const std::vector<uint8_t>& block);
    // A DEVMODEW block of 220 bytes without driver data.
    std::vector<uint8_t> Write() const;
};

} // namespace korvex
