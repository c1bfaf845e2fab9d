// The libharu peer: the typical pages drawn from memory into a compressed PDF.
// peer-libharu OUT.pdf

#include "peer_layout.h"

#include <hpdf.h>

#include <cstdio>
#include <string>

namespace {
// Handler given to HPDF_New; it only prints the error and detail codes, and the exit code still
// comes from the save status.
void OnError(HPDF_STATUS error, HPDF_STATUS detail, void*) {
    std::fprintf(stderr, "libharu: error %04X detail %u\n", unsigned(error), unsigned(detail));
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    HPDF_Doc pdf = HPDF_New(OnError, nullptr);
    if (!pdf)
        return 1;
    // HPDF_COMP_ALL deflates the page content and the other streams, so the output is a compressed
    // PDF.
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    // One base-14 font, looked up once and shared by all 2,000 pages.
    HPDF_Font font = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    for (int p = 0; p < peer::kPages; ++p) {
        HPDF_Page page = HPDF_AddPage(pdf);
        HPDF_Page_SetWidth(page, HPDF_REAL(peer::kPageWidth));
        HPDF_Page_SetHeight(page, HPDF_REAL(peer::kPageHeight));
        // One text object per page holds all 60 texts.
        HPDF_Page_BeginText(page);
        HPDF_Page_SetFontAndSize(page, font, HPDF_REAL(peer::kFontSize));
        for (int i = 0; i < 60; ++i) {
            const peer::TText t = peer::Text(i);
            const std::string text =
                "Zeile " + std::to_string(t.Number) + ": Rechnungsposten mit Betrag 1.234,56";
            // libharu puts the origin at the bottom left, so the top-left y is flipped as height -
            // y, with the baseline 9 points below the box top.
            HPDF_Page_TextOut(page, HPDF_REAL(t.X), HPDF_REAL(peer::kPageHeight - t.Y - 9),
                              text.c_str());
        }
        HPDF_Page_EndText(page);
        HPDF_Page_SetLineWidth(page, 0.75f);
        for (int i = 0; i < 20; ++i) {
            const peer::TLine l = peer::Line(i);
            HPDF_Page_MoveTo(page, HPDF_REAL(l.X), HPDF_REAL(peer::kPageHeight - l.Y));
            HPDF_Page_LineTo(page, HPDF_REAL(l.X + l.Width), HPDF_REAL(peer::kPageHeight - l.Y));
            HPDF_Page_Stroke(page);
        }
        // The gray fill is set once per page; FillStroke then fills each rectangle and strokes its
        // outline in the current stroke colour.
        HPDF_Page_SetRGBFill(page, 0.75f, 0.75f, 0.75f);
        HPDF_Page_SetLineWidth(page, 1);
        for (int i = 0; i < 5; ++i) {
            const peer::TRect r = peer::Rect(i);
            // The lower-left corner is needed: for y 270000 microns (765.35 pt) and height 15000
            // microns (42.52 pt), 841.89 - 765.35 - 42.52 = 34.02.
            HPDF_Page_Rectangle(page, HPDF_REAL(r.X), HPDF_REAL(peer::kPageHeight - r.Y - r.Height),
                                HPDF_REAL(r.Width), HPDF_REAL(r.Height));
            HPDF_Page_FillStroke(page);
        }
    }
    // The document is saved in one call at the end; that status alone decides the exit code.
    const HPDF_STATUS status = HPDF_SaveToFile(pdf, argv[1]);
    HPDF_Free(pdf);
    return status == HPDF_OK ? 0 : 1;
}
