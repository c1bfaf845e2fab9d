/*
 * Keeps the process-wide list of device classes and the helpers file devices share: unit
 * conversions between microns, pixels, points and twips, zlib compression of a memory stream, CRLF
 * line writing and screen-font substitution. Lookups return pointers into the list's vector, so a
 * later Register or Unregister can invalidate them.
 */
#include "output/device_registry.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "platform/core/units.h"

#include <cmath>
#include <zlib.h>

namespace korvex {

TppDeviceRegistry& TppDeviceRegistry::Instance() {
    static TppDeviceRegistry registry;
    return registry;
}

void TppDeviceRegistry::Register(TppDeviceClass deviceClass) {
    // Names compare without regard to case, so the first class registered under a name wins and
    // later ones are dropped.
    for (const TppDeviceClass& c : FClasses)
        if (SameText(c.DeviceName, deviceClass.DeviceName))
            return; // added once
    FClasses.push_back(std::move(deviceClass));
}

void TppDeviceRegistry::Unregister(const std::string& deviceName) {
    std::erase_if(FClasses,
                  [&](const TppDeviceClass& c) { return SameText(c.DeviceName, deviceName); });
}

const TppDeviceClass* TppDeviceRegistry::Find(const std::string& deviceName) const {
    for (const TppDeviceClass& c : FClasses)
        if (SameText(c.DeviceName, deviceName))
            return &c;
    return nullptr;
}

std::vector<const TppDeviceClass*> TppDeviceRegistry::FileDeviceClasses() const {
    std::vector<const TppDeviceClass*> result;
    // Walking backwards puts the last registered class first.
    for (auto it = FClasses.rbegin(); it != FClasses.rend(); ++it)
        if (it->IsFileDevice)
            result.push_back(&*it);
    return result;
}

const TppDeviceClass* TppDeviceRegistry::FindFileDeviceClass(const std::string& text) const {
    // A match on either the name or the description counts, and the first one in registration
    // order is returned.
    for (const TppDeviceClass& c : FClasses)
        if (c.IsFileDevice && (SameText(c.DeviceName, text) || SameText(c.Description, text)))
            return &c;
    return nullptr;
}

int32_t TppFileDeviceUtils::MicronsToTwips(int32_t microns) {
    // Truncates toward zero: 25400 microns gives 1.00000054 inch, 1440.0008 twips, then 1440.
    return int32_t(std::trunc(InchPerMicron * microns * TwipsPerInch));
}

int32_t TppFileDeviceUtils::PixelsToTwips(int32_t pixels, int32_t ppi) {
    // Rounds: 96 pixels at 96 ppi give 1440 twips.
    return int32_t(Round(double(TwipsPerInch) * pixels / ppi));
}

int32_t TppFileDeviceUtils::PointsToTwips(double points) {
    return int32_t(Round(TwipsPerInch * points / 72.0));
}

int32_t TppFileDeviceUtils::TwipsToPixels(int32_t twips, int32_t ppi) {
    // Truncates: 100 twips at 96 ppi give 6.67, then 6 pixels.
    return int32_t(std::trunc(double(twips) / TwipsPerInch * ppi));
}

double TppFileDeviceUtils::PixelsToPoints(int32_t pixels, int32_t ppi) {
    return double(pixels) / ppi * 72.0;
}

bool TppFileDeviceUtils::IsFileDevice(const std::string& deviceName) {
    const TppDeviceClass* c = TppDeviceRegistry::Instance().Find(deviceName);
    return c && c->IsFileDevice;
}

void TppFileDeviceUtils::CompressStream(TMemoryStream& stream, int level) {
    // The source is copied before Clear, so a failed compression throws with the stream's content
    // unchanged.
    const std::vector<uint8_t> source = stream.Bytes();
    // compressBound gives the worst-case output size; compress2 writes the real size back into
    // size, which then trims the buffer.
    uLongf size = compressBound(uLong(source.size()));
    std::vector<uint8_t> compressed(size);
    if (compress2(compressed.data(), &size, source.data(), uLong(source.size()), level) != Z_OK)
        throw EWriteError("Stream-Schreibfehler");
    compressed.resize(size);
    stream.Clear();
    stream.Write(compressed.data(), compressed.size());
}

void TppFileDeviceUtils::WriteLine(TStream& stream, const std::string& line) {
    stream.Write(line.data(), line.size());
    // Lines always end in CRLF, whatever the platform.
    stream.Write("\r\n", 2);
}

std::string TppDeviceSubstitutions::SubstituteFont(const std::string& name) {
    static const std::pair<const char*, const char*> kSubstitutes[] = {
        {"Courier", "Courier New"},  {"Fixedsys", "Arial"},
        {"Modern", "Arial"},         {"MS Sans Serif", "Microsoft Sans Serif"},
        {"MS Serif", "Courier New"}, {"Small Fonts", "Arial"},
        {"System", "Arial"},         {"Terminal", "Arial"}};
    // Names not in the table come back unchanged.
    for (const auto& [from, to] : kSubstitutes)
        if (SameText(name, from))
            return to;
    return name;
}

} // namespace korvex
