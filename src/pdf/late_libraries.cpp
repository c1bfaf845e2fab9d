/*
 * Defines the two libraries whose functions are looked up on first call.
 */
#include "pdf/late_libraries.h"

namespace korvex {

const TLateLibrary kCryptoLibrary{"libcrypto.so.3", "Die OpenSSL-Bibliothek", "libssl3"};
const TLateLibrary kXmlLibrary{"libxml2.so.2", "Die XML-Bibliothek", "libxml2"};

} // namespace korvex
