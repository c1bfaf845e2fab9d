/*
 * Signs a finished PDF with a detached CMS (PKCS#7) signature. TppPDFSigner::Load reads a PKCS#12
 * file into a key, a certificate and a chain, then signs empty content once to size the reserved
 * space. TppPDFDigitalSignature::Write reserves a zero-filled hex /Contents string of twice that
 * capacity and a blank /ByteRange slot, and records both offsets. Once the whole file is written,
 * TppPDFDigitalSignature::Sign fills in the byte ranges, streams every byte outside the /Contents
 * string through TppPDFSigner::Sign, and writes the hex signature over the zeros.
 * TppPDFSignatureField and TppPDFForm write the widget and the form dictionary that point at the
 * signature.
 */
#include "pdf/pdf_signature.h"

#include "platform/core/errors.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

// After the headers: calls to the functions they declare go through the libraries
// opened on first use.
#include "pdf/late_libraries.h"

#include <algorithm>
#include <functional>

namespace korvex {

namespace {

using U = TppPDFUtils;

constexpr const char* kCertificateError = "Error: Could not process .pfx/.p12 certificate file: ";
constexpr const char* kSigningError = "Error: p7b certificate signing failed: ";
// Three numbers of up to ten digits with their blanks.
constexpr size_t kByteRangeWidth = 34;

// Drains OpenSSL's thread error queue and keeps only the last code taken, so no stale entries
// remain for the next call; an empty queue gives "unknown error".
std::string OpenSSLReason() {
    unsigned long code = 0, last = 0;
    while ((code = ERR_get_error()) != 0)
        last = code;
    if (last == 0)
        return "unknown error";
    char text[256];
    ERR_error_string_n(last, text, sizeof text);
    return text;
}

// Deleters let unique_ptr free each OpenSSL object on every throw path below.
struct TBioFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct TCmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct TP12Free {
    void operator()(PKCS12* p12) const { PKCS12_free(p12); }
};

} // namespace

// Frees what PKCS12_parse handed over; these OpenSSL free functions accept null, so a signer whose
// Load threw partway is released as well.
TppPDFSigner::~TppPDFSigner() {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(FKey));
    X509_free(static_cast<X509*>(FCertificate));
    sk_X509_pop_free(static_cast<STACK_OF(X509)*>(FChain), X509_free);
}

std::unique_ptr<TppPDFSigner> TppPDFSigner::Load(const std::string& fileName,
                                                 const std::string& password) {
    // Stale queued errors would otherwise be reported as this load's reason.
    ERR_clear_error();
    std::unique_ptr<TppPDFSigner> signer(new TppPDFSigner());
    std::unique_ptr<BIO, TBioFree> file(BIO_new_file(fileName.c_str(), "rb"));
    if (!file)
        throw EPrintError(kCertificateError + OpenSSLReason());
    std::unique_ptr<PKCS12, TP12Free> p12(d2i_PKCS12_bio(file.get(), nullptr));
    if (!p12)
        throw EPrintError(kCertificateError + OpenSSLReason());
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (!PKCS12_parse(p12.get(), password.c_str(), &key, &certificate, &chain))
        throw EPrintError(kCertificateError + OpenSSLReason());
    // Ownership moves to the signer before the check below, so a throw for a missing key or
    // certificate still frees whatever was parsed through the destructor.
    signer->FKey = key;
    signer->FCertificate = certificate;
    signer->FChain = chain;
    if (!key || !certificate)
        throw EPrintError(std::string(kCertificateError) +
                          "the file holds no private key with its certificate");
    // The signature's size is known from a trial: the same certificate and key give the same
    // length within a few bytes (the signing time and the signature value may vary).
    const std::string trial = signer->Sign([](char*, size_t) { return size_t(0); });
    // The reader returns 0 at once, so the trial signs empty content; 1024 bytes of slack absorb
    // the variation. Example: a 1800-byte trial gives a capacity of 2824 and a /Contents string of
    // 5648 hex digits.
    signer->FCapacity = trial.size() + 1024;
    return signer;
}

// Builds the signature in streaming mode: the bytes written into the BIO from CMS_dataInit are
// digested as they pass, CMS_dataFinal computes the signature, and the DER encoding is measured
// first and then written.
std::string TppPDFSigner::Sign(const std::function<size_t(char*, size_t)>& read) const {
    ERR_clear_error();
    // CMS_PARTIAL with CMS_STREAM defers signing until CMS_dataFinal; CMS_BINARY passes the bytes
    // untranslated; CMS_DETACHED keeps the content out of the result.
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_STREAM;
    std::unique_ptr<CMS_ContentInfo, TCmsFree> cms(
        CMS_sign(static_cast<X509*>(FCertificate), static_cast<EVP_PKEY*>(FKey),
                 static_cast<STACK_OF(X509)*>(FChain), nullptr, flags));
    if (!cms)
        throw EPrintError(kSigningError + OpenSSLReason());
    std::unique_ptr<BIO, TBioFree> data(CMS_dataInit(cms.get(), nullptr));
    if (!data)
        throw EPrintError(kSigningError + OpenSSLReason());
    std::vector<char> buffer(size_t(1) << 16);
    // Reads 64 KiB at a time until the reader returns 0; a short BIO write is treated as failure.
    for (size_t n; (n = read(buffer.data(), buffer.size())) > 0;)
        if (BIO_write(data.get(), buffer.data(), int(n)) != int(n))
            throw EPrintError(kSigningError + OpenSSLReason());
    if (!CMS_dataFinal(cms.get(), data.get()))
        throw EPrintError(kSigningError + OpenSSLReason());
    // The first call with a null buffer only returns the length; the second writes into der.
    const int size = i2d_CMS_ContentInfo(cms.get(), nullptr);
    if (size <= 0)
        throw EPrintError(kSigningError + OpenSSLReason());
    std::string der(size_t(size), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_CMS_ContentInfo(cms.get(), &out);
    return der;
}

void TppPDFSignatureField::SaveAction(TppPDFXref&) {
    TStream& stream = *FOutputStream;
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Type /Annot");
    U::WriteLine(stream, "/Subtype /Widget");
    U::WriteLine(stream, "/FT /Sig");
    // Invisible: no area, printed and locked.
    U::WriteLine(stream, "/Rect [0 0 0 0]");
    U::WriteLine(stream, "/F 132");
    U::WriteLine(stream, "/T " + HexString(U::Utf8ToCP1252(FieldName)));
    U::WriteLine(stream, "/V " + U::IntToStr(SignatureReference) + " 0 R");
    // A page reference of 0 means none is known, so /P is left out.
    if (PageReference)
        U::WriteLine(stream, "/P " + U::IntToStr(PageReference) + " 0 R");
    U::WriteLine(stream, ">>");
    WriteObjectEnd(stream);
}

TppPDFDigitalSignature::TppPDFDigitalSignature(const TppPDFDigitalSignatureSettings& settings,
                                               const TppPDFDateTime& date, size_t capacity)
    : FReason(settings.Reason()), FLocation(settings.Location()),
      FContactInfo(settings.ContactInfo()), FDate(date), FCapacity(capacity) {}

void TppPDFDigitalSignature::Write(TStream& stream, int32_t number) {
    // The base Write records the stream and the object number, which WriteObjectStart needs.
    TppPDFObject::Write(stream, number);
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Type /Sig");
    U::WriteLine(stream, "/Filter /Adobe.PPKLite");
    U::WriteLine(stream, "/SubFilter /adbe.pkcs7.detached");
    U::WriteLine(stream, "/Reason " + HexString(U::Utf8ToCP1252(FReason)));
    U::WriteLine(stream, "/Location " + HexString(U::Utf8ToCP1252(FLocation)));
    U::WriteLine(stream, "/ContactInfo " + HexString(U::Utf8ToCP1252(FContactInfo)));
    U::WriteLine(stream, "/M " + HexString("D:" + U::DateToPDF(FDate)));
    // The signature itself is never encrypted (ISO 32000-1, 7.6.1).
    U::WriteMem(stream, "/Contents ");
    // The string spans FCapacity * 2 hex digits plus its two angle brackets, which Sign relies on
    // to find where it ends.
    FContentsStart = stream.Position();
    U::WriteLine(stream, "<" + std::string(FCapacity * 2, '0') + ">");
    U::WriteMem(stream, "/ByteRange [ 0 ");
    // The blanks later hold the last three /ByteRange numbers; "]" stays at a fixed place after
    // them.
    FByteRangePosition = stream.Position();
    U::WriteLine(stream, std::string(kByteRangeWidth, ' ') + "]");
    U::WriteLine(stream, ">>");
    WriteObjectEnd(stream);
}

void TppPDFDigitalSignature::Sign(TStream& file, const TppPDFSigner& signer) const {
    const int64_t size = file.Size();
    // Example: "<" at 5000 with a capacity of 2824 gives 5000 + 5648 + 2 = 10650; a 12000-byte
    // file then gives "5000 10650 1350".
    const int64_t contentsEnd = FContentsStart + int64_t(FCapacity * 2) + 2;
    const std::string byteRange = U::IntToStr(FContentsStart) + " " + U::IntToStr(contentsEnd) +
                                  " " + U::IntToStr(size - contentsEnd);
    // A longer text would overwrite the closing "]" and whatever follows it.
    if (byteRange.size() > kByteRangeWidth)
        throw EPrintError(std::string(kSigningError) + "file too large");
    // The ranges are written before signing, so the signed bytes include the filled /ByteRange; a
    // shorter text leaves blanks before "]".
    file.SetPosition(FByteRangePosition);
    U::WriteMem(file, byteRange);

    // The two ranges around the contents string, read in pieces.
    int64_t position = 0;
    // Each read stops at FContentsStart, so position reaches it exactly and jumps to contentsEnd;
    // the second range ends at the file size, where 0 ends the signing.
    const auto read = [&](char* buffer, size_t count) -> size_t {
        if (position == FContentsStart)
            position = contentsEnd;
        const int64_t rangeEnd = position < FContentsStart ? FContentsStart : size;
        const auto wanted = size_t(std::min<int64_t>(int64_t(count), rangeEnd - position));
        if (wanted == 0)
            return 0;
        file.SetPosition(position);
        const size_t got = file.Read(buffer, wanted);
        position += int64_t(got);
        return got;
    };
    const std::string signature = signer.Sign(read);
    if (signature.size() > FCapacity)
        throw EPrintError(std::string(kSigningError) + "signature larger than its reserved space");
    // Starts after "<"; a shorter signature leaves trailing zeros in the reserved space.
    file.SetPosition(FContentsStart + 1);
    U::WriteMem(file, U::BytesToHex(signature));
    // Leaves the stream at its end, where it was before.
    file.SetPosition(size);
}

void TppPDFForm::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
    WriteObjectStart(stream);
    U::WriteLine(stream, "<<");
    if (Signed)
        U::WriteLine(stream, "/SigFlags 3");
    if (NeedAppearances)
        U::WriteLine(stream, "/NeedAppearances true");
    U::WriteLine(stream, "/Fields[");
    for (const int32_t field : Fields)
        U::WriteLine(stream, U::IntToStr(field) + " 0 R");
    U::WriteLine(stream, "]");
    // With encryption, the default appearance goes through HexString, which encrypts its bytes;
    // otherwise it is a plain literal string.
    U::WriteLine(stream, "/DA" + (Encrypted() ? HexString("/ZapfDingbats 0 Tf 0 g")
                                              : std::string("(/ZapfDingbats 0 Tf 0 g)")));
    U::WriteLine(stream, "/DR<<");
    U::WriteLine(stream, "/Font<<");
    for (const auto& [name, fontNumber] : Fonts)
        U::WriteLine(stream, "/" + name + " " + U::IntToStr(fontNumber) + " 0 R");
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, ">>");
    WriteObjectEnd(stream);
}

} // namespace korvex
