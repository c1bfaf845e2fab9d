#pragma once

#include "pdf/pdf_objects.h"
#include "pdf/pdf_writer.h"

#include "output/pdf_settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The digital signature of a finished PDF: a PKCS#12 certificate read with OpenSSL, an invisible
// signature field on the first page, the signature dictionary with reserved /Contents and
// /ByteRange, and the detached CMS (PKCS#7) signature written into the reserved space once the
// whole file is written.

namespace korvex {

// The key and certificate chain of a PKCS#12 file. Load throws EPrintError
// "Error: Could not process .pfx/.p12 certificate file: " with OpenSSL's reason; Sign throws
// "Error: p7b certificate signing failed: " with its reason.
class TppPDFSigner {
public:
    ~TppPDFSigner();
    TppPDFSigner(const TppPDFSigner&) = delete;
    TppPDFSigner& operator=(const TppPDFSigner&) = delete;

    static std::unique_ptr<TppPDFSigner> Load(const std::string& fileName,
                                              const std::string& password);
    // A detached signature (DER) of the bytes the reader hands out piece by piece; read
    // returns 0 at the end.
    std::string Sign(const std::function<size_t(char* buffer, size_t size)>& read) const;
    // Room for this certificate's signature, in bytes.
    size_t SignatureCapacity() const { return FCapacity; }

private:
    TppPDFSigner() = default;
    void* FKey = nullptr;         // EVP_PKEY
    void* FCertificate = nullptr; // X509
    void* FChain = nullptr;       // STACK_OF(X509)
    size_t FCapacity = 0;
};

// The invisible signature field (a widget annotation) on the first page.
class TppPDFSignatureField final : public TppPDFAction {
public:
    std::string FieldName;
    int32_t SignatureReference = 0;
    int32_t PageReference = 0;
    void SaveAction(TppPDFXref& xref) override;
};

// The signature dictionary. Write leaves /Contents as zeros and /ByteRange blank; Sign fills
// both into the finished file.
class TppPDFDigitalSignature final : public TppPDFObject {
public:
    TppPDFDigitalSignature(const TppPDFDigitalSignatureSettings& settings,
                           const TppPDFDateTime& date, size_t capacity);
    void Write(TStream& stream, int32_t number) override;
    // The file must be complete: reads it, signs all but the /Contents string and writes the
    // signature and the byte ranges in place.
    void Sign(TStream& file, const TppPDFSigner& signer) const;

private:
    std::string FReason, FLocation, FContactInfo;
    TppPDFDateTime FDate;
    size_t FCapacity;
    int64_t FContentsStart = 0; // offset of "<"
    int64_t FByteRangePosition = 0;
};

// The interactive form dictionary (/AcroForm).
class TppPDFForm final : public TppPDFObject {
public:
    bool Signed = false;
    bool NeedAppearances = false;
    std::vector<int32_t> Fields;
    // Resource name and object number of each standard font, for readers that build a
    // field's look themselves.
    std::vector<std::pair<std::string, int32_t>> Fonts;
    void Write(TStream& stream, int32_t number) override;
};

} // namespace korvex
