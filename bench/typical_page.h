/*
 * Supplies a single inline page builder that the render benchmarks call, so every timing draws the
 * same page. The caller owns the page it returns.
 */
#pragma once

// The "typical" report page the benchmarks measure: A4 with 60 single-line texts, 20 lines and
// 5 filled shapes.

#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/page.h"

#include <memory>
#include <string>

namespace korvex::bench {

// An A4 page with 60 single-line texts, 20 lines and 5 shapes.
inline std::unique_ptr<TppPage> TypicalPage() {
    auto page = std::make_unique<TppPage>();
    // The page size is set through the page definition reference, not through the paper-size
    // setters.
    TppPageDef& def = page->PrinterSetup().PageDefRef();
    def.FmmWidth = 210000;
    def.FmmHeight = 297000;
    page->FFinal = true;
    for (int i = 0; i < 60; ++i) {
        auto text = std::make_unique<TppDrawText>();
        // Texts sit in two columns at x 20000 and 110000 and in 30 rows 8000 apart; the last row
        // starts at y 252000.
        text->SetBounds(20000 + (i % 2) * 90000, 20000 + (i / 2) * 8000, 80000, 5000);
        text->SetText("Zeile " + std::to_string(i + 1) + ": Rechnungsposten mit Betrag 1.234,56");
        page->AddDrawCommand(std::move(text));
    }
    for (int i = 0; i < 20; ++i) {
        auto line = std::make_unique<TppDrawLine>();
        // 20 lines run 12000 apart from y 25000, so the last one is at 253000.
        line->SetBounds(20000, 25000 + i * 12000, 170000, 1000);
        line->FWeight = 0.75f;
        page->AddDrawCommand(std::move(line));
    }
    for (int i = 0; i < 5; ++i) {
        auto shape = std::make_unique<TppDrawShape>();
        // Five shapes sit side by side along y 270000, from x 20000 to 190000. Odd i gives a
        // rounded rectangle and even i a plain one; the corner radius is set on all five.
        shape->SetBounds(20000 + i * 35000, 270000, 30000, 15000);
        shape->FBrush.FColor = clSilver;
        shape->FShapeType = i % 2 ? TShapeType::stRoundRect : TShapeType::stRectangle;
        shape->FXCornerRound = shape->FYCornerRound = 3000;
        page->AddDrawCommand(std::move(shape));
    }
    return page;
}

} // namespace korvex::bench
