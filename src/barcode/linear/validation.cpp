/*
 * Checks barcode data against each symbology's rules and passes drawing messages to one
 * process-wide handler. ValidateBarCodeData clears the message, rejects empty data and dispatches
 * on the type. Each failing branch goes through Fail, which stores the numbered text from Text and
 * returns false, so a rule reads as `check || Fail(...)`. The handler lives in gHandler and is
 * swapped or copied only under gHandlerLock.
 */
#include "barcode/linear/validation.h"

#include "resources/messages.h"

#include <mutex>

namespace korvex {

namespace {

std::mutex gHandlerLock;
TBarCodeMessageHandler gHandler;

// Validation messages: numbered texts of the message table, with the English text used when
// the table of the running language has none.
enum BarCodeMessage {
    // The numbers run consecutively from 2100 in declaration order and are the keys passed to
    // ppLoadStr, so inserting or reordering an entry changes which table text is loaded.
    bmUpcALength = 2100,
    bmUpcALengthCheck,
    bmUpcANumeric,
    bmUpcELength,
    bmUpcELengthCheck,
    bmUpcENumeric,
    bmEan13Length,
    bmEan13LengthCheck,
    bmEan13Numeric,
    bmEan8Length,
    bmEan8LengthCheck,
    bmEan8Numeric,
    bmInt2of5Numeric,
    bmInt2of5Even,
    bmCode39Chars,
    bmPostnetNumeric,
    bmFimLetters,
    bmCodabarChars,
    bmCodabarStartStop,
    bmCodabarInner,
    bmMsiNumeric,
};

std::string_view EnglishText(BarCodeMessage m) {
    switch (m) {
    case bmUpcALength:
        return "UPC-A barcodes must be 11 digits long (12 with check digit).";
    case bmUpcALengthCheck:
        return "UPC-A barcodes must be 12 digits long including the check digit.";
    case bmUpcANumeric:
        return "UPC-A barcodes must be numeric";
    case bmUpcELength:
        return "UPC-E barcodes must be 6 digits long (7 with check digit)";
    case bmUpcELengthCheck:
        return "UPC-E barcodes must be 7 digits long including the check digit";
    case bmUpcENumeric:
        return "UPC-E barcodes must be numeric";
    case bmEan13Length:
        return "EAN-13 barcodes must be 12 digits long (13 with check digit).";
    case bmEan13LengthCheck:
        return "EAN-13 barcodes must be 13 digits long including the check digit.";
    case bmEan13Numeric:
        return "EAN-13 barcodes must be numeric.";
    case bmEan8Length:
        return "EAN-8 barcodes must be 7 digits long (8 with check digit)";
    case bmEan8LengthCheck:
        return "EAN-8 barcodes must be 8 digits long including the check digit";
    case bmEan8Numeric:
        return "EAN-8 barcodes must be numeric";
    case bmInt2of5Numeric:
        return "Interleaved 2 of 5 barcodes must be numeric.";
    case bmInt2of5Even:
        return "Interleaved 2 of 5 barcodes must have an even number of digits.";
    case bmCode39Chars:
        return "Code 39 barcodes may only contain A-Z, 0-9, $, %, +, -, ., /, and space.";
    case bmPostnetNumeric:
        return "PostNet barcodes must be numeric.";
    case bmFimLetters:
        return "The only valid letters for FIM codes are A, B or C";
    case bmCodabarChars:
        return "Codabar barcodes can only be encoded with 0-9, A, B, C, D, -, $, :, /, ., and +";
    case bmCodabarStartStop:
        return "A Codabar symbol must start and end with A, B, C, or D.";
    case bmCodabarInner:
        return "A, B, C, and D are only used as start and stop codes for Codabar.";
    case bmMsiNumeric:
        return "MSI Barcodes must be numeric";
    }
    return {};
}

std::string Text(BarCodeMessage m) {
    // An empty result from the table lookup falls back to the English text.
    std::string text = ppLoadStr(m);
    return text.empty() ? std::string(EnglishText(m)) : text;
}

bool Fail(std::string& message, BarCodeMessage m) {
    message = Text(m);
    return false;
}

bool Digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool IsCodabarLetter(char c) {
    return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
}

bool Gs1Rule(std::string_view data, size_t full, bool calc, std::string& message,
             BarCodeMessage length, BarCodeMessage lengthCheck, BarCodeMessage numeric) {
    // With calc, the check digit may be given or left out, so full - 1 or full digits pass;
    // without calc, exactly full must be given. For UPC-A (full 12), calc accepts 11 or 12 digits
    // and otherwise only 12 pass. The message chosen names the rule that was broken.
    if (calc ? (data.size() != full - 1 && data.size() != full) : data.size() != full)
        return Fail(message, calc ? length : lengthCheck);
    // Length is checked before digits, so '12a' as UPC-A reports the length, not the letter.
    return Digits(data) || Fail(message, numeric);
}

} // namespace

TBarCodeMessageHandler SetBarCodeMessageHandler(TBarCodeMessageHandler handler) {
    std::lock_guard lock(gHandlerLock);
    // After the swap the parameter holds the old handler, which is returned so the caller can
    // restore it.
    std::swap(gHandler, handler);
    return handler;
}

void NotifyBarCodeMessage(const std::string& message) {
    TBarCodeMessageHandler handler;
    {
        std::lock_guard lock(gHandlerLock);
        // The handler is copied under the lock and called after the lock is released, so a handler
        // that installs another handler does not deadlock on the non-recursive mutex.
        handler = gHandler;
    }
    if (handler)
        handler(message);
}

bool ValidateBarCodeData(TppBarCodeType type, std::string_view data, bool calcCheckDigit,
                         std::string& message) {
    message.clear();
    if (data.empty())
        return false;
    using T = TppBarCodeType;
    switch (type) {
    case T::bcUPC_A:
        return Gs1Rule(data, 12, calcCheckDigit, message, bmUpcALength, bmUpcALengthCheck,
                       bmUpcANumeric);
    case T::bcUPC_E:
        return Gs1Rule(data, 7, calcCheckDigit, message, bmUpcELength, bmUpcELengthCheck,
                       bmUpcENumeric);
    case T::bcEAN_13:
        return Gs1Rule(data, 13, calcCheckDigit, message, bmEan13Length, bmEan13LengthCheck,
                       bmEan13Numeric);
    case T::bcEAN_8:
        return Gs1Rule(data, 8, calcCheckDigit, message, bmEan8Length, bmEan8LengthCheck,
                       bmEan8Numeric);
    case T::bcInt2of5:
        if (!Digits(data))
            return Fail(message, bmInt2of5Numeric);
        // An odd digit count passes only when calcCheckDigit is set.
        return calcCheckDigit || data.size() % 2 == 0 || Fail(message, bmInt2of5Even);
    case T::bcCode128:
        return true;
    case T::bcCode39: {
        static constexpr std::string_view allowed = " $%+-./";
        for (size_t i = 0; i < data.size(); ++i) {
            const char c = data[i];
            const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                            (c >= 'a' && c <= 'z') || allowed.find(c) != std::string_view::npos ||
                            (c == '*' && (i == 0 || i + 1 == data.size()));
            if (!ok)
                return Fail(message, bmCode39Chars);
        }
        return true;
    }
    case T::bcIntelligentMail:
    case T::bcPostnet:
        // Intelligent Mail data shares the Postnet rule of digits and hyphens and gets the Postnet
        // message.
        for (char c : data)
            if ((c < '0' || c > '9') && c != '-')
                return Fail(message, bmPostnetNumeric);
        return true;
    case T::bcFIM:
        if (data.size() != 1 || std::string_view("ABCabc").find(data[0]) == std::string_view::npos)
            return Fail(message, bmFimLetters);
        return true;
    case T::bcCodabar: {
        static constexpr std::string_view allowed = "$+-./:";
        for (char c : data)
            if (!((c >= '0' && c <= '9') || IsCodabarLetter(c) ||
                  allowed.find(c) != std::string_view::npos))
                return Fail(message, bmCodabarChars);
        // A single letter such as 'A' has a letter at both ends, so the length test is what
        // rejects it.
        if (!IsCodabarLetter(data.front()) || !IsCodabarLetter(data.back()) || data.size() < 2)
            return Fail(message, bmCodabarStartStop);
        for (size_t i = 1; i + 1 < data.size(); ++i)
            if (IsCodabarLetter(data[i])) {
                // The message is the numbered text plus a second sentence, and each part falls
                // back to English on its own. For example, 'A1B2C' fails here on the B.
                const std::string tail = ppLoadStr(kMsgCodabarInnerLetters);
                message = Text(bmCodabarInner) + " " +
                          (tail.empty() ? "They must not appear within the data." : tail);
                return false;
            }
        return true;
    }
    case T::bcMSI:
        return Digits(data) || Fail(message, bmMsiNumeric);
    }
    // Types not handled above fail with an empty message.
    return false;
}

} // namespace korvex
