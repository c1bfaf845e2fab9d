// Writes an archive of typical report pages for the whole-run benchmarks:
// korvex-bench-typical FILE.raf PAGES

#include "support/archive_builder.h"
#include "typical_page.h"

#include "app/startup.h"

#include <charconv>
#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    int pages = 0;
    // Needs exactly two arguments and a page count of at least 1; from_chars rejects leading
    // non-digits but stops at the first non-digit after them.
    if (argc != 3 ||
        std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), pages).ec != std::errc{} ||
        pages < 1) {
        std::cerr << "Aufruf: korvex-bench-typical DATEI.raf SEITEN\n";
        return 2;
    }
    try {
        // Startup runs before any page is made; an exception from it or from the writer ends with
        // status 1.
        korvex::InitializeKorvex();
        korvex::test::TArchiveBuilder::WriteMadePages(
            argv[1], pages,
            [](int32_t) {
                // Every page is the same typical page: the page number is ignored, and the paper
                // name is set to A4 on each.
                std::unique_ptr<korvex::TppPage> page = korvex::bench::TypicalPage();
                page->PrinterSetup().FPaperName = "A4";
                return page;
            },
            "Typisch");
    } catch (const std::exception& e) {
        std::cerr << "korvex-bench-typical: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
