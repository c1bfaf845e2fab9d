// The cairo peer: the typical pages drawn from memory onto a PDF surface.
// peer-cairo OUT.pdf

#include "peer_layout.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    // The surface size is in points, and cairo's default origin at the top left matches the
    // coordinates of peer_layout.h, so no flipping is needed.
    cairo_surface_t* surface =
        cairo_pdf_surface_create(argv[1], peer::kPageWidth, peer::kPageHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, peer::kFontSize);
    for (int p = 0; p < peer::kPages; ++p) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int i = 0; i < 60; ++i) {
            const peer::TText t = peer::Text(i);
            const std::string text =
                "Zeile " + std::to_string(t.Number) + ": Rechnungsposten mit Betrag 1.234,56";
            // cairo_move_to sets the text baseline, so adding 9 points puts it just under a
            // 10-point font's top at the box top.
            cairo_move_to(cr, t.X, t.Y + 9);
            cairo_show_text(cr, text.c_str());
        }
        cairo_set_line_width(cr, 0.75);
        // Each line is stroked on its own, giving one path per line.
        for (int i = 0; i < 20; ++i) {
            const peer::TLine l = peer::Line(i);
            cairo_move_to(cr, l.X, l.Y);
            cairo_line_to(cr, l.X + l.Width, l.Y);
            cairo_stroke(cr);
        }
        cairo_set_line_width(cr, 1);
        for (int i = 0; i < 5; ++i) {
            const peer::TRect r = peer::Rect(i);
            cairo_rectangle(cr, r.X, r.Y, r.Width, r.Height);
            cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
            // fill_preserve keeps the rectangle path so it can then be stroked in black: a gray
            // fill with a black outline.
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
        }
        // Ends the page; the same context goes on drawing into the next one.
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing the surface completes the PDF file, so the status is checked after it and before
    // destroying the surface.
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok ? 0 : 1;
}
