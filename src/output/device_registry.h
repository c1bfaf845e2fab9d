#pragma once

#include "output/device.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvex {

// A registered device class: its name, what kind of device it is and how to make one.
struct TppDeviceClass {
    std::string DeviceName;
    bool IsFileDevice = false;
    bool IsScreenDevice = false;
    std::string DefaultExt;
    std::string DefaultExtFilter;
    std::string Description;
    std::function<std::unique_ptr<TppDevice>()> Create;
};

// Process-wide ordered list of device classes; names are found without regard to case. Only
// devices that exist are registered, so an unknown name gives none.
class TppDeviceRegistry {
public:
    static TppDeviceRegistry& Instance();

    template <typename T> void RegisterDevice() {
        const T sample;
        TppDeviceClass c;
        c.DeviceName = sample.DeviceName();
        c.IsScreenDevice = sample.IsScreenDevice();
        if constexpr (std::is_base_of_v<TppFileDevice, T>) {
            c.IsFileDevice = true;
            c.DefaultExt = sample.DefaultExt();
            c.DefaultExtFilter = sample.DefaultExtFilter();
            c.Description = sample.DeviceDescription();
        }
        c.Create = [] { return std::unique_ptr<TppDevice>(new T()); };
        Register(std::move(c));
    }
    void Register(TppDeviceClass deviceClass);
    void Unregister(const std::string& deviceName);

    const TppDeviceClass* Find(const std::string& deviceName) const;
    // File-device classes, last registered first.
    std::vector<const TppDeviceClass*> FileDeviceClasses() const;
    // The first file-device class whose name or description equals the text.
    const TppDeviceClass* FindFileDeviceClass(const std::string& nameOrDescription) const;

private:
    std::vector<TppDeviceClass> FClasses;
};

// Helpers shared by the file devices.
class TppFileDeviceUtils {
public:
    static constexpr int32_t TwipsPerInch = 1440;
    static constexpr double InchPerMicron = 0.0000393701;

    static int32_t MicronsToTwips(int32_t microns);
    static int32_t PixelsToTwips(int32_t pixels, int32_t ppi);
    static int32_t PointsToTwips(double points);
    static int32_t TwipsToPixels(int32_t twips, int32_t ppi);
    static double PixelsToPoints(int32_t pixels, int32_t ppi);
    static bool IsFileDevice(const std::string& deviceName);
    // Replaces the stream's content by its zlib form at the level (0, 1, -1 default, 9).
    static void CompressStream(TMemoryStream& stream, int level);
    static void WriteLine(TStream& stream, const std::string& line);
};

// Screen font names that devices replace by an installed face.
class TppDeviceSubstitutions {
public:
    static std::string SubstituteFont(const std::string& name);
};

} // namespace korvex
