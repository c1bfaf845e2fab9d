/*
 * Runs each input through RTF-to-plain-text conversion, a Format call with three fixed arguments,
 * and signature parsing. It aborts when text without an RTF start comes back changed.
 */
#include "script_text_fuzz_entry.h"

#include "script/delphi_format.h"
#include "script/rtf_to_plaintext.h"
#include "script/script_host.h"

#include <cstdlib>
#include <string_view>

namespace korvex {

void FuzzScriptText(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string plain = RtfToPlaintext(text);
    // std::abort makes the fuzzer record the input as a crash.
    if (text.substr(0, 5) != "{\\rtf" && plain != text)
        std::abort(); // text that is no RTF must come back as it is

    try {
        (void)DelphiFormat(text, {int64_t(2019), std::string("Halbjahr"), int64_t(-20)});
    } catch (const EScriptError&) {
    }
    try {
        (void)ParseSignature(text);
    } catch (const EScriptError&) {
    }
}

} // namespace korvex
