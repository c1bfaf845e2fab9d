#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace korvex {

class TppPDFSettings;

// The options of "korvex-cli pdf" that set security and archiving: PDF/A, passwords and
// encryption, attachments, the e-invoice and the signature. Each option given replaces the
// archive's stored setting; the others stay as stored.
//
// Passwords given as options are visible to every user of the machine (ps, /proc); the same
// values are also taken from environment variables and from a password file.
struct TPdfOutputOptions {
    std::string PdfA; // "1", "2" or "3"
    std::optional<std::string> UserPassword;
    std::optional<std::string> OwnerPassword;
    std::string PasswordFile;
    std::string Encrypt; // rc4-40, rc4-128, aes-128, aes-256
    std::vector<std::string> Attach;
    std::string Invoice;
    std::string SignCertificate;
    std::optional<std::string> SignPassword;
};

void AddPdfOutputOptions(CLI::App& command, TPdfOutputOptions& options);

// Puts the options into the settings. Throws EKorvexError with a German message for a
// password file that cannot be read.
void ApplyPdfOutputOptions(const TPdfOutputOptions& options, TppPDFSettings& settings);

} // namespace korvex
