/*
 * Builds the PDF/A parts of a document: the XMP metadata packet, the output intent, and the
 * embedded sRGB ICC profile that the intent points to. It also supplies a device that forces the
 * settings' PDF/A format before a job starts. The metadata constructor assembles the packet as a
 * list of lines; Write joins them, encrypts them and writes them as a stream. The output intent
 * names object number + 1 as its profile, so a TppPDFOutputProfile must be numbered right after
 * it. The profile bytes are made once per process with Little CMS and shared by all later calls.
 */
#include "pdf/pdf_pdfa.h"

#include "platform/core/errors.h"
#include "resources/messages.h"

#include <lcms2.h>

#include <memory>
#include <mutex>

namespace korvex {

namespace {

using U = TppPDFUtils;

std::string TwoDigits(int32_t value) {
    // Only the last two decimal digits are kept: 7 gives "07" and 2024 gives "24".
    return std::string{char('0' + (value / 10) % 10), char('0' + value % 10)};
}

// A multi-localised text tag of a profile, in the type the profile's version asks for.
void WriteTextTag(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    // The unique_ptr frees the MLU on every path, including the throw. The one entry is tagged
    // with the language "en" and the country "US".
    std::unique_ptr<cmsMLU, decltype(&cmsMLUfree)> mlu(cmsMLUalloc(nullptr, 1), &cmsMLUfree);
    if (!mlu || !cmsMLUsetASCII(mlu.get(), "en", "US", text) ||
        !cmsWriteTag(profile, tag, mlu.get()))
        throw EPrintError("Das sRGB-Farbprofil für PDF/A lässt sich nicht erzeugen.");
}

std::vector<uint8_t> MakeSRGBProfile() {
    const auto fail = [] {
        throw EPrintError("Das sRGB-Farbprofil für PDF/A lässt sich nicht erzeugen.");
    };
    using TProfile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
    // The source is only read from; both profiles are closed by their unique_ptr when the function
    // returns or throws.
    const TProfile source(cmsCreate_sRGBProfile(), &cmsCloseProfile);
    // Little CMS makes version 4 profiles; PDF/A-1 allows version 2 only (ICC.1:1998-09). The
    // version is set before any tag is written because Little CMS picks each tag's type by it:
    // curves become curveType, texts textDescriptionType. Colorants, white point and
    // adaptation matrix are those of Little CMS's own sRGB profile.
    const TProfile profile(cmsCreateProfilePlaceholder(nullptr), &cmsCloseProfile);
    if (!source || !profile)
        fail();
    // Called before any cmsWriteTag, as the comment above requires; moving it after a tag write
    // would leave that tag in its version 4 type.
    cmsSetProfileVersion(profile.get(), 2.1);
    cmsSetDeviceClass(profile.get(), cmsSigDisplayClass);
    cmsSetColorSpace(profile.get(), cmsSigRgbData);
    cmsSetPCS(profile.get(), cmsSigXYZData);
    cmsSetHeaderRenderingIntent(profile.get(), INTENT_PERCEPTUAL);
    WriteTextTag(profile.get(), cmsSigProfileDescriptionTag, "sRGB IEC61966-2.1");
    WriteTextTag(profile.get(), cmsSigCopyrightTag, "No copyright, use freely");
    // Each tag is read from the source and written unchanged. A missing tag or a failed write
    // aborts the whole profile.
    for (const cmsTagSignature tag :
         {cmsSigMediaWhitePointTag, cmsSigRedColorantTag, cmsSigGreenColorantTag,
          cmsSigBlueColorantTag, cmsSigChromaticAdaptationTag}) {
        void* data = cmsReadTag(source.get(), tag);
        if (!data || !cmsWriteTag(profile.get(), tag, data))
            fail();
    }
    // The sRGB transfer function sampled at 1024 points: a compact curveType table.
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source.get(), cmsSigRedTRCTag));
    if (!curve)
        fail();
    std::vector<cmsUInt16Number> table(1024);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = cmsEvalToneCurve16(curve, cmsUInt16Number((i * 65535) / (table.size() - 1)));
    std::unique_ptr<cmsToneCurve, decltype(&cmsFreeToneCurve)> sampled(
        cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data()),
        &cmsFreeToneCurve);
    if (!sampled)
        fail();
    // One sampled curve object is written under all three tags.
    for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
        if (!cmsWriteTag(profile.get(), tag, sampled.get()))
            fail();
    cmsUInt32Number size = 0;
    // The first call, with no buffer, only reports the size. The second fills the buffer and may
    // report a smaller size, hence the resize.
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        fail();
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        fail();
    bytes.resize(size);
    return bytes;
}

// The end of a stream object whose dictionary is started: the length, the data and "endobj".
void WriteRawStream(TppPDFObject& object, TStream& stream, const std::string& dictionaryStart,
                    const std::vector<uint8_t>& data) {
    // The caller has already written "<<" and its other entries. This writes the dictionaryStart
    // key, reserves the length number and closes the dictionary, then writes the data and patches
    // the length to data.size().
    U::WriteMem(stream, dictionaryStart);
    const int64_t reserved = U::WriteReservedLength(stream);
    U::WriteLine(stream, "");
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, "stream");
    // Empty data writes nothing between "stream" and the final end of line, and the patched length
    // is 0.
    if (!data.empty())
        stream.Write(data.data(), data.size());
    U::WriteLine(stream, "");
    U::WriteLine(stream, "endstream");
    object.WriteObjectEnd(stream);
    U::PatchLength(stream, reserved, int64_t(data.size()));
}

} // namespace

std::string TppPDFMetaData::XMPDate(const TppPDFDateTime& d) {
    // The year is padded to four digits (987 becomes "0987"). The offset in minutes is split into
    // hours and minutes with its own sign: -90 gives "-01:30" and 0 gives "+00:00".
    std::string year = U::IntToStr(d.Year);
    while (year.size() < 4)
        year.insert(0, "0");
    int32_t offset = d.UtcOffsetMinutes;
    const char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    return year + "-" + TwoDigits(d.Month) + "-" + TwoDigits(d.Day) + "T" + TwoDigits(d.Hour) +
           ":" + TwoDigits(d.Minute) + ":" + TwoDigits(d.Second) + sign + TwoDigits(offset / 60) +
           ":" + TwoDigits(offset % 60);
}

std::string TppPDFMetaData::XMLText(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Works byte by byte. Bytes of multibyte UTF-8 sequences are all 0x80 or above, so they never
    // match and pass through unchanged. Quotes are not replaced.
    for (const char c : utf8) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

TppPDFMetaData::TppPDFMetaData(const TppPDFSettings& settings, const TppPDFDateTime& creationDate,
                               const TppPDFInvoiceInfo* invoice) {
    auto& l = FLines;
    // The begin attribute holds the UTF-8 byte order mark, written as three escaped bytes.
    l.push_back("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
    l.push_back("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">");
    l.push_back("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">");
    // Without PDF/A, only the lines from the settings' own metadata go inside rdf:RDF.
    if (settings.PDFA()) {
        const TppPDFAFormatType format = settings.PDFAFormat();
        // Any format other than PDF/A-1 and PDF/A-2 is written as part 3. The conformance level is
        // always B.
        const char* part = format == TppPDFAFormatType::pafPDFA1   ? "1"
                           : format == TppPDFAFormatType::pafPDFA2 ? "2"
                                                                   : "3";
        l.push_back("<rdf:Description rdf:about=\"\" "
                    "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">");
        l.push_back(std::string("<pdfaid:part>") + part + "</pdfaid:part>");
        l.push_back("<pdfaid:conformance>B</pdfaid:conformance>");
        l.push_back("</rdf:Description>");
        l.push_back("<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">");
        l.push_back("<pdf:Producer>Korvex</pdf:Producer>");
        l.push_back("<pdf:Keywords>" + XMLText(settings.Keywords()) + "</pdf:Keywords>");
        l.push_back("<pdf:PDFVersion>1.7</pdf:PDFVersion>");
        l.push_back("</rdf:Description>");
        l.push_back("<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">");
        l.push_back("<xmp:CreatorTool>" + XMLText(settings.Creator()) + "</xmp:CreatorTool>");
        l.push_back("<xmp:CreateDate>" + XMPDate(creationDate) + "</xmp:CreateDate>");
        l.push_back("</rdf:Description>");
        l.push_back("<rdf:Description rdf:about=\"\" "
                    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">");
        l.push_back("<dc:format>application/pdf</dc:format>");
        l.push_back("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
                    XMLText(settings.Title()) + "</rdf:li></rdf:Alt></dc:title>");
        l.push_back("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
                    XMLText(settings.Subject()) + "</rdf:li></rdf:Alt></dc:description>");
        l.push_back("<dc:creator><rdf:Seq><rdf:li>" + XMLText(settings.Author()) +
                    "</rdf:li></rdf:Seq></dc:creator>");
        l.push_back("</rdf:Description>");
        // The invoice's prefix and namespace URI are inserted as given, both in the xmlns
        // attribute and in the schema's namespaceURI. Only the element values pass through
        // XMLText.
        if (invoice) {
            const std::string& p = invoice->NamespacePrefix;
            l.push_back("<rdf:Description rdf:about=\"\" xmlns:" + p + "=\"" +
                        invoice->NamespaceURI + "\">");
            l.push_back("<" + p + ":DocumentType>INVOICE</" + p + ":DocumentType>");
            l.push_back("<" + p + ":DocumentFileName>" + XMLText(invoice->DocumentFileName) + "</" +
                        p + ":DocumentFileName>");
            l.push_back("<" + p + ":Version>" + XMLText(invoice->Version) + "</" + p + ":Version>");
            l.push_back("<" + p + ":ConformanceLevel>" + XMLText(invoice->ConformanceLevel) + "</" +
                        p + ":ConformanceLevel>");
            l.push_back("</rdf:Description>");
            // The PDF/A extension schema that declares the four properties above.
            l.push_back("<rdf:Description rdf:about=\"\" "
                        "xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
                        "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
                        "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">");
            l.push_back("<pdfaExtension:schemas>");
            l.push_back("<rdf:Bag>");
            l.push_back("<rdf:li rdf:parseType=\"Resource\">");
            l.push_back("<pdfaSchema:schema>ZUGFeRD PDFA Extension Schema</pdfaSchema:schema>");
            l.push_back("<pdfaSchema:namespaceURI>" + invoice->NamespaceURI +
                        "</pdfaSchema:namespaceURI>");
            l.push_back("<pdfaSchema:prefix>" + p + "</pdfaSchema:prefix>");
            l.push_back("<pdfaSchema:property>");
            l.push_back("<rdf:Seq>");
            // Name and description pairs; each property is declared with the valueType Text and
            // the category external.
            const char* const properties[4][2] = {
                {"DocumentFileName", "Name of the embedded XML invoice file"},
                {"DocumentType", "INVOICE"},
                {"Version", "The actual version of the ZUGFeRD XML schema"},
                {"ConformanceLevel", "The conformance level of the embedded ZUGFeRD data"}};
            for (const auto& property : properties) {
                l.push_back("<rdf:li rdf:parseType=\"Resource\">");
                l.push_back(std::string("<pdfaProperty:name>") + property[0] +
                            "</pdfaProperty:name>");
                l.push_back("<pdfaProperty:valueType>Text</pdfaProperty:valueType>");
                l.push_back("<pdfaProperty:category>external</pdfaProperty:category>");
                l.push_back(std::string("<pdfaProperty:description>") + property[1] +
                            "</pdfaProperty:description>");
                l.push_back("</rdf:li>");
            }
            l.push_back("</rdf:Seq>");
            l.push_back("</pdfaSchema:property>");
            l.push_back("</rdf:li>");
            l.push_back("</rdf:Bag>");
            l.push_back("</pdfaExtension:schemas>");
            l.push_back("</rdf:Description>");
        }
    }
    // The settings' own metadata lines follow in both PDF/A and other documents, always inside
    // rdf:RDF.
    for (const std::string& line : settings.MetaData().Lines())
        l.push_back(line);
    l.push_back("</rdf:RDF>");
    l.push_back("</x:xmpmeta>");
    l.push_back("<?xpacket end=\"w\"?>");
}

void TppPDFMetaData::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
    std::string packet;
    for (const std::string& line : FLines) {
        // Every line gets a CRLF, including the closing xpacket line.
        packet += line;
        packet += "\r\n";
    }
    // The whole packet is encrypted as one string, so the stream's /Length is the size of the
    // encrypted bytes.
    const std::string data = EncryptBytes(packet);
    WriteObjectStart(stream);
    U::WriteLine(stream, "<<");
    U::WriteLine(stream, "/Type /Metadata");
    U::WriteLine(stream, "/Subtype /XML");
    // The dictionary is still open here; WriteRawStream adds /Length, closes it and writes the
    // data.
    WriteRawStream(*this, stream, "/Length ", std::vector<uint8_t>(data.begin(), data.end()));
}

void TppPDFOutputIntent::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
    WriteObjectStart(stream);
    U::WriteLine(stream, "<<");
    U::WriteLine(stream, "/Type /OutputIntent");
    // GTS_PDFA1 is the output intent subtype written here whatever PDF/A part the document claims.
    U::WriteLine(stream, "/S /GTS_PDFA1");
    // The destination profile is assumed to be the next object number, so the document must
    // register TppPDFOutputProfile immediately after this object.
    U::WriteLine(stream, "/DestOutputProfile " + U::IntToStr(number + 1) + " 0 R");
    U::WriteLine(stream, "/OutputConditionIdentifier (sRGB IEC61966-2.1)");
    U::WriteLine(stream, ">>");
    WriteObjectEnd(stream);
}

const std::vector<uint8_t>& TppPDFOutputProfile::ProfileData() {
    static std::once_flag once;
    static std::vector<uint8_t> profile;
    // Concurrent first calls wait for a single build. If MakeSRGBProfile throws, call_once passes
    // the exception on and leaves the flag unset, so a later call builds again.
    std::call_once(once, [] { profile = MakeSRGBProfile(); });
    if (profile.empty())
        throw EPrintError("Das sRGB-Farbprofil für PDF/A lässt sich nicht erzeugen.");
    return profile;
}

void TppPDFOutputProfile::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
    // Fetched before the object start, so a failure throws before any of this object is written.
    const std::vector<uint8_t>& profile = ProfileData();
    WriteObjectStart(stream);
    U::WriteLine(stream, "<<");
    // Three colour components, matching the RGB colour space of the profile.
    U::WriteLine(stream, "/N 3");
    WriteRawStream(*this, stream, "/Length ", profile);
}

std::string TppPDFADevice::DeviceDescription() const {
    return "PDF/A " + ppLoadStr(1074);
}

std::string TppPDFA3ZFDevice::DeviceDescription() const {
    return "PDF/A-3 ZUGFeRD " + ppLoadStr(1074);
}

void TppPDFADevice::StartJob() {
    // When the settings name a PDF/A format other than the device's own, a copy carrying the
    // device's format replaces them. This runs before the base StartJob, so the rest of the job
    // reads the device's format.
    if (PDFSettings().PDFAFormat() != Format()) {
        TppPDFSettings settings;
        settings.Assign(PDFSettings());
        settings.SetPDFAFormat(Format());
        SetPDFSettings(settings);
    }
    TppPDFDevice::StartJob();
}

} // namespace korvex
