#pragma once

// Writes report archives for tests and benchmarks with the program's own archive writer: pages
// of texts, lines and shapes, numbered as a report numbers them.
//
//     test::TArchiveBuilder archive("Probe");
//     for (int n = 1; n <= 3; ++n)
//         archive.AddText(archive.AddPage(), "Seite " + std::to_string(n), 20000, 20000);
//     archive.Write(folder / "probe.raf");
//
// Tests of the archive format itself write their bytes by hand (byte_builder.h) instead.

#include "archive/archive_device.h"
#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/page.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvex::test {

class TArchiveBuilder {
public:
    // The document name every page carries; empty leaves the pages' own.
    explicit TArchiveBuilder(std::string documentName = {})
        : FDocumentName(std::move(documentName)) {}

    // A new page after the others, A4 portrait unless given another paper size (microns).
    TppPage& AddPage(int32_t mmPaperWidth = 210000, int32_t mmPaperHeight = 297000) {
        FPages.push_back(std::make_unique<TppPage>());
        SetPaper(*FPages.back(), mmPaperWidth, mmPaperHeight);
        return *FPages.back();
    }

    static void SetPaper(TppPage& page, int32_t mmPaperWidth, int32_t mmPaperHeight) {
        TppPrinterSetup& setup = page.PrinterSetup();
        if (mmPaperWidth == 210000 && mmPaperHeight == 297000)
            setup.FPaperName = "A4";
        setup.SetmmPaperWidth(mmPaperWidth);
        setup.SetmmPaperHeight(mmPaperHeight);
    }

    // Draw commands on a page; positions and sizes in microns.
    static TppDrawText& AddText(TppPage& page, const std::string& text, int32_t left, int32_t top,
                                int32_t width = 100000, int32_t height = 6000) {
        auto command = std::make_unique<TppDrawText>();
        command->FText = text;
        command->SetBounds(left, top, width, height);
        return Add(page, std::move(command));
    }
    static TppDrawLine& AddLine(TppPage& page, int32_t left, int32_t top, int32_t width,
                                int32_t height, float weight = 1) {
        auto command = std::make_unique<TppDrawLine>();
        command->FWeight = weight;
        command->SetBounds(left, top, width, height);
        return Add(page, std::move(command));
    }
    static TppDrawShape& AddShape(TppPage& page, TShapeType type, int32_t left, int32_t top,
                                  int32_t width, int32_t height) {
        auto command = std::make_unique<TppDrawShape>();
        command->FShapeType = type;
        command->SetBounds(left, top, width, height);
        return Add(page, std::move(command));
    }
    template <typename T> static T& Add(TppPage& page, std::unique_ptr<T> command) {
        T& added = *command;
        page.AddDrawCommand(std::move(command));
        return added;
    }

    size_t PageCount() const { return FPages.size(); }
    TppPage& Page(size_t index) { return *FPages.at(index); }

    // Numbers the pages (absolute and within the report, with their counts, the first and the
    // last marked) and writes them into file with the archive device.
    void Write(const std::filesystem::path& file) {
        TppArchiveDevice device;
        device.SetFileName(file.string());
        device.StartJob();
        const int32_t count = int32_t(FPages.size());
        for (int32_t n = 1; n <= count; ++n) {
            Number(*FPages[size_t(n - 1)], n, count, FDocumentName);
            device.SavePageToFile(*FPages[size_t(n - 1)]);
        }
        device.EndJob();
    }

    // The same for archives too large to hold in memory: page n (from 1), A4 portrait, is
    // filled by fill(page, n) and written before the next is made.
    static void WritePages(const std::filesystem::path& file, int32_t count,
                           const std::function<void(TppPage&, int32_t)>& fill,
                           const std::string& documentName = {}) {
        WriteMadePages(
            file, count,
            [&](int32_t n) {
                auto page = std::make_unique<TppPage>();
                SetPaper(*page, 210000, 297000);
                fill(*page, n);
                return page;
            },
            documentName);
    }

    // Pages that make(n) builds whole (a benchmark's typical page, say), numbered and written
    // one at a time.
    static void WriteMadePages(const std::filesystem::path& file, int32_t count,
                               const std::function<std::unique_ptr<TppPage>(int32_t)>& make,
                               const std::string& documentName = {}) {
        TppArchiveDevice device;
        device.SetFileName(file.string());
        device.StartJob();
        for (int32_t n = 1; n <= count; ++n) {
            const std::unique_ptr<TppPage> page = make(n);
            Number(*page, n, count, documentName);
            device.SavePageToFile(*page);
        }
        device.EndJob();
    }

private:
    static void Number(TppPage& page, int32_t n, int32_t count, const std::string& documentName) {
        page.FAbsolutePageNo = n;
        page.FAbsolutePageCount = count;
        page.FPageNo = n;
        page.FPageCount = count;
        page.FFirstPage = n == 1;
        page.FLastPage = n == count;
        if (!documentName.empty())
            page.FDocumentName = documentName;
    }

    std::string FDocumentName;
    std::vector<std::unique_ptr<TppPage>> FPages;
};

} // namespace korvex::test
