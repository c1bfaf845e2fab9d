/*
 * Shared helpers for the PDF device tests. They set up a fixed environment: a per-test folder, the
 * Berlin time zone, registered classes, a fixed clock and a fixed file identifier. They also build
 * A4 pages with text commands and drive a device through a whole job. ObjectsInFileOrder splits
 * the written bytes into numbered objects with their offsets, and StreamData and Inflate unpack a
 * stream's zlib data. RunTool wrappers run qpdf, pdftotext and other command-line tools over the
 * result.
 */
#pragma once

#include "pdf/pdf_device.h"
#include "pdf/registration.h"

#include "model/draw_text.h"
#include "model/page.h"
#include "model/registration.h"

#include "support/tool_runner.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace korvex::pdftest {

namespace fs = std::filesystem;

// Leftovers from an earlier run are removed first, so every test starts with an empty folder.
inline fs::path FreshFolder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("korvex-pdf-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Binary mode keeps the CRLF line ends byte for byte, and every offset and length the tests
// compute depends on that.
inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string Inflate(const std::string& data) {
    // The buffer starts at 20 times the input or 4096 bytes, whichever is larger, and is
    // quadrupled each time zlib reports it too small. A 100-byte stream tries 4096 bytes first,
    // then 16384.
    std::string out(std::max<size_t>(data.size() * 20, 4096), '\0');
    for (;;) {
        uLongf size = uLongf(out.size());
        const int status =
            uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()));
        if (status == Z_BUF_ERROR) {
            out.resize(out.size() * 4);
            continue;
        }
        if (status != Z_OK)
            throw std::runtime_error("not a zlib stream");
        // uncompress has set size to the number of bytes actually produced.
        out.resize(size);
        return out;
    }
}

// Runs a program (see support/tool_runner.h); the exit status and what it printed on stdout
// and stderr.
struct TToolResult {
    int Status = -1;
    std::string Output;
};
inline TToolResult RunTool(const std::vector<std::string>& argv) {
    const test::TToolRun run = test::RunTool(argv);
    return {run.ExitCode, run.Output()};
}
// The same for a command line quoted as in a shell; no shell runs it.
inline TToolResult RunTool(const std::string& command) {
    return RunTool(test::SplitCommandLine(command));
}

// qpdf must find no error (status 0; 3 would be warnings, which we do not accept either).
inline void ExpectQpdfClean(const fs::path& file) {
    const TToolResult check = RunTool({"qpdf", "--check", file.string()});
    EXPECT_EQ(check.Status, 0) << check.Output;
}

inline std::string PdfToText(const fs::path& file) {
    // -layout keeps the text arrangement of the page, and "-" sends the text to stdout, where
    // RunTool captures it.
    const TToolResult text = RunTool({"pdftotext", "-layout", file.string(), "-"});
    EXPECT_EQ(text.Status, 0) << text.Output;
    return text.Output;
}

inline void SetA4(TppPage& page) {
    TppPrinterSetup& setup = page.PrinterSetup();
    setup.FPaperName = "A4";
    // Sizes are in thousandths of a millimetre, so 210000 by 297000 is 210 by 297 mm.
    setup.SetmmPaperWidth(210000);
    setup.SetmmPaperHeight(297000);
}

// The one number fills the absolute page number, the page count and the page number; the page is
// marked final and set to A4.
inline std::unique_ptr<TppPage> NewPage(int32_t number) {
    auto page = std::make_unique<TppPage>();
    page->FAbsolutePageNo = number;
    page->FAbsolutePageCount = number;
    page->FPageNo = number;
    page->FFinal = true;
    SetA4(*page);
    return page;
}

// Adds a transparent text command. The returned reference points at the object the page now holds,
// so callers can set wrapping, alignment or a hyperlink after adding it.
inline TppDrawText& AddText(TppPage& page, const std::string& value, int32_t left, int32_t top,
                            int32_t width = 80000, int32_t height = 6000) {
    auto text = std::make_unique<TppDrawText>();
    text->FText = value;
    text->FTransparent = true;
    text->SetBounds(left, top, width, height);
    auto& ref = *text;
    page.AddDrawCommand(std::move(text));
    return ref;
}

// 15 January 2024, 14:30:05 in Berlin.
inline constexpr std::time_t kJobStart = 1705325405;
// 36 characters, written as 72 hex digits in the file's /ID.
inline constexpr const char* kFileID = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// tzset makes the C library apply the new TZ at once; the creation dates and their expected
// offsets depend on it.
inline void UseBerlinTime() {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
}

// A device with the clock and identifier fixed, writing to file.
inline std::unique_ptr<TppPDFDevice> NewDevice(const fs::path& file) {
    UseBerlinTime();
    RegisterModelClasses();
    RegisterPDFDevices();
    auto device = std::make_unique<TppPDFDevice>();
    device->SetFileName(file.string());
    device->SetFileID(kFileID);
    device->Clock = [] { return kJobStart; };
    return device;
}

// The normal order of a job: StartJob once, each page in turn, then EndJob.
inline void WritePages(TppPDFDevice& device, std::vector<std::unique_ptr<TppPage>>& pages) {
    device.StartJob();
    for (auto& page : pages)
        device.ReceivePage(*page);
    device.EndJob();
}

// The objects of a file: number -> text from "N 0 obj" to "endobj" inclusive, in file order.
struct TObjectText {
    int32_t Number;
    size_t Offset;
    std::string Text;
};
// Each object is found by its " 0 obj\r\n" marker. Its number is read from the start of that line,
// which is also its offset, and the object ends after the next "endobj\r\n", where the search
// resumes.
inline std::vector<TObjectText> ObjectsInFileOrder(const std::string& pdf) {
    std::vector<TObjectText> objects;
    size_t pos = 0;
    while ((pos = pdf.find(" 0 obj\r\n", pos)) != std::string::npos) {
        size_t start = pdf.rfind("\r\n", pos);
        // An object on the very first line of the file has no line break before it.
        start = start == std::string::npos ? 0 : start + 2;
        const size_t end = pdf.find("endobj\r\n", pos) + 8;
        objects.push_back(
            {std::stoi(pdf.substr(start, pos - start)), start, pdf.substr(start, end - start)});
        pos = end;
    }
    return objects;
}

// The decompressed data of the stream object with this number.
inline std::string StreamData(const std::string& pdf, int32_t number) {
    for (const auto& object : ObjectsInFileOrder(pdf)) {
        if (object.Number != number)
            continue;
        // The data begins after the first "stream\r\n" and ends before the last "\r\nendstream";
        // only that part is inflated.
        const size_t data = object.Text.find("stream\r\n") + 8;
        const size_t end = object.Text.rfind("\r\nendstream");
        return Inflate(object.Text.substr(data, end - data));
    }
    throw std::runtime_error("no such object");
}

} // namespace korvex::pdftest
