#pragma once

#include "pdf/pdf_writer.h"

#include "output/pdf_settings.h"

#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

// The standard security handler of PDF (ISO 32000-1, 7.6.3; ISO 32000-2, 7.6.4 for AES-256):
// password keys, the encryption dictionary, and the per-object encryption of strings and
// streams. Every primitive (MD5, SHA-2, RC4, AES) comes from OpenSSL 3; RC4 is only in
// OpenSSL's legacy provider, which is loaded into a library context of our own so that the
// process-wide defaults stay untouched.

namespace korvex {

// Thin wrappers over OpenSSL's EVP interface. Byte strings in, byte strings out. Failures throw
// EPrintError with a German message (RC4 without the legacy provider among them).
class TppPDFCrypto {
public:
    static std::string MD5(std::string_view data);
    // "SHA256", "SHA384" or "SHA512".
    static std::string Digest(const char* name, std::string_view data);
    static std::string RC4(std::string_view key, std::string_view data);
    // AES in CBC mode with a 16-, 24- or 32-byte key; without padding the data must be whole
    // blocks.
    enum class TPadding { pNone, pPKCS7 };
    static std::string AESEncrypt(std::string_view key, std::string_view iv, std::string_view data,
                                  TPadding padding);
    static std::string RandomBytes(size_t count);
};

enum class TppPDFCipher { pcRC4, pcAESV2, pcAESV3 };

// What an encrypted document needs to encrypt its objects: the cipher and the file key.
// Owned by the encryption dictionary object, which lives for the whole job.
class TppPDFSecurity {
public:
    TppPDFSecurity(TppPDFCipher cipher, std::string fileKey)
        : FCipher(cipher), FFileKey(std::move(fileKey)) {}

    TppPDFCipher Cipher() const { return FCipher; }
    const std::string& FileKey() const { return FFileKey; }
    // The key of one object: the file key for AES-256, else MD5 of the file key, the low three
    // bytes of the number, generation 0 (and "sAlT" for AES), cut to key length + 5 bytes.
    std::string ObjectKey(int32_t objectNumber) const;
    // A string's or stream's bytes as stored in the file: RC4, or AES-CBC with a fresh random
    // initialisation vector in front and PKCS#7 padding.
    std::string Encrypt(int32_t objectNumber, std::string_view data) const;

private:
    TppPDFCipher FCipher;
    std::string FFileKey;
};

// Encrypts one stream piece by piece, for data too large to hold in memory (attachments).
// The pieces joined are what TppPDFSecurity::Encrypt gives for the whole (with its own random
// initialisation vector for AES).
class TppPDFStreamEncryptor {
public:
    TppPDFStreamEncryptor(const TppPDFSecurity& security, int32_t objectNumber);
    ~TppPDFStreamEncryptor();
    TppPDFStreamEncryptor(const TppPDFStreamEncryptor&) = delete;
    TppPDFStreamEncryptor& operator=(const TppPDFStreamEncryptor&) = delete;

    std::string Update(std::string_view data);
    std::string Final();

private:
    void* FContext = nullptr; // EVP_CIPHER_CTX
    std::string FPending;     // the initialisation vector, until the first output
};

// Passwords as the security handler hashes them. Both throw EPrintError with a German message
// for a password that cannot be used.
class TppPDFPassword {
public:
    // Revisions 2 to 4: the PDFDocEncoding bytes of a UTF-8 password, refused when a character
    // has no PDFDocEncoding code.
    static std::string ToPDFDocEncoding(std::string_view utf8);
    // Revision 6: the password prepared with SASLprep (RFC 4013: other spaces mapped to U+0020,
    // characters mapped to nothing removed, NFKC, prohibited characters refused), at most 127
    // bytes.
    static std::string SASLprep(std::string_view utf8);
};

// The encryption dictionary (registered as object 1 when encryption is on). Computes the keys
// at construction; Write writes the dictionary.
class TppPDFEncrypt final : public TppPDFObject {
public:
    // fileID is the first file identifier as bytes (the identifier text of the trailer).
    TppPDFEncrypt(const TppPDFEncryptSettings& settings, std::string_view fileID);

    const TppPDFSecurity* EncryptSecurity() const override { return &FSecurity; }
    // Writes the dictionary, or with AES-256 only takes the number: its password hashes are
    // computed on a thread of their own while the pages are written, and WriteDeferred writes
    // the dictionary once they are done.
    void Write(TStream& stream, int32_t number) override;
    // Waits for the password hashes and writes the dictionary at the stream's position; does
    // nothing when it was written at registration. Rethrows a failure of the hashes.
    void WriteDeferred();

    // P: the reserved bits set, the allowed permissions added.
    static int32_t Permissions(const TppPDFEncryptSettings& settings);

    // The revision 6 hash (ISO 32000-2, algorithm 2.B); userKey is empty for user passwords
    // and the 48-byte U for owner passwords.
    static std::string HashR6(std::string_view password, std::string_view salt,
                              std::string_view userKey);

private:
    int32_t FV = 1;
    int32_t FR = 2;
    int32_t FKeyBits = 40;
    int32_t FP = -4;
    TppPDFSecurity FSecurity;
    std::string FO, FU, FOE, FUE, FPerms;
    // Last, so that it is waited for before the strings it fills go.
    std::future<void> FPasswordHashes;

    void WriteDictionary(TStream& stream);
};

} // namespace korvex
