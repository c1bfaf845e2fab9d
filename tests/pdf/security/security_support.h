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

} // namespace korvex::pdftest
