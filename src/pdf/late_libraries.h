#pragma once

// libcrypto (encryption, signatures, attachment checksums) and libxml2 (e-invoices), with ICU
// and the rest that they load in turn, take longer to load than a small export takes to run,
// and a plain export needs neither. So they are opened on the first call into them
// (late_library.h).
//
// Include this after the OpenSSL and libxml2 headers in a file that calls them. When a
// library cannot be opened, a call throws EKorvexError with the reason.

#include "platform/core/late_library.h"

namespace korvex {

extern const TLateLibrary kCryptoLibrary;
extern const TLateLibrary kXmlLibrary;

} // namespace korvex

#define KORVEX_CRYPTO_CALL(name) KORVEX_LATE_CALL(::korvex::kCryptoLibrary, name)
#define KORVEX_XML_CALL(name) KORVEX_LATE_CALL(::korvex::kXmlLibrary, name)

#ifdef OPENSSL_VERSION_MAJOR
#define BIO_free_all KORVEX_CRYPTO_CALL(BIO_free_all)
#define BIO_new_file KORVEX_CRYPTO_CALL(BIO_new_file)
#define BIO_write KORVEX_CRYPTO_CALL(BIO_write)
#define CMS_ContentInfo_free KORVEX_CRYPTO_CALL(CMS_ContentInfo_free)
#define CMS_dataFinal KORVEX_CRYPTO_CALL(CMS_dataFinal)
#define CMS_dataInit KORVEX_CRYPTO_CALL(CMS_dataInit)
#define CMS_sign KORVEX_CRYPTO_CALL(CMS_sign)
#define ERR_clear_error KORVEX_CRYPTO_CALL(ERR_clear_error)
#define ERR_error_string_n KORVEX_CRYPTO_CALL(ERR_error_string_n)
#define ERR_get_error KORVEX_CRYPTO_CALL(ERR_get_error)
#define EVP_CIPHER_CTX_free KORVEX_CRYPTO_CALL(EVP_CIPHER_CTX_free)
#define EVP_CIPHER_CTX_get_key_length KORVEX_CRYPTO_CALL(EVP_CIPHER_CTX_get_key_length)
#define EVP_CIPHER_CTX_new KORVEX_CRYPTO_CALL(EVP_CIPHER_CTX_new)
#define EVP_CIPHER_CTX_set_key_length KORVEX_CRYPTO_CALL(EVP_CIPHER_CTX_set_key_length)
#define EVP_CIPHER_CTX_set_padding KORVEX_CRYPTO_CALL(EVP_CIPHER_CTX_set_padding)
#define EVP_CIPHER_fetch KORVEX_CRYPTO_CALL(EVP_CIPHER_fetch)
#define EVP_CipherFinal_ex KORVEX_CRYPTO_CALL(EVP_CipherFinal_ex)
#define EVP_CipherInit_ex2 KORVEX_CRYPTO_CALL(EVP_CipherInit_ex2)
#define EVP_CipherUpdate KORVEX_CRYPTO_CALL(EVP_CipherUpdate)
#define EVP_Digest KORVEX_CRYPTO_CALL(EVP_Digest)
#define EVP_DigestFinal_ex KORVEX_CRYPTO_CALL(EVP_DigestFinal_ex)
#define EVP_DigestInit_ex KORVEX_CRYPTO_CALL(EVP_DigestInit_ex)
#define EVP_DigestInit_ex2 KORVEX_CRYPTO_CALL(EVP_DigestInit_ex2)
#define EVP_DigestUpdate KORVEX_CRYPTO_CALL(EVP_DigestUpdate)
#define EVP_EncryptFinal_ex KORVEX_CRYPTO_CALL(EVP_EncryptFinal_ex)
#define EVP_EncryptInit_ex2 KORVEX_CRYPTO_CALL(EVP_EncryptInit_ex2)
#define EVP_EncryptUpdate KORVEX_CRYPTO_CALL(EVP_EncryptUpdate)
#define EVP_MD_CTX_free KORVEX_CRYPTO_CALL(EVP_MD_CTX_free)
#define EVP_MD_CTX_new KORVEX_CRYPTO_CALL(EVP_MD_CTX_new)
#define EVP_MD_fetch KORVEX_CRYPTO_CALL(EVP_MD_fetch)
#define EVP_PKEY_free KORVEX_CRYPTO_CALL(EVP_PKEY_free)
#define EVP_get_digestbyname KORVEX_CRYPTO_CALL(EVP_get_digestbyname)
#define EVP_md5 KORVEX_CRYPTO_CALL(EVP_md5)
#define OPENSSL_cleanse KORVEX_CRYPTO_CALL(OPENSSL_cleanse)
#define OPENSSL_sk_pop_free KORVEX_CRYPTO_CALL(OPENSSL_sk_pop_free)
#define OSSL_LIB_CTX_new KORVEX_CRYPTO_CALL(OSSL_LIB_CTX_new)
#define OSSL_PROVIDER_load KORVEX_CRYPTO_CALL(OSSL_PROVIDER_load)
#define PKCS12_free KORVEX_CRYPTO_CALL(PKCS12_free)
#define PKCS12_parse KORVEX_CRYPTO_CALL(PKCS12_parse)
#define RAND_bytes KORVEX_CRYPTO_CALL(RAND_bytes)
#define X509_free KORVEX_CRYPTO_CALL(X509_free)
#define d2i_PKCS12_bio KORVEX_CRYPTO_CALL(d2i_PKCS12_bio)
#define i2d_CMS_ContentInfo KORVEX_CRYPTO_CALL(i2d_CMS_ContentInfo)
#endif

#ifdef LIBXML_VERSION
#define xmlFreeTextReader KORVEX_XML_CALL(xmlFreeTextReader)
#define xmlReaderForFile KORVEX_XML_CALL(xmlReaderForFile)
#define xmlTextReaderConstLocalName KORVEX_XML_CALL(xmlTextReaderConstLocalName)
#define xmlTextReaderConstValue KORVEX_XML_CALL(xmlTextReaderConstValue)
#define xmlTextReaderDepth KORVEX_XML_CALL(xmlTextReaderDepth)
#define xmlTextReaderLocatorLineNumber KORVEX_XML_CALL(xmlTextReaderLocatorLineNumber)
#define xmlTextReaderNodeType KORVEX_XML_CALL(xmlTextReaderNodeType)
#define xmlTextReaderRead KORVEX_XML_CALL(xmlTextReaderRead)
#define xmlTextReaderSetErrorHandler KORVEX_XML_CALL(xmlTextReaderSetErrorHandler)
#endif
