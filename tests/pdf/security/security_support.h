#pragma once

#include "../writer/pdf_test_support.h"

#include "app/startup.h"
#include "archive/archive_reader.h"

#include <functional>

namespace korvex::pdftest {

// Writes one of the demo archives as PDF through the archive reader and the device registry,
// with the clock and file identifier fixed and the settings changed by configure.
inline void WriteSample(const std::string& sample, const fs::path& pdfFile,
                        const std::function<void(TppPDFSettings&)>& configure,
                        const std::string& deviceType = "PDF") {
    InitializeKorvex();
    UseBerlinTime();
    TppArchiveReader reader;
    reader.SetArchiveFileName(std::string(KORVEX_SOURCE_DIR) + "/samples/" + sample);
    reader.SetDeviceType(deviceType);
    reader.SetTextFileName(pdfFile.string());
    reader.ShowPrintDialog = false;
    reader.ShowCancelDialog = false;
    if (configure)
        configure(reader.PDFSettings());
    reader.OnFileDeviceCreate = [](TppDevice& device) {
        auto& pdf = dynamic_cast<TppPDFDevice&>(device);
        pdf.SetFileID(kFileID);
        pdf.Clock = [] { return kJobStart; };
    };
    reader.Print();
}

// A file name safe inside single quotes of a shell command (the tests' own names only).
inline std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// A self-signed test certificate in a PKCS#12 file, made with the openssl command.
inline fs::path MakeCertificate(const fs::path& dir, const std::string& password) {
    const fs::path key = dir / "schluessel.pem";
    const fs::path certificate = dir / "zertifikat.pem";
    const fs::path p12 = dir / "zertifikat.p12";
    const TToolResult made = RunTool(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Korvex Test/O=Schule' "
        "-keyout " +
        Quoted(key.string()) + " -out " + Quoted(certificate.string()));
    EXPECT_EQ(made.Status, 0) << made.Output;
    const TToolResult exported = RunTool("openssl pkcs12 -export -inkey " + Quoted(key.string()) +
                                         " -in " + Quoted(certificate.string()) + " -out " +
                                         Quoted(p12.string()) + " -passout pass:" + password);
    EXPECT_EQ(exported.Status, 0) << exported.Output;
    return p12;
}

} // namespace korvex::pdftest
