#pragma once

#include "support/archive_builder.h"

#include "archive/archive_device.h"
#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/outline.h"
#include "model/page.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace korvex::testing {

inline std::filesystem::path FreshFolder(const std::string& name) {
    // One folder per process, so tests of this program can run side by side.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("korvex-cli-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Three A4 pages: page 1 has a memo text with wrapped lines in Times New Roman bold italic
// navy and a text in a colour without a name; page 2 is landscape; page 3, the last, carries
// the outline root > report > one node per page.
inline void WriteThreePageArchive(const std::filesystem::path& file) {
    test::TArchiveBuilder archive("Probe");
    for (int n = 1; n <= 3; ++n) {
        TppPage& page = archive.AddPage();
        TppPrinterSetup& setup = page.PrinterSetup();
        setup.SetmmMargins(10000, 11000, 12000, 13000);
        if (n == 2)
            setup.SetOrientation(TPrinterOrientation::poLandscape);

        TppDrawText& text = test::TArchiveBuilder::AddText(page, "Seite " + std::to_string(n),
                                                           1000 * n, 2000, 30000, 12000);
        if (n == 1) {
            text.FText = "Ein kurzer Text über zwei Zeilen";
            text.FWrappedText.Add("Ein kurzer Text");
            text.FWrappedText.Add("über zwei Zeilen");
            text.FFont.FName = "Times New Roman";
            text.FFont.FSize = 12;
            text.FFont.FStyle = fsBold | fsItalic;
            text.FFont.FColor = clNavy;
            text.SetTextAlignment(TppTextAlignment::taFullJustified);
            auto coloured = std::make_unique<TppDrawText>();
            coloured->FText = "Farbig";
            coloured->FFont.FColor = 0x563412; // blue 0x56, green 0x34, red 0x12
            page.AddDrawCommand(std::move(coloured));
        }
        if (n == 3) { // the writer keeps the outline of the last page only
            auto outline = std::make_unique<TppOutlineDrawCommand>();
            auto root = std::make_unique<TppOutlineNode>();
            root->FNodeType = TppOutlineNodeType::ntRoot;
            root->FCaption = "Probe";
            auto report = std::make_unique<TppOutlineNode>();
            report->FNodeType = TppOutlineNodeType::ntReport;
            report->FCaption = "Bericht";
            for (int p = 1; p <= 3; ++p) {
                auto node = std::make_unique<TppOutlineNode>();
                node->FNodeType = TppOutlineNodeType::ntPage;
                node->FCaption = "Seite " + std::to_string(p);
                node->FPageReference = p;
                report->AddNode(std::move(node));
            }
            root->AddNode(std::move(report));
            outline->SetRootNode(std::move(root));
            page.AddDrawCommand(std::move(outline));
        }
    }
    archive.Write(file);
}

} // namespace korvex::testing
