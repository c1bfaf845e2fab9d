#pragma once

#include "support/archive_builder.h"

#include "archive/archive_device.h"
#include "model/draw_text.h"
#include "model/page.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvex {

// Writes an archive of final pages, each with one text "Seite n" at 20/20 mm, 80 x 8 mm. A4
// portrait unless the sizes say otherwise; the text of page 1 carries the hyperlink if given.
inline void WritePreviewArchive(const std::filesystem::path& file, int pages,
                                int32_t mmWidth = 210000, int32_t mmHeight = 297000,
                                const std::string& hyperlink = {}) {
    test::TArchiveBuilder archive("Probe");
    for (int i = 1; i <= pages; ++i) {
        TppPage& page = archive.AddPage(mmWidth, mmHeight);
        page.FFinal = true;
        TppDrawText& text = test::TArchiveBuilder::AddText(page, "", 20000, 20000, 80000, 8000);
        text.SetText("Seite " + std::to_string(i));
        if (i == 1)
            text.FHyperlink = hyperlink;
    }
    archive.Write(file);
}

// Spoils the component signature of the nth page stream (from 1), so that reading that page
// fails while the pages before it read.
inline void SpoilPageStream(const std::filesystem::path& file, int pageNo) {
    std::vector<char> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string signature = "TPF0";
    auto at = bytes.begin();
    for (int i = 0; i < pageNo; ++i) {
        if (i > 0)
            ++at;
        at = std::search(at, bytes.end(), signature.begin(), signature.end());
        if (at == bytes.end())
            return;
    }
    std::fill(at, at + 4, 'X');
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace korvex
