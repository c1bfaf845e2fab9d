/*
 * Declares a command's security and archiving options on the option parser and later turns their
 * values into PDF settings. AddPdfOutputOptions binds each option to a field of a
 * TPdfOutputOptions, which the parser writes into, so that object must outlive parsing.
 * ApplyPdfOutputOptions reads the fields afterwards and changes only the settings whose options
 * hold a value. Passwords from options or environment variables come first; a password file fills
 * only what they left empty.
 */
#include "cli/pdf_options.h"

#include "output/pdf_settings.h"

#include "platform/core/errors.h"

#include <fstream>

namespace korvex {

void AddPdfOutputOptions(CLI::App& command, TPdfOutputOptions& options) {
    const char* group = "Sicherheit und Archivierung";
    // The IsMember checks reject any other value at parse time, so ApplyPdfOutputOptions only ever
    // sees PdfA empty or "1", "2" or "3", and Encrypt empty or one of the four methods.
    command.add_option("--pdfa", options.PdfA, "PDF/A-Datei schreiben (Teil 1, 2 oder 3)")
        ->check(CLI::IsMember({"1", "2", "3"}))
        ->option_text("1|2|3")
        ->group(group);
    command
        .add_option("--encrypt", options.Encrypt, "Verschlüsselung (Vorgabe mit Kennwort: aes-256)")
        ->check(CLI::IsMember({"rc4-40", "rc4-128", "aes-128", "aes-256"}))
        ->option_text("rc4-40|rc4-128|aes-128|aes-256")
        ->group(group);
    // With envname the parser fills the optional from the variable when the option is absent.
    // Either way the optional then holds a value, and ApplyPdfOutputOptions treats that value as
    // given, ahead of the password file.
    command
        .add_option("--password-user", options.UserPassword,
                    "Kennwort zum Öffnen (auch KORVEX_PDF_USER_PASSWORD; auf der Befehlszeile "
                    "für andere Benutzer mit ps sichtbar)")
        ->envname("KORVEX_PDF_USER_PASSWORD")
        ->option_text("KENNWORT")
        ->group(group);
    command
        .add_option("--password-owner", options.OwnerPassword,
                    "Kennwort für die Rechte (auch KORVEX_PDF_OWNER_PASSWORD; mit ps sichtbar)")
        ->envname("KORVEX_PDF_OWNER_PASSWORD")
        ->option_text("KENNWORT")
        ->group(group);
    // ExistingFile only checks the path while parsing. Opening the file can still fail later, and
    // ApplyPdfOutputOptions reports that failure with its own error.
    command
        .add_option("--password-file", options.PasswordFile,
                    "Kennwörter aus einer Datei: 1. Zeile zum Öffnen, 2. Zeile für die Rechte")
        ->check(CLI::ExistingFile)
        ->option_text("DATEI")
        ->group(group);
    // Each --attach appends one entry, and the files are added to the attachments in the order
    // given.
    command
        .add_option("--attach", options.Attach,
                    "Datei anhängen (mehrfach möglich; fehlende Dateien entfallen mit Warnung)")
        ->option_text("DATEI")
        ->group(group);
    command
        .add_option("--invoice", options.Invoice,
                    "E-Rechnung (ZUGFeRD/Factur-X/XRechnung-XML) als PDF/A-3 einbetten")
        ->option_text("XML")
        ->group(group);
    command
        .add_option("--sign", options.SignCertificate,
                    "Mit einem Zertifikat (PKCS#12, .p12/.pfx) digital signieren")
        ->option_text("ZERTIFIKAT")
        ->group(group);
    command
        .add_option("--sign-password", options.SignPassword,
                    "Kennwort des Zertifikats (auch KORVEX_PDF_SIGN_PASSWORD; mit ps sichtbar)")
        ->envname("KORVEX_PDF_SIGN_PASSWORD")
        ->option_text("KENNWORT")
        ->group(group);
}

void ApplyPdfOutputOptions(const TPdfOutputOptions& options, TppPDFSettings& settings) {
    // These are local copies, so lines from the file can fill the gaps while options stays const.
    // This matters because the same options are applied once as a probe and again for every
    // archive.
    std::optional<std::string> userPassword = options.UserPassword;
    std::optional<std::string> ownerPassword = options.OwnerPassword;
    if (!options.PasswordFile.empty()) {
        std::ifstream in(options.PasswordFile);
        if (!in)
            throw EKorvexError("Die Kennwortdatei \"" + options.PasswordFile +
                               "\" ist nicht zu lesen.");
        std::string line;
        // next reads one line and takes it only when the target is still empty, so an option or
        // variable wins over the file. The line is consumed either way, so the second call always
        // reads line two. A trailing CR from CRLF files is dropped ("abc\r" becomes "abc"). A
        // missing line leaves the target unset; an empty line sets an empty password, which still
        // counts as given.
        const auto next = [&](std::optional<std::string>& target) {
            if (!std::getline(in, line))
                return;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!target)
                target = line;
        };
        next(userPassword);
        next(ownerPassword);
    }

    TppPDFEncryptSettings& encrypt = settings.EncryptSettings();
    if (userPassword)
        encrypt.SetUserPassword(*userPassword);
    if (ownerPassword)
        encrypt.SetOwnerPassword(*ownerPassword);
    std::string method = options.Encrypt;
    // Without --encrypt, any password enables AES-256, but only when the stored settings are not
    // already encrypting. With encryption already on, the stored method stays and only the
    // passwords change.
    if (method.empty() && (userPassword || ownerPassword) && !encrypt.Enabled())
        method = "aes-256";
    if (!method.empty()) {
        if (method == "rc4-40") {
            encrypt.SetEncryptionType(TppPDFEncryptionType::etRC4);
            encrypt.SetKeyLength(TppPDFKeyLength::kl40Bit);
        } else if (method == "rc4-128") {
            encrypt.SetKeyLength(TppPDFKeyLength::kl128Bit);
            encrypt.SetEncryptionType(TppPDFEncryptionType::etRC4);
        } else if (method == "aes-128") {
            encrypt.SetKeyLength(TppPDFKeyLength::kl128Bit);
            encrypt.SetEncryptionType(TppPDFEncryptionType::etAES);
        } else {
            encrypt.SetEncryptionType(TppPDFEncryptionType::etAES);
            encrypt.SetKeyLength(TppPDFKeyLength::kl256Bit);
        }
        encrypt.SetEnabled(true);
    }

    for (const std::string& file : options.Attach)
        settings.Attachments().Add(file);
    // An invoice takes precedence over --pdfa, which is then ignored. It forces the ZUGFeRD form
    // of PDF/A-3 and puts the XML first in the attachment lines, ahead of every --attach file.
    if (!options.Invoice.empty()) {
        settings.SetPDFAFormat(TppPDFAFormatType::pafPDFA3_ZUGFeRD);
        settings.Attachments().Lines().insert(settings.Attachments().Lines().begin(),
                                              options.Invoice);
    } else if (!options.PdfA.empty()) {
        // Any value other than "1" or "2" reaches the last branch; after the parser's check that
        // is only "3".
        settings.SetPDFAFormat(options.PdfA == "1"   ? TppPDFAFormatType::pafPDFA1
                               : options.PdfA == "2" ? TppPDFAFormatType::pafPDFA2
                                                     : TppPDFAFormatType::pafPDFA3);
    }

    TppPDFDigitalSignatureSettings& signature = settings.DigitalSignatureSettings();
    if (!options.SignCertificate.empty()) {
        signature.SetSignPDF(true);
        signature.SetSignatureFile(options.SignCertificate);
    }
    // The certificate password is applied whether or not --sign was given, so it also reaches a
    // certificate already named in the stored settings.
    if (options.SignPassword)
        signature.SetSignaturePassword(*options.SignPassword);
}

} // namespace korvex
