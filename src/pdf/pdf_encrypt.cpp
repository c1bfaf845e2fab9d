/*
 * Implements the PDF standard security handler on OpenSSL. The TppPDFEncrypt constructor turns the
 * settings' passwords into the O and U values (and OE, UE and Perms for AES-256) and a file key,
 * which it hands to a TppPDFSecurity. That security object derives a key per object and encrypts
 * each string or stream with RC4 or AES-CBC; TppPDFStreamEncryptor does the same in pieces. Under
 * AES-256 the slow password hashes run on background threads, so Write writes nothing yet and
 * WriteDeferred must be called later to wait for them and write the dictionary. Cached OpenSSL
 * state (fetched ciphers, a per-thread AES context and random pool) keeps repeated per-object
 * encryption cheap.
 */
#include "pdf/pdf_encrypt.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <glib.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

// After the headers: calls to the functions they declare go through the libraries
// opened on first use.
#include "pdf/late_libraries.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>

namespace korvex {

namespace {

using U = TppPDFUtils;

// ISO 32000-1, 7.6.3.3, algorithm 2, step a.
constexpr unsigned char kPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Turns the earliest queued OpenSSL error into text and empties the queue, so that a later failure
// never reports this one; an empty queue gives a generic message.
std::string OpenSSLReason() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "unbekannter Fehler";
    // ERR_error_string_n truncates to the given size and terminates the text, so 256 bytes always
    // suffice.
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Every OpenSSL failure path ends here, so the thrown message carries both the step that failed
// and OpenSSL's reason.
[[noreturn]] void Fail(const std::string& what) {
    throw EPrintError("PDF-Verschlüsselung: " + what + " (" + OpenSSLReason() + ")");
}

// The deleters let unique_ptr free contexts and fetched ciphers on every path, including when Fail
// throws halfway through setup.
struct TCipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree>;

struct TCipherFree {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
using TCipherHandle = std::unique_ptr<EVP_CIPHER, TCipherFree>;

// RC4 lives in the legacy provider. It is loaded once, with the default provider beside it,
// into a library context that only this file uses.
EVP_CIPHER* LegacyRC4() {
    // call_once runs the fetch once per process even with several threads; a failed attempt is not
    // retried, so cipher stays null and RC4Cipher reports the missing provider on each call.
    static std::once_flag once;
    static EVP_CIPHER* cipher = nullptr;
    std::call_once(once, [] {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (!context)
            return;
        if (!OSSL_PROVIDER_load(context, "legacy") || !OSSL_PROVIDER_load(context, "default")) {
            // Clearing here keeps the failed load's errors from being reported as the reason for
            // some unrelated later failure.
            ERR_clear_error();
            return;
        }
        cipher = EVP_CIPHER_fetch(context, "RC4", nullptr);
        ERR_clear_error();
    });
    return cipher;
}

// Sets up a context in two steps: the cipher first without a key, so the key length can be changed
// before the key is given. RC4 accepts variable lengths, e.g. a 10-byte object key derived from a
// 40-bit file key. AES keys already match, because AESCipher picks the cipher by key length.
TCipherContext InitCipher(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv,
                          bool encrypt, bool padding) {
    TCipherContext context(EVP_CIPHER_CTX_new());
    if (!context ||
        !EVP_CipherInit_ex2(context.get(), cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr))
        Fail("Verschlüsselung nicht verfügbar");
    if (EVP_CIPHER_CTX_get_key_length(context.get()) != int(key.size()) &&
        EVP_CIPHER_CTX_set_key_length(context.get(), int(key.size())) != 1)
        Fail("ungültige Schlüssellänge");
    // An empty iv passes null, which is what RC4 needs; for AES the vector is 16 bytes.
    if (EVP_CipherInit_ex2(context.get(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data()),
                           encrypt ? 1 : 0, nullptr) != 1)
        Fail("Schlüssel nicht verwendbar");
    // Padding is off for RC4 and for callers that supply whole blocks.
    EVP_CIPHER_CTX_set_padding(context.get(), padding ? 1 : 0);
    return context;
}

std::string CipherUpdate(EVP_CIPHER_CTX* context, std::string_view data) {
    // EVP_CipherUpdate may write up to one block more than it is given, so 32 spare bytes are
    // enough; the string is then cut to what OpenSSL reports.
    std::string out(data.size() + 32, '\0');
    int written = 0;
    if (EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(data.data()),
                         int(data.size())) != 1)
        Fail("Verschlüsseln fehlgeschlagen");
    out.resize(size_t(written));
    return out;
}

// Flushes the last block with PKCS#7 padding when padding is on: at most 16 bytes for AES, none
// for RC4.
std::string CipherFinal(EVP_CIPHER_CTX* context) {
    std::string out(32, '\0');
    int written = 0;
    if (EVP_CipherFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()), &written) != 1)
        Fail("Verschlüsseln fehlgeschlagen");
    out.resize(size_t(written));
    return out;
}

// One-shot encryption of a whole buffer; the context is freed when it goes out of scope.
std::string RunCipher(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv,
                      std::string_view data, bool encrypt, bool padding) {
    const TCipherContext context = InitCipher(cipher, key, iv, encrypt, padding);
    std::string out = CipherUpdate(context.get(), data);
    out += CipherFinal(context.get());
    return out;
}

// Throws directly rather than through Fail: the provider failure left no OpenSSL error, because
// LegacyRC4 cleared the queue.
const EVP_CIPHER* RC4Cipher() {
    const EVP_CIPHER* cipher = LegacyRC4();
    if (!cipher)
        throw EPrintError("RC4- und AES-128-Verschlüsselung sind nicht möglich: Der "
                          "OpenSSL-Provider \"legacy\" ist nicht installiert. Bitte AES-256 "
                          "wählen.");
    return cipher;
}

// Fetched once rather than looked up again on every call: each string and stream of a document
// is encrypted on its own.
const EVP_CIPHER* AESCipher(size_t keySize) {
    // Function-local statics are initialised once and thread-safely; a failed fetch stays null and
    // is reported by every call that needs that size.
    static EVP_CIPHER* const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    static EVP_CIPHER* const aes192 = EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr);
    static EVP_CIPHER* const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    const EVP_CIPHER* cipher = nullptr;
    // Example: a 32-byte AES-256 file key picks AES-256-CBC, and a 16-byte AESV2 object key picks
    // AES-128-CBC.
    switch (keySize) {
    case 16:
        cipher = aes128;
        break;
    case 24:
        cipher = aes192;
        break;
    case 32:
        cipher = aes256;
        break;
    default:
        throw EPrintError("PDF-Verschlüsselung: ungültige AES-Schlüssellänge");
    }
    if (!cipher)
        Fail("AES nicht verfügbar");
    return cipher;
}

// Bytes beyond 32 are dropped, and shorter passwords are filled from the fixed padding string.
// Example: a 3-byte password keeps its 3 bytes, followed by the first 29 padding bytes.
std::string PadPassword(std::string_view password) {
    std::string padded(password.substr(0, 32));
    padded.append(reinterpret_cast<const char*>(kPadding), 32 - padded.size());
    return padded;
}

// The 19 extra RC4 passes of algorithms 3 and 5 use values 1 to 19.
std::string XorKey(std::string_view key, unsigned char value) {
    std::string out(key);
    for (char& c : out)
        c = char(uint8_t(c) ^ value);
    return out;
}

// Example: -4 becomes FC FF FF FF, the byte order P has in key derivation and in Perms.
std::string LittleEndian32(int32_t value) {
    const auto v = uint32_t(value);
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

// PDFDocEncoding (ISO 32000-1, annex D) for the code points that differ from Latin-1.
struct TDocCode {
    char32_t CodePoint;
    uint8_t Byte;
};
// Searched linearly by ToPDFDocEncoding; a code point found neither here nor in the Latin-1 ranges
// it accepts is refused.
constexpr TDocCode kDocCodes[] = {
    {0x02D8, 0x18}, {0x02C7, 0x19}, {0x02C6, 0x1A}, {0x02D9, 0x1B}, {0x02DD, 0x1C}, {0x02DB, 0x1D},
    {0x02DA, 0x1E}, {0x02DC, 0x1F}, {0x2022, 0x80}, {0x2020, 0x81}, {0x2021, 0x82}, {0x2026, 0x83},
    {0x2014, 0x84}, {0x2013, 0x85}, {0x0192, 0x86}, {0x2044, 0x87}, {0x2039, 0x88}, {0x203A, 0x89},
    {0x2212, 0x8A}, {0x2030, 0x8B}, {0x201E, 0x8C}, {0x201C, 0x8D}, {0x201D, 0x8E}, {0x2018, 0x8F},
    {0x2019, 0x90}, {0x201A, 0x91}, {0x2122, 0x92}, {0xFB01, 0x93}, {0xFB02, 0x94}, {0x0141, 0x95},
    {0x0152, 0x96}, {0x0160, 0x97}, {0x0178, 0x98}, {0x017D, 0x99}, {0x0131, 0x9A}, {0x0142, 0x9B},
    {0x0153, 0x9C}, {0x0161, 0x9D}, {0x017E, 0x9E}, {0x20AC, 0xA0}};

// Such spaces become U+0020 before normalisation.
bool IsSASLSpace(char32_t c) {
    // RFC 3454, table C.1.2: non-ASCII spaces.
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// These are removed entirely before normalisation.
bool IsMappedToNothing(char32_t c) {
    // RFC 3454, table B.1.
    return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D) ||
           (c >= 0x200B && c <= 0x200D) || c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0xFEFF;
}

// Checked on the normalised text, so a character that only NFKC produces is caught as well; (c &
// 0xFFFE) == 0xFFFE matches the last two code points of every plane.
bool IsProhibited(char32_t c) {
    // RFC 4013, 2.3: control characters, private use, non-characters, surrogates and the
    // tagging and display-changing characters of RFC 3454, tables C.2 to C.9.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x06DD || c == 0x070F || c == 0x180E ||
           (c >= 0x200C && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFD) ||
           (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE ||
           (c >= 0xD800 && c <= 0xDFFF) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE007F) || (c >= 0xF0000 && c <= 0x10FFFF) ||
           (c >= 0x2FF0 && c <= 0x2FFB) || (c >= 0x0340 && c <= 0x0341);
}

// Example: U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Truncates UTF-8 text to at most maxBytes without cutting a character.
std::string CutUtf8(std::string text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // text[end] is the first byte that would be dropped; while it is a continuation byte
    // (10xxxxxx), the cut lies inside a character and moves back. Example: with maxBytes 127 and a
    // two-byte character at bytes 126 and 127, end becomes 126 and the text keeps 126 bytes.
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

} // namespace

// Returns 16 bytes.
std::string TppPDFCrypto::MD5(std::string_view data) {
    return Digest("MD5", data);
}

std::string TppPDFCrypto::Digest(const char* name, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The digest is looked up by name in the default library context on each call.
    const EVP_MD* md = EVP_get_digestbyname(name);
    if (!md || EVP_Digest(data.data(), data.size(), out, &size, md, nullptr) != 1)
        Fail(std::string("Prüfsumme ") + name + " nicht verfügbar");
    return std::string(reinterpret_cast<const char*>(out), size);
}

// RC4 is its own inverse, so encrypt mode serves both directions.
std::string TppPDFCrypto::RC4(std::string_view key, std::string_view data) {
    return RunCipher(RC4Cipher(), key, {}, data, true, false);
}

// The key length selects AES-128, -192 or -256. pPKCS7 appends 1 to 16 bytes; with pNone, data
// that is not whole blocks fails in CipherFinal.
std::string TppPDFCrypto::AESEncrypt(std::string_view key, std::string_view iv,
                                     std::string_view data, TPadding padding) {
    return RunCipher(AESCipher(key.size()), key, iv, data, true, padding == TPadding::pPKCS7);
}

// A count of zero returns an empty string without calling the generator.
std::string TppPDFCrypto::RandomBytes(size_t count) {
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1)
        Fail("keine Zufallszahlen");
    return out;
}

std::string TppPDFSecurity::ObjectKey(int32_t objectNumber) const {
    // Revision 6 uses the file key unchanged for every object.
    if (FCipher == TppPDFCipher::pcAESV3)
        return FFileKey;
    std::string input = FFileKey;
    const auto n = uint32_t(objectNumber);
    input += char(n & 0xFF);
    input += char((n >> 8) & 0xFF);
    input += char((n >> 16) & 0xFF);
    // Generation number, always 0 here: two low bytes.
    input += '\0';
    input += '\0';
    // AESV2 appends the four bytes "sAlT" before hashing.
    if (FCipher == TppPDFCipher::pcAESV2)
        input += "sAlT";
    // Example: a 5-byte 40-bit file key gives 10-byte object keys, while 16-byte keys give min(21,
    // 16) = 16 bytes.
    return TppPDFCrypto::MD5(input).substr(0, std::min<size_t>(FFileKey.size() + 5, 16));
}

namespace {

// A process and its forked children must not hand out the same bytes from a copied pool.
std::atomic<uint32_t> gForkGeneration = 0;

// Initialisation vectors need to be unpredictable, not secret: they are drawn from the
// generator a kilobyte at a time instead of 16 bytes per string or stream.
void RandomIV(unsigned char* out) {
    // The fork handler is installed once per process. In a child it bumps the generation, which
    // makes the pool the child inherited refill before any use.
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, [] { ++gForkGeneration; }); });
    // Used starts at full, so the first call on each thread fills the pool.
    struct TPool {
        unsigned char Bytes[1024];
        size_t Used = sizeof Bytes;
        uint32_t Generation = 0;
    };
    // thread_local needs no locking, and each thread hands out its own bytes.
    thread_local TPool pool;
    const uint32_t generation = gForkGeneration.load();
    // Refills when fewer than 16 bytes remain or a fork happened since the last fill; each
    // 1024-byte fill yields 64 vectors.
    if (pool.Used + 16 > sizeof pool.Bytes || pool.Generation != generation) {
        if (RAND_bytes(pool.Bytes, int(sizeof pool.Bytes)) != 1)
            Fail("keine Zufallszahlen");
        pool.Used = 0;
        pool.Generation = generation;
    }
    std::memcpy(out, pool.Bytes + pool.Used, 16);
    pool.Used += 16;
}

// The AES context of this thread, keyed once for as long as the key stays the same: under
// AES-256 every string and stream of a document has the file key, and setting up a context
// costs more than encrypting a short string.
EVP_CIPHER_CTX* AESContext(std::string_view key) {
    // The key is wiped when it is replaced and at thread exit, so the copy does not linger in
    // freed memory.
    struct TCache {
        TCipherContext Context;
        std::string Key;
        ~TCache() { OPENSSL_cleanse(Key.data(), Key.size()); }
    };
    thread_local TCache cache;
    if (!cache.Context || cache.Key != key) {
        // The context is keyed with a zero vector; Encrypt supplies the real vector before every
        // use.
        cache.Context = InitCipher(AESCipher(key.size()), key, std::string(16, '\0'), true, true);
        // Wiped before assign, which may reuse or release the old buffer.
        OPENSSL_cleanse(cache.Key.data(), cache.Key.size());
        cache.Key.assign(key);
    }
    return cache.Context.get();
}

} // namespace

std::string TppPDFSecurity::Encrypt(int32_t objectNumber, std::string_view data) const {
    const std::string key = ObjectKey(objectNumber);
    if (FCipher == TppPDFCipher::pcRC4)
        return TppPDFCrypto::RC4(key, data);
    // The initialisation vector, the data and at most one block of padding.
    std::string out(16 + data.size() + 16, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    // The random vector is written straight into the first 16 bytes of the output and is also the
    // vector handed to OpenSSL.
    RandomIV(bytes);
    EVP_CIPHER_CTX* context = AESContext(key);
    int written = 0, last = 0;
    // Re-initialising with only an IV keeps the cached key and resets the CBC state, so a context
    // reused from an earlier string starts clean.
    if (EVP_EncryptInit_ex2(context, nullptr, nullptr, bytes, nullptr) != 1 ||
        EVP_EncryptUpdate(context, bytes + 16, &written,
                          reinterpret_cast<const unsigned char*>(data.data()),
                          int(data.size())) != 1 ||
        EVP_EncryptFinal_ex(context, bytes + 16 + written, &last) != 1)
        Fail("Verschlüsseln fehlgeschlagen");
    // Example: 5 bytes of data give 16 + 16 = 32 bytes; exactly 16 bytes give 16 + 32 = 48,
    // because PKCS#7 then adds a whole block.
    out.resize(16 + size_t(written) + size_t(last));
    return out;
}

// Unlike Encrypt, gets its vector from RandomBytes and builds a context of its own that lives as
// long as the encryptor.
TppPDFStreamEncryptor::TppPDFStreamEncryptor(const TppPDFSecurity& security, int32_t objectNumber) {
    const std::string key = security.ObjectKey(objectNumber);
    if (security.Cipher() == TppPDFCipher::pcRC4) {
        // release hands ownership to FContext, which the destructor frees.
        FContext = InitCipher(RC4Cipher(), key, {}, true, false).release();
        return;
    }
    // The vector waits in FPending so that it leads the output, as in Encrypt.
    FPending = TppPDFCrypto::RandomBytes(16);
    FContext = InitCipher(AESCipher(key.size()), key, FPending, true, true).release();
}

TppPDFStreamEncryptor::~TppPDFStreamEncryptor() {
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(FContext));
}

// The vector goes out in front of the first piece. The clear after the move makes sure later
// pieces never repeat it, since a moved-from string is not guaranteed to be empty.
std::string TppPDFStreamEncryptor::Update(std::string_view data) {
    std::string out = std::move(FPending);
    FPending.clear();
    out += CipherUpdate(static_cast<EVP_CIPHER_CTX*>(FContext), data);
    return out;
}

// Also covers a stream with no Update call: the vector then leads the padding block. Call it once,
// after the last Update.
std::string TppPDFStreamEncryptor::Final() {
    std::string out = std::move(FPending);
    FPending.clear();
    out += CipherFinal(static_cast<EVP_CIPHER_CTX*>(FContext));
    return out;
}

std::string TppPDFPassword::ToPDFDocEncoding(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const size_t start = i;
        const char32_t c = DecodeUtf8(utf8, i);
        // A decoded U+FFFD whose source bytes are not its own encoding EF BF BD is treated as
        // invalid UTF-8.
        if (c == 0xFFFD && utf8.substr(start, i - start) != "\xEF\xBF\xBD")
            throw EPrintError("PDF-Kennwort: Der Text ist kein gültiges UTF-8.");
        // Printable ASCII and Latin-1 from U+00A1 keep their byte, e.g. é becomes E9, while €
        // becomes A0 through the table. U+00A0, U+00AD, DEL and control characters are not taken
        // here and, being absent from the table, are refused.
        if ((c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xFF && c != 0xAD)) {
            out += char(c);
            continue;
        }
        bool found = false;
        for (const TDocCode& code : kDocCodes)
            if (code.CodePoint == c) {
                out += char(code.Byte);
                found = true;
                break;
            }
        if (!found) {
            std::string character;
            AppendUtf8(character, c);
            throw EPrintError("PDF-Kennwort: Das Zeichen \"" + character +
                              "\" ist mit RC4 und AES-128 nicht möglich (nur PDFDocEncoding). "
                              "Bitte ein anderes Kennwort oder AES-256 wählen.");
        }
    }
    return out;
}

std::string TppPDFPassword::SASLprep(std::string_view utf8) {
    // Validated up front, so the decoding loops below only see whole characters.
    if (!IsValidUtf8(utf8))
        throw EPrintError("PDF-Kennwort: Der Text ist kein gültiges UTF-8.");
    std::string mapped;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = DecodeUtf8(utf8, i);
        if (IsMappedToNothing(c))
            continue;
        // Example: U+00A0 becomes a plain space; U+00AD was already dropped above.
        AppendUtf8(mapped, IsSASLSpace(c) ? U' ' : c);
    }
    // GLib performs NFKC; a null result means GLib rejected the text.
    std::unique_ptr<gchar, decltype(&g_free)> normalized(
        g_utf8_normalize(mapped.data(), gssize(mapped.size()), G_NORMALIZE_NFKC), &g_free);
    if (!normalized)
        throw EPrintError("PDF-Kennwort: Der Text ist kein gültiges UTF-8.");
    const std::string prepared(normalized.get());
    for (size_t i = 0; i < prepared.size();) {
        const char32_t c = DecodeUtf8(prepared, i);
        if (IsProhibited(c))
            throw EPrintError("PDF-Kennwort: Es enthält ein Steuer- oder Sonderzeichen, das "
                              "Kennwörter nicht enthalten dürfen.");
    }
    // CutUtf8 stops short of 127 bytes when the cut would split a character.
    return CutUtf8(prepared, 127);
}

int32_t TppPDFEncrypt::Permissions(const TppPDFEncryptSettings& s) {
    // Example: with everything allowed, -3904 + 4 + 8 + 16 + 288 + 512 + 1024 + 2048 = -4, the
    // same as FP's default; with nothing allowed P stays -3904.
    int32_t p = -3904;
    if (s.AllowPrint())
        p += 4;
    if (s.AllowModify())
        p += 8;
    if (s.AllowCopy())
        p += 16;
    // Filling in form fields (bit 9) goes with the other interaction rights (bit 6): without it
    // a file that allows everything would still forbid filling in its fields.
    if (s.AllowInteract())
        p += 32 + 256;
    if (s.AllowExtract())
        p += 512;
    if (s.AllowAssemble())
        p += 1024;
    if (s.AllowQualityPrint())
        p += 2048;
    return p;
}

std::string TppPDFEncrypt::HashR6(std::string_view password, std::string_view salt,
                                  std::string_view userKey) {
    // The hash runs at least 64 rounds, four times per file: the algorithms are fetched once
    // and the contexts reused across the rounds.
    struct TAlgorithms {
        EVP_MD* Digests[3] = {EVP_MD_fetch(nullptr, "SHA256", nullptr),
                              EVP_MD_fetch(nullptr, "SHA384", nullptr),
                              EVP_MD_fetch(nullptr, "SHA512", nullptr)};
    };
    // Fetched once and thread-safely as a function-local static; the digests are kept for the life
    // of the process.
    static const TAlgorithms algorithms;
    // A failed fetch stays null, so every later call fails here too.
    for (const EVP_MD* digest : algorithms.Digests)
        if (!digest)
            Fail("Prüfsumme SHA-2 nicht verfügbar");
    const EVP_CIPHER* cipher = AESCipher(16);
    struct TDigestContextFree {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    // One context of each kind serves all rounds; each round re-initialises them.
    const std::unique_ptr<EVP_MD_CTX, TDigestContextFree> digestContext(EVP_MD_CTX_new());
    const TCipherContext cipherContext(EVP_CIPHER_CTX_new());
    if (!digestContext || !cipherContext)
        Fail("kein Speicher");
    // k holds the current K; kSize is 32, 48 or 64 depending on which SHA-2 produced it.
    unsigned char k[EVP_MAX_MD_SIZE];
    unsigned int kSize = 0;
    const auto digest = [&](const EVP_MD* md, const void* data, size_t size) {
        if (EVP_DigestInit_ex2(digestContext.get(), md, nullptr) != 1 ||
            EVP_DigestUpdate(digestContext.get(), data, size) != 1 ||
            EVP_DigestFinal_ex(digestContext.get(), k, &kSize) != 1)
            Fail("Prüfsumme SHA-2 fehlgeschlagen");
    };
    std::string input(password);
    input += salt;
    input += userKey;
    // The first K is SHA-256 of the password, the salt and the user key.
    digest(algorithms.Digests[0], input.data(), input.size());
    std::string k1;
    std::string e;
    for (int round = 0;; ++round) {
        // K1: 64 copies of password, K and the user key.
        const size_t blockSize = password.size() + kSize + userKey.size();
        // Example: a 10-byte password, a 32-byte K and no user key give blocks of 42 bytes and a
        // K1 of 2688. With 64 copies the length is always a multiple of 16, so AES without padding
        // consumes it whole.
        k1.resize(blockSize * 64);
        char* out = k1.data();
        for (int i = 0; i < 64; ++i) {
            out = std::copy(password.begin(), password.end(), out);
            out = std::copy(k, k + kSize, out);
            out = std::copy(userKey.begin(), userKey.end(), out);
        }
        // E: AES-128-CBC of K1 under the first 16 bytes of K, the next 16 as vector.
        e.resize(k1.size());
        int written = 0;
        // Only the first 32 bytes of k are read, and every SHA-2 result here has at least that
        // many.
        if (EVP_EncryptInit_ex2(cipherContext.get(), cipher, k, k + 16, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(cipherContext.get(), 0) != 1 ||
            EVP_EncryptUpdate(cipherContext.get(), reinterpret_cast<unsigned char*>(e.data()),
                              &written, reinterpret_cast<const unsigned char*>(k1.data()),
                              int(k1.size())) != 1 ||
            size_t(written) != e.size())
            Fail("AES fehlgeschlagen");
        // Because 256 leaves remainder 1 when divided by 3, the byte sum mod 3 equals the first 16
        // bytes of E read as one big-endian number mod 3. That value picks SHA-256, SHA-384 or
        // SHA-512.
        int sum = 0;
        for (size_t i = 0; i < 16; ++i)
            sum += uint8_t(e[i]);
        digest(algorithms.Digests[sum % 3], e.data(), e.size());
        const int rounds = round + 1;
        // After the first 64 rounds the loop ends once the last byte of E is at most rounds − 32:
        // at round 64 when it is 32 or less, at round 100 when it is 68 or less. Since a byte is
        // at most 255, round 287 always ends it.
        if (rounds >= 64 && int(uint8_t(e.back())) <= rounds - 32)
            break;
    }
    // The hash is the first 32 bytes of the final K.
    return std::string(reinterpret_cast<const char*>(k), 32);
}

TppPDFEncrypt::TppPDFEncrypt(const TppPDFEncryptSettings& settings, std::string_view fileID)
    : FSecurity(TppPDFCipher::pcRC4, {}) {
    FP = Permissions(settings);
    // An empty owner password makes the user password serve as the owner's too.
    const std::string& ownerText =
        settings.OwnerPassword().empty() ? settings.UserPassword() : settings.OwnerPassword();
    if (settings.KeyLength() == TppPDFKeyLength::kl256Bit) {
        // Revision 6: the iterated hash of ISO 32000-2 in place of revision 5's single SHA-256,
        // which lets a stolen file's passwords be tried at hashing speed.
        FV = 5;
        FR = 6;
        FKeyBits = 256;
        const std::string user = TppPDFPassword::SASLprep(settings.UserPassword());
        const std::string owner = TppPDFPassword::SASLprep(ownerText);
        const std::string fileKey = TppPDFCrypto::RandomBytes(32);
        // Four 8-byte salts: bytes 0–7 check the user password, 8–15 are its key salt, and 16–23
        // and 24–31 do the same for the owner.
        const std::string salts = TppPDFCrypto::RandomBytes(32);
        const std::string zeroIV(16, '\0');
        // The four hashes are slow on purpose. They run beside the pages (the dictionary is
        // written at the end), the two of each password side by side; the owner's depend on U.
        FPasswordHashes = std::async(std::launch::async, [this, user, owner, fileKey, salts] {
            const std::string zero(16, '\0');
            // The inner task captures by reference; its get() below waits for it before user and
            // salts go out of scope.
            auto userKeyHash = std::async(std::launch::async,
                                          [&] { return HashR6(user, salts.substr(8, 8), {}); });
            // U is the 32-byte hash followed by both user salts, 48 bytes in all.
            FU = HashR6(user, salts.substr(0, 8), {}) + salts.substr(0, 16);
            // UE is the 32-byte file key encrypted with AES-256 under the user key hash and a zero
            // vector: two whole blocks, no padding.
            FUE = TppPDFCrypto::AESEncrypt(userKeyHash.get(), zero, fileKey,
                                           TppPDFCrypto::TPadding::pNone);
            // Started only after FU is set, because the owner hashes take U as the user key.
            auto ownerKeyHash = std::async(std::launch::async,
                                           [&] { return HashR6(owner, salts.substr(24, 8), FU); });
            FO = HashR6(owner, salts.substr(16, 8), FU) + salts.substr(16, 16);
            FOE = TppPDFCrypto::AESEncrypt(ownerKeyHash.get(), zero, fileKey,
                                           TppPDFCrypto::TPadding::pNone);
        });
        // The Perms block holds P in little-endian, four FF bytes, "T" marking metadata as
        // encrypted, "adb" and four random bytes: exactly one AES block.
        std::string perms =
            LittleEndian32(FP) + std::string(4, '\xFF') + "Tadb" + TppPDFCrypto::RandomBytes(4);
        // Uses the file key directly and runs on this thread, so it does not wait for the hashes.
        FPerms = TppPDFCrypto::AESEncrypt(fileKey, zeroIV, perms, TppPDFCrypto::TPadding::pNone);
        // FSecurity can encrypt objects right away; only the dictionary waits for the hashes.
        FSecurity = TppPDFSecurity(TppPDFCipher::pcAESV3, fileKey);
        return;
    }
    const bool aes = settings.EncryptionType() == TppPDFEncryptionType::etAES;
    // Only RC4 at 40 bits keeps revision 2; AES always gets a 128-bit key, whatever length was
    // chosen.
    if (settings.KeyLength() == TppPDFKeyLength::kl40Bit && !aes) {
        FV = 1;
        FR = 2;
        FKeyBits = 40;
    } else {
        FV = aes ? 4 : 2;
        FR = aes ? 4 : 3;
        FKeyBits = 128;
    }
    // 5 or 16 bytes.
    const size_t keyBytes = size_t(FKeyBits / 8);
    // Both passwords are converted and padded to exactly 32 bytes before any hashing.
    const std::string user = PadPassword(TppPDFPassword::ToPDFDocEncoding(settings.UserPassword()));
    const std::string owner = PadPassword(TppPDFPassword::ToPDFDocEncoding(ownerText));

    // Algorithm 3: O.
    std::string hash = TppPDFCrypto::MD5(owner);
    // Revisions 3 and 4 add 50 MD5 passes over the whole 16-byte digest.
    if (FR >= 3)
        for (int i = 0; i < 50; ++i)
            hash = TppPDFCrypto::MD5(hash);
    const std::string ownerKey = hash.substr(0, keyBytes);
    FO = TppPDFCrypto::RC4(ownerKey, user);
    // Example: with a 16-byte key the 19 passes use the key XORed with 1, then 2, up to 19.
    if (FR >= 3)
        for (unsigned char i = 1; i <= 19; ++i)
            FO = TppPDFCrypto::RC4(XorKey(ownerKey, i), FO);

    // Algorithm 2: the file key.
    hash = TppPDFCrypto::MD5(user + FO + LittleEndian32(FP) + std::string(fileID));
    // Here each pass hashes only the first keyBytes of the previous digest, which is all 16 bytes
    // at 128 bits.
    if (FR >= 3)
        for (int i = 0; i < 50; ++i)
            hash = TppPDFCrypto::MD5(hash.substr(0, keyBytes));
    const std::string fileKey = hash.substr(0, keyBytes);

    // Algorithms 4 and 5: U.
    const std::string padding(reinterpret_cast<const char*>(kPadding), 32);
    // Revision 2: U is the padding string encrypted under the file key, 32 bytes.
    if (FR == 2) {
        FU = TppPDFCrypto::RC4(fileKey, padding);
    } else {
        // Revisions 3 and 4: MD5 of the padding and the file ID gives 16 bytes, which are
        // encrypted 20 times in all; 16 more bytes bring U to 32.
        FU = TppPDFCrypto::RC4(fileKey, TppPDFCrypto::MD5(padding + std::string(fileID)));
        for (unsigned char i = 1; i <= 19; ++i)
            FU = TppPDFCrypto::RC4(XorKey(fileKey, i), FU);
        FU += "0000000000000000";
    }
    FSecurity = TppPDFSecurity(aes ? TppPDFCipher::pcAESV2 : TppPDFCipher::pcRC4, fileKey);
}

void TppPDFEncrypt::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
    // The future is valid only under AES-256, while the hashes are pending; otherwise the
    // dictionary follows at once.
    if (!FPasswordHashes.valid())
        WriteDictionary(stream);
}

void TppPDFEncrypt::WriteDeferred() {
    if (!FPasswordHashes.valid())
        return;
    // get() rethrows a hashing failure and leaves the future invalid, so a second call returns at
    // once.
    FPasswordHashes.get();
    WriteDictionary(*FOutputStream);
}

void TppPDFEncrypt::WriteDictionary(TStream& stream) {
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Filter /Standard");
    U::WriteLine(stream, "/V " + U::IntToStr(FV));
    U::WriteLine(stream, "/Length " + U::IntToStr(FKeyBits));
    U::WriteLine(stream, "/R " + U::IntToStr(FR));
    U::WriteLine(stream, "/O <" + U::BytesToHex(FO) + ">");
    U::WriteLine(stream, "/U <" + U::BytesToHex(FU) + ">");
    // Only revision 6 writes the encrypted keys and Perms.
    if (FV == 5) {
        U::WriteLine(stream, "/OE <" + U::BytesToHex(FOE) + ">");
        U::WriteLine(stream, "/UE <" + U::BytesToHex(FUE) + ">");
        U::WriteLine(stream, "/Perms <" + U::BytesToHex(FPerms) + ">");
    }
    // V 4 and 5 send strings and streams through the crypt filter StdCF, whose Length is in bits:
    // 128 or 256.
    if (FV >= 4) {
        U::WriteLine(stream, "/CF <<");
        U::WriteLine(stream, "/StdCF <<");
        U::WriteLine(stream, "/AuthEvent /DocOpen");
        U::WriteLine(stream, "/Length " + U::IntToStr(FKeyBits));
        U::WriteLine(stream, FV == 5 ? "/CFM /AESV3 >>" : "/CFM /AESV2 >>");
        U::WriteLine(stream, ">>");
        U::WriteLine(stream, "/StrF /StdCF");
        U::WriteLine(stream, "/StmF /StdCF");
    }
    // Closes the dictionary. P is signed, e.g. -4 when everything is allowed.
    U::WriteLine(stream, "/P " + U::IntToStr(FP) + " >>");
    WriteObjectEnd(stream);
}

} // namespace korvex
