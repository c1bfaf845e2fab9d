#pragma once

#include "pdf/pdf_device.h"
#include "pdf/pdf_writer.h"

#include "output/pdf_settings.h"

#include <cstdint>
#include <string>
#include <vector>

// What PDF/A adds to a document: the XMP metadata packet, the output intent with its sRGB
// profile, and the devices that choose a PDF/A format.

namespace korvex {

// What the metadata says about an embedded e-invoice (PDF/A-3 invoice variant).
struct TppPDFInvoiceInfo {
    std::string DocumentFileName; // "factur-x.xml", ...
    std::string Version;          // "1p0", "2p0"
    std::string ConformanceLevel; // "EN 16931", "XRECHNUNG", ...
    std::string NamespacePrefix;  // "fx", "zf" or "ferd"
    std::string NamespaceURI;
};

// The XMP metadata stream. Its packet is built at construction; OnGetPDFMetaData of the device
// may change the lines before they are written at registration. The packet is UTF-8 (XMP
// allows nothing else) and, in an encrypted document, encrypted like every other stream.
class TppPDFMetaData final : public TppPDFObject {
public:
    TppPDFMetaData(const TppPDFSettings& settings, const TppPDFDateTime& creationDate,
                   const TppPDFInvoiceInfo* invoice);

    std::vector<std::string>& Lines() { return FLines; }
    const std::vector<std::string>& Lines() const { return FLines; }
    void Write(TStream& stream, int32_t number) override;

    // "yyyy-mm-ddThh:nn:ss+hh:mm"
    static std::string XMPDate(const TppPDFDateTime& dateTime);
    // Text for an element's content: &, < and > escaped.
    static std::string XMLText(const std::string& utf8);

private:
    std::vector<std::string> FLines;
};

// The output intent; registering it also registers the profile right after it.
class TppPDFOutputIntent final : public TppPDFObject {
public:
    void Write(TStream& stream, int32_t number) override;
};

// The ICC profile of the output intent: sRGB IEC61966-2.1, made by Little CMS, version 2 so
// that PDF/A-1 accepts it too. Written uncompressed.
class TppPDFOutputProfile final : public TppPDFObject {
public:
    void Write(TStream& stream, int32_t number) override;
    // The profile bytes ("kxsRGB"), made once per process. Throws EPrintError when Little CMS
    // cannot make it.
    static const std::vector<uint8_t>& ProfileData();
};

// PDF devices that only choose their format before the PDF device's job runs.
class TppPDFADevice : public TppPDFDevice {
public:
    std::string DeviceName() const override { return "PDFA"; }
    std::string DefaultExtFilter() const override { return "PDF/A files|*.pdf"; }
    std::string DeviceDescription() const override;
    void StartJob() override;

protected:
    virtual TppPDFAFormatType Format() const { return TppPDFAFormatType::pafPDFA1; }
};

class TppPDFA2Device final : public TppPDFADevice {
public:
    std::string DeviceName() const override { return "PDFA2"; }

protected:
    TppPDFAFormatType Format() const override { return TppPDFAFormatType::pafPDFA2; }
};

class TppPDFA3Device final : public TppPDFADevice {
public:
    std::string DeviceName() const override { return "PDFA3"; }

protected:
    TppPDFAFormatType Format() const override { return TppPDFAFormatType::pafPDFA3; }
};

class TppPDFA3ZFDevice final : public TppPDFADevice {
public:
    std::string DeviceName() const override { return "PDFA3ZUGFeRD"; }
    std::string DeviceDescription() const override;

protected:
    TppPDFAFormatType Format() const override { return TppPDFAFormatType::pafPDFA3_ZUGFeRD; }
};

} // namespace korvex
