// korvex-make-demos FOLDER: writes the demo archives that ship in samples/.
//
// Everything is built through the library (pages, draw commands, the archive writer), and the
// output depends on nothing but this program: no clock, no random numbers, fixed print date.

#include "png_emblem.h"

#include "app/startup.h"

#include "archive/archive_device.h"

#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/outline.h"
#include "model/own_commands.h"
#include "model/page.h"

#if KORVEX_HAVE_BARCODE
#include "barcode/draw_2d_barcode.h"
#include "barcode/draw_barcode.h"
#endif
#if KORVEX_HAVE_RICHTEXT
#include "richtext/draw_rich_text.h"
#include "richtext/rtf_reader.h"
#endif

#include "platform/core/errors.h"
#include "platform/image/bitmap.h"
#include "platform/image/picture.h"

#include <array>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace korvex::demos {

namespace {

// 30 January 2026, 12:00, as days since 30 December 1899.
constexpr double kPrintDateTime = 46052.5;

// Lengths are in thousandths of a millimetre: 20 * kMillimetre is 20 mm, and A4's 210000 is 210
// mm.
constexpr int32_t kMillimetre = 1000;

// Colours are stored as 0x00BBGGRR.
constexpr TColor Rgb(int red, int green, int blue) {
    // Red goes in the lowest byte: Rgb(0xC8, 0xD8, 0xE6) is 0xE6D8C8.
    return TColor(red | green << 8 | blue << 16);
}

// A paper's portrait width and height, in thousandths of a millimetre.
struct TPaper {
    const char* Name;
    int32_t Width;
    int32_t Height;
};
constexpr TPaper kA4{"A4", 210000, 297000};
// 215900 by 279400 is 215.9 mm by 279.4 mm.
constexpr TPaper kLetter{"Letter", 215900, 279400};

// Each archive holds one report, so absolute and report page numbers are the same. The first and
// last flags follow from pageNo and pageCount, and every page gets the same fixed print date.
std::unique_ptr<TppPage> NewPage(const TPaper& paper, TPrinterOrientation orientation,
                                 const std::string& documentName, int pageNo, int pageCount) {
    auto page = std::make_unique<TppPage>();
    page->FAbsolutePageNo = pageNo;
    page->FAbsolutePageCount = pageCount;
    page->FPageNo = pageNo;
    page->FPageCount = pageCount;
    page->FFirstPage = pageNo == 1;
    page->FLastPage = pageNo == pageCount;
    page->FFinal = true;
    page->FDocumentName = documentName;
    page->FPrintDateTime = kPrintDateTime;
    TppPrinterSetup& setup = page->PrinterSetup();
    setup.FDocumentName = documentName;
    setup.FPaperName = paper.Name;
    setup.SetmmPaperWidth(paper.Width);
    setup.SetmmPaperHeight(paper.Height);
    setup.SetmmMargins(20 * kMillimetre, 15 * kMillimetre, 15 * kMillimetre, 15 * kMillimetre);
    setup.SetOrientation(orientation); // swaps width and height for landscape
    return page;
}

// AddDrawCommand takes ownership and returns the stored command through its base type. The
// static_cast back to T is valid because that command was just made as a T. The returned pointer
// lets callers adjust the command after it has joined the page.
template <typename T> T* Add(TppPage& page, std::unique_ptr<T> drawCommand) {
    return static_cast<T*>(page.AddDrawCommand(std::move(drawCommand)));
}

// A single text box with a transparent background; style and alignment default to plain and
// left-justified.
TppDrawText* AddText(TppPage& page, int32_t left, int32_t top, int32_t width, int32_t height,
                     const std::string& text, const char* fontName, int32_t size, int32_t style = 0,
                     TppTextAlignment alignment = TppTextAlignment::taLeftJustified) {
    auto drawText = std::make_unique<TppDrawText>();
    drawText->SetBounds(left, top, width, height);
    drawText->FText = text;
    drawText->FFont.FName = fontName;
    drawText->FFont.FSize = size;
    drawText->FFont.FStyle = style;
    drawText->FTransparent = true;
    drawText->SetTextAlignment(alignment);
    return Add(page, std::move(drawText));
}

// The bounds give the area and position chooses where in it the line runs; the default is a single
// line of weight 0.75.
TppDrawLine* AddLine(TppPage& page, int32_t left, int32_t top, int32_t width, int32_t height,
                     TppLinePositionType position,
                     TppLineStyleType style = TppLineStyleType::lsSingle, float weight = 0.75f) {
    auto line = std::make_unique<TppDrawLine>();
    line->SetBounds(left, top, width, height);
    line->FLinePosition = position;
    line->FLineStyle = style;
    line->FWeight = weight;
    return Add(page, std::move(line));
}

// Only rounded rectangles get corner radii here, 4 mm in each direction.
TppDrawShape* AddShape(TppPage& page, int32_t left, int32_t top, int32_t width, int32_t height,
                       TShapeType shapeType, TColor brushColor, TColor penColor = clBlack) {
    auto shape = std::make_unique<TppDrawShape>();
    shape->SetBounds(left, top, width, height);
    shape->FShapeType = shapeType;
    shape->FBrush.FColor = brushColor;
    shape->FPen.FColor = penColor;
    if (shapeType == TShapeType::stRoundRect) {
        shape->FXCornerRound = 4 * kMillimetre;
        shape->FYCornerRound = 4 * kMillimetre;
    }
    return Add(page, std::move(shape));
}

// Spans the printable width from the left margin, 5 mm tall, at the given top.
void AddPageNumber(TppPage& page, int32_t top) {
    const TppPageDef& def = page.PageDef();
    auto var = std::make_unique<TppDrawVar>();
    var->SetBounds(def.FmmMarginLeft, top, def.PrintableWidth(), 5 * kMillimetre);
    var->FVarType = TppVarType::vtPageSetDesc;
    var->FFont.FName = "Arial";
    var->FFont.FSize = 8;
    var->FTransparent = true;
    var->SetTextAlignment(TppTextAlignment::taCentered);
    TppDrawVar* added = Add(page, std::move(var));
    added->Update(); // "Seite 1 von 2" from the page's numbers
}

// Greedy line breaking at a number of characters, the way a report engine hands memo lines
// over already broken.
std::vector<std::string> BreakLines(const std::string& text, size_t maxChars) {
    // Words are split at single spaces and added while the line, with one space between words,
    // stays within maxChars characters. A longer word goes on a line of its own, unbroken.
    // Example: "ab cd ef" with maxChars 5 gives "ab cd", which is exactly 5, and "ef", since
    // adding it would make 8. Empty text gives no lines.
    std::vector<std::string> lines;
    std::string line;
    size_t lineChars = 0;
    size_t start = 0;
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes (top bits 10), so
    // an umlaut counts once.
    auto utf8Length = [](const std::string& s) {
        size_t n = 0;
        for (unsigned char c : s)
            n += (c & 0xC0) != 0x80;
        return n;
    };
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        const size_t wordChars = utf8Length(word);
        // The break test comes before the space is added and never fires on an empty line, so
        // every line gets at least one word.
        if (!line.empty() && lineChars + 1 + wordChars > maxChars) {
            lines.push_back(line);
            line.clear();
            lineChars = 0;
        }
        if (!line.empty()) {
            line += ' ';
            ++lineChars;
        }
        line += word;
        lineChars += wordChars;
        // Steps past the space. At the text's end start goes past size(), and the loop ends.
        start = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// All pages are saved inside one job. If writePages throws, the job is cancelled and the exception
// is passed on to main, which reports it.
void WriteArchive(const std::filesystem::path& file,
                  const std::function<void(TppArchiveDevice&)>& writePages) {
    TppArchiveDevice device;
    device.SetFileName(file.string());
    device.StartJob();
    try {
        writePages(device);
    } catch (...) {
        device.CancelJob();
        throw;
    }
    device.EndJob();
    // Prints the file name and the number of pages written.
    std::cout << file.string() << ": " << device.PagesWritten() << " Seite(n)\n";
}

// ---------------------------------------------------------------------------------------------
// Schulzeugnis: two pages with most kinds of draw commands.

const char* const kSchool = "Städtisches Gymnasium am Lindenhof";
const char* const kPupil = "Lena Schmidt";

struct TMark {
    const char* Subject;
    const char* Mark;
};
// Twelve subjects, so the table has thirteen rows with the header.
constexpr std::array<TMark, 12> kMarks{{{"Deutsch", "gut (2)"},
                                        {"Mathematik", "sehr gut (1)"},
                                        {"Englisch", "gut (2)"},
                                        {"Französisch", "befriedigend (3)"},
                                        {"Geschichte", "gut (2)"},
                                        {"Erdkunde", "gut (2)"},
                                        {"Biologie", "sehr gut (1)"},
                                        {"Chemie", "befriedigend (3)"},
                                        {"Physik", "gut (2)"},
                                        {"Kunst", "sehr gut (1)"},
                                        {"Musik", "gut (2)"},
                                        {"Sport", "sehr gut (1)"}}};

// Shared header: the emblem at 20 by 20 mm in the left corner, the school name and address centred
// across the 175 mm width, and a double rule below.
void AddReportHeader(TppPage& page) {
    const int32_t left = 20 * kMillimetre, width = 175 * kMillimetre;
    auto logo = std::make_unique<TppDrawImage>();
    logo->SetBounds(left, 15 * kMillimetre, 20 * kMillimetre, 20 * kMillimetre);
    // The emblem is drawn at 64 pixels, PNG-encoded and stretched into the 20 mm box, keeping its
    // aspect ratio.
    logo->FPicture.SetGraphic("TPngImage", EncodePng(SchoolEmblem(64)));
    logo->FImageName = "Schulwappen";
    logo->FStretch = true;
    logo->FMaintainAspectRatio = true;
    Add(page, std::move(logo));

    AddText(page, left, 17 * kMillimetre, width, 8 * kMillimetre, kSchool, "Times New Roman", 16,
            fsBold, TppTextAlignment::taCentered);
    AddText(page, left, 26 * kMillimetre, width, 5 * kMillimetre,
            "Lindenhofstraße 12 · 50667 Köln · Telefon 0221 555-0100", "Arial", 9, 0,
            TppTextAlignment::taCentered);
    AddLine(page, left, 33 * kMillimetre, width, 3 * kMillimetre, TppLinePositionType::lpBottom,
            TppLineStyleType::lsDouble, 1.5f);
}

void BuildZeugnisPage1(TppPage& page) {
    const int32_t left = 20 * kMillimetre, width = 175 * kMillimetre;
    AddReportHeader(page);
    AddText(page, left, 42 * kMillimetre, width, 11 * kMillimetre, "ZEUGNIS", "Times New Roman", 24,
            fsBold, TppTextAlignment::taCentered);
    AddText(page, left, 54 * kMillimetre, width, 6 * kMillimetre,
            "Schuljahr 2025/2026 – 1. Halbjahr", "Arial", 11, fsItalic,
            TppTextAlignment::taCentered);

    // Label and value pairs at 66, 72 and 78 mm; the value is bold, 32 mm to the right.
    const std::array<std::pair<const char*, const char*>, 3> data{
        {{"Name:", kPupil}, {"Geboren am:", "14.03.2011"}, {"Klasse:", "9b"}}};
    for (size_t i = 0; i < data.size(); ++i) {
        const int32_t top = (66 + int32_t(i) * 6) * kMillimetre;
        AddText(page, left, top, 30 * kMillimetre, 5 * kMillimetre, data[i].first, "Arial", 10);
        AddText(page, left + 32 * kMillimetre, top, 70 * kMillimetre, 5 * kMillimetre,
                data[i].second, "Arial", 10, fsBold);
    }
    AddText(page, left + 105 * kMillimetre, 66 * kMillimetre, 70 * kMillimetre, 5 * kMillimetre,
            "Köln, den 30.01.2026", "Arial", 10, 0, TppTextAlignment::taRightJustified);

    // The marks as a table grid: a header row and one row per subject.
    const int32_t tableTop = 90 * kMillimetre, rowHeight = 7 * kMillimetre;
    // Two columns of 90 and 85 mm fill the 175 mm width.
    const std::array<int32_t, 2> colLeft{left, left + 90 * kMillimetre};
    const std::array<int32_t, 2> colWidth{90 * kMillimetre, 85 * kMillimetre};
    const std::array<const char*, 2> heads{"Fach", "Note"};
    // row runs from 0 to the number of marks inclusive: row 0 is the header, and row r shows
    // kMarks[r - 1].
    for (int row = 0; row <= int(kMarks.size()); ++row) {
        for (int col = 0; col < 2; ++col) {
            auto cell = std::make_unique<TppDrawTableGridCell>();
            cell->SetBounds(colLeft[size_t(col)], tableTop + row * rowHeight, colWidth[size_t(col)],
                            rowHeight);
            cell->FColIndex = col;
            cell->FRowIndex = row;
            // The header is light blue; after it, odd rows are white and even rows tinted, so the
            // rows alternate.
            cell->FBrush.FColor =
                row == 0 ? Rgb(0xC8, 0xD8, 0xE6) : (row % 2 ? clWhite : Rgb(0xF3, 0xF6, 0xF9));
            cell->FPen.FColor = clGray;
            Add(page, std::move(cell));
            const char* text = row == 0 ? heads[size_t(col)]
                                        : (col == 0 ? kMarks[size_t(row - 1)].Subject
                                                    : kMarks[size_t(row - 1)].Mark);
            // The text sits 1.5 mm below the cell's top and 2 mm inside each side; the mark column
            // is centred.
            AddText(page, colLeft[size_t(col)] + 2 * kMillimetre, tableTop + row * rowHeight + 1500,
                    colWidth[size_t(col)] - 4 * kMillimetre, 5 * kMillimetre, text, "Arial", 10,
                    row == 0 ? fsBold : 0,
                    col == 1 ? TppTextAlignment::taCentered : TppTextAlignment::taLeftJustified);
        }
    }

    // Decision box: a rounded frame with a check box.
    const int32_t boxTop = tableTop + 14 * rowHeight + 6 * kMillimetre;
    // boxTop is 90 + 14 × 7 + 6 = 194 mm: below the thirteen rows that end at 181 mm, with one
    // more row's height and 6 mm to spare.
    AddShape(page, left, boxTop, width, 16 * kMillimetre, TShapeType::stRoundRect,
             Rgb(0xF0, 0xF8, 0xF0), Rgb(0x2E, 0x7D, 0x32));
    // The check box sits 5 mm inside the frame; its sentence starts 14 mm in, on the same line.
    auto checkBox = std::make_unique<TmyDrawCheckBox>();
    checkBox->SetBounds(left + 5 * kMillimetre, boxTop + 5 * kMillimetre, 6 * kMillimetre,
                        6 * kMillimetre);
    checkBox->FText = "\xC3\xBE"; // character 254 of Wingdings: a ticked box
    checkBox->FFont.FName = "Wingdings";
    checkBox->FFont.FSize = 14;
    checkBox->FFont.FCharset = SYMBOL_CHARSET;
    checkBox->FTransparent = true;
    checkBox->FChecked = true;
    checkBox->FBooleanText = "Ja";
    Add(page, std::move(checkBox));
    AddText(page, left + 14 * kMillimetre, boxTop + 5 * kMillimetre, 150 * kMillimetre,
            6 * kMillimetre, "Die Schülerin wird in die Klasse 10 versetzt.", "Arial", 11, fsBold);

#if KORVEX_HAVE_BARCODE
    // Code 128 barcode at 262 mm, above the page number at 280 mm.
    auto code128 = std::make_unique<TppDrawBarCode>();
    code128->SetBounds(left, 262 * kMillimetre, 60 * kMillimetre, 12 * kMillimetre);
    code128->FBarCodeType = TppBarCodeType::bcCode128;
    code128->FData = "ZG-2026-0914-117";
    code128->FAutoEncode = true; // plain text; start code and code sets are chosen for it
    code128->FBarWidth = 254;
    code128->FAutoSize = false;
    code128->FFont.FName = "Courier New";
    code128->FFont.FSize = 8;
    Add(page, std::move(code128));
#endif
    AddPageNumber(page, 280 * kMillimetre);
}

void BuildZeugnisPage2(TppPage& page) {
    const int32_t left = 20 * kMillimetre, width = 175 * kMillimetre;
    // A running head repeats pupil and class at the top right.
    AddText(page, left, 15 * kMillimetre, width, 4 * kMillimetre,
            std::string("Zeugnis für ") + kPupil + ", Klasse 9b, Schuljahr 2025/2026", "Arial", 8,
            fsItalic, TppTextAlignment::taRightJustified);
    AddLine(page, left, 19 * kMillimetre, width, 1 * kMillimetre, TppLinePositionType::lpTop);

    AddText(page, left, 25 * kMillimetre, width, 6 * kMillimetre, "Bemerkungen", "Arial", 12,
            fsBold);
    const std::string remark =
        "Lena arbeitet im Unterricht aufmerksam und zuverlässig mit. Ihre Beiträge sind durchdacht "
        "und bereichern das Unterrichtsgespräch. Aufgaben erledigt sie sorgfältig und "
        "selbstständig; bei Gruppenarbeiten übernimmt sie gern Verantwortung und unterstützt "
        "ihre Mitschülerinnen und Mitschüler. Im Fach Mathematik hat sie am Landeswettbewerb "
        "teilgenommen und einen zweiten Preis errungen. Ihr Verhalten gegenüber Lehrkräften und "
        "Mitschülern ist stets höflich und hilfsbereit.";
    // The memo's lines are broken here at 88 characters instead of being left to the drawing code.
    auto memo = std::make_unique<TppDrawText>();
    memo->FText = remark;
    memo->FIsMemo = true;
    memo->FWordWrap = true;
    memo->FTransparent = true;
    memo->FFont.FName = "Times New Roman";
    memo->FFont.FSize = 11;
    memo->FLeading = 500;
    memo->SetTextAlignment(TppTextAlignment::taFullJustified);
    for (std::string& line : BreakLines(remark, 88))
        memo->FWrappedText.Add(std::move(line));
    // The paragraph's last line carries the end-of-paragraph mark, so it is not justified.
    memo->FWrappedText.Lines().back() += "$\xC2\xB6";
    // The bounds are set only after the lines are in, because the height is 5.5 mm per line.
    memo->SetBounds(left, 33 * kMillimetre, width, memo->FWrappedText.Count() * 5500);
    memo->FDataType = TppDataType::dtMemo;
    Add(page, std::move(memo));

#if KORVEX_HAVE_RICHTEXT
    AddText(page, left, 75 * kMillimetre, width, 6 * kMillimetre, "Arbeitsgemeinschaften", "Arial",
            12, fsBold);
    // The rich text sits 83 mm down and 14 mm tall, between its heading and the absences heading
    // at 102 mm.
    auto rich = std::make_unique<TppDrawRichText>();
    rich->SetBounds(left, 83 * kMillimetre, width, 14 * kMillimetre);
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New "
        "Roman;}}{\\colortbl;\\red31\\green58\\blue110;}\\f0\\fs20 Teilnahme an den "
        "Arbeitsgemeinschaften {\\b Schulchor} und {\\i\\cf1 Robotik}.\\par\\f1\\fs22 "
        "Leitung der Sch\\'fclerzeitung \\ul Lindenblatt\\ulnone .\\par}";
    rich->SetRTFText(rtf);
    rich->FStartCharPos = 0;
    // Both paragraphs with their paragraph marks: 61 + 1 and 39 + 1 characters.
    rich->FEndCharPos = 62 + 40;
    rich->FTransparent = true;
    Add(page, std::move(rich));
#endif

    // Absences as a simple grid: the half-year's months, numbered.
    AddText(page, left, 102 * kMillimetre, width, 6 * kMillimetre,
            "Versäumte Unterrichtstage je Monat", "Arial", 12, fsBold);
    // Six columns across 120 mm make 20 mm each, and two rows across 14 mm make 7 mm each;
    // numbering starts at FNumStart.
    auto grid = std::make_unique<TDrawSimpleGrid>();
    grid->SetBounds(left, 110 * kMillimetre, 120 * kMillimetre, 14 * kMillimetre);
    grid->FColCount = 6;
    grid->FRowCount = 2;
    grid->FNumerierung = true;
    grid->FNumStart = 8;
    grid->FBrush.FColor = Rgb(0xFA, 0xF5, 0xF0);
    grid->FPen.FColor = clNavy;
    grid->FFont.FName = "Arial";
    grid->FFont.FSize = 7;
    Add(page, std::move(grid));
    // One figure per column: index i puts it at left + i × 20 mm, and 118 mm is 1 mm into the
    // second row, which starts at 117 mm.
    const std::array<const char*, 6> absent{"0", "1", "0", "2", "0", "1"};
    for (size_t i = 0; i < absent.size(); ++i)
        AddText(page, left + int32_t(i) * 20 * kMillimetre, 118 * kMillimetre, 20 * kMillimetre,
                5 * kMillimetre, absent[i], "Courier New", 10, 0, TppTextAlignment::taCentered);

    // Unused space is struck through so nothing can be added later.
    AddText(page, left, 130 * kMillimetre, width, 5 * kMillimetre, "Weitere Vermerke", "Arial", 12,
            fsBold);
    // The clear brush leaves only the outline; the diagonal line below crosses the same 175 by 40
    // mm box.
    auto frame = AddShape(page, left, 137 * kMillimetre, width, 40 * kMillimetre,
                          TShapeType::stRectangle, clWhite);
    frame->FBrush.FStyle = TBrushStyle::bsClear;
    AddLine(page, left, 137 * kMillimetre, width, 40 * kMillimetre, TppLinePositionType::lpDiagLeft,
            TppLineStyleType::lsSingle, 0.5f);

    // Seal and signatures.
    AddShape(page, 92 * kMillimetre, 190 * kMillimetre, 30 * kMillimetre, 30 * kMillimetre,
             TShapeType::stEllipse, Rgb(0xF2, 0xE6, 0xD9), Rgb(0x6E, 0x3A, 0x1F));
    // The seal's caption sits 12 mm down inside the 30 mm circle.
    AddText(page, 92 * kMillimetre, 202 * kMillimetre, 30 * kMillimetre, 5 * kMillimetre, "Siegel",
            "Times New Roman", 9, fsItalic, TppTextAlignment::taCentered);
    // The second signature starts 115 mm in, so its 60 mm line ends at 195 mm, the right edge of
    // the 175 mm width.
    const std::array<std::pair<int32_t, const char*>, 2> signatures{
        {{left, "Klassenleitung"}, {left + 115 * kMillimetre, "Schulleitung"}}};
    for (const auto& [x, role] : signatures) {
        AddLine(page, x, 205 * kMillimetre, 60 * kMillimetre, 10 * kMillimetre,
                TppLinePositionType::lpBottom);
        AddText(page, x, 216 * kMillimetre, 60 * kMillimetre, 5 * kMillimetre, role, "Arial", 9, 0,
                TppTextAlignment::taCentered);
    }
    AddText(page, left, 230 * kMillimetre, width, 10 * kMillimetre,
            "Kenntnis genommen: ____________________________ (Erziehungsberechtigte)", "Arial", 10);
    AddText(page, left, 250 * kMillimetre, 100 * kMillimetre, 5 * kMillimetre,
            "Aktenzeichen: 9b/2026/117", "Courier New", 9);

#if KORVEX_HAVE_BARCODE
    // A 25 mm square QR code in the bottom right corner, with medium error correction.
    auto qr = std::make_unique<TppDraw2DBarCode>();
    qr->SetBounds(170 * kMillimetre, 245 * kMillimetre, 25 * kMillimetre, 25 * kMillimetre);
    qr->FBarCodeType = Tpp2DBarCodeType::bcQRCode;
    qr->FData = "https://lindenhof-gymnasium.example/zeugnis/2026/9b/117";
    qr->FQRCodeSettings.FErrorCorrection = TppErrorCorrection::ecMedium;
    Add(page, std::move(qr));
    // The file reference for the school office's scanner.
    auto pdf417 = std::make_unique<TppDraw2DBarCode>();
    // PDF417 code along the bottom left, 90 by 14 mm.
    pdf417->SetBounds(left, 257 * kMillimetre, 90 * kMillimetre, 14 * kMillimetre);
    pdf417->FBarCodeType = Tpp2DBarCodeType::bcPDF417;
    pdf417->FData = "AZ 9b/2026/117; Lindenhof-Gymnasium; Zeugnis 2. Halbjahr";
    pdf417->FPDF417Settings.FmmBarWidth = 300;
    pdf417->FPDF417Settings.FNumColumns = 6;
    pdf417->FPDF417Settings.FRelativeBarHeight = true;
    pdf417->FPDF417Settings.FmmQuietZone = 1000;
    Add(page, std::move(pdf417));
#endif
    AddPageNumber(page, 280 * kMillimetre);

    // The outline lives on the last page: root, report, one node per page.
    auto outline = std::make_unique<TppOutlineDrawCommand>();
    outline->FCompleted = true;
    auto root = std::make_unique<TppOutlineNode>();
    root->FNodeType = TppOutlineNodeType::ntRoot;
    root->FCaption = "Schulzeugnis";
    auto report = std::make_unique<TppOutlineNode>();
    report->FNodeType = TppOutlineNodeType::ntReport;
    report->FCaption = std::string("Zeugnis ") + kPupil;
    report->FPageReference = 1;
    // One page node per page of the report, numbered 1 to FPageCount. Each AddNode moves a node
    // into its parent, and the root goes into the outline command last.
    for (int n = 1; n <= page.FPageCount; ++n) {
        auto pageNode = std::make_unique<TppOutlineNode>();
        pageNode->FNodeType = TppOutlineNodeType::ntPage;
        pageNode->FCaption = "Seite " + std::to_string(n);
        pageNode->FPageReference = n;
        report->AddNode(std::move(pageNode));
    }
    root->AddNode(std::move(report));
    outline->SetRootNode(std::move(root));
    Add(page, std::move(outline));
}

void WriteZeugnis(const std::filesystem::path& folder) {
    // Each page is built in full before it is saved; both carry the same document name and the
    // numbers 1 and 2 of 2.
    WriteArchive(folder / "schulzeugnis.raf", [](TppArchiveDevice& device) {
        const std::string name = std::string("Zeugnis ") + kPupil;
        auto page1 = NewPage(kA4, TPrinterOrientation::poPortrait, name, 1, 2);
        BuildZeugnisPage1(*page1);
        device.SavePageToFile(*page1);
        auto page2 = NewPage(kA4, TPrinterOrientation::poPortrait, name, 2, 2);
        BuildZeugnisPage2(*page2);
        device.SavePageToFile(*page2);
    });
}

// ---------------------------------------------------------------------------------------------
// Klassenliste: 500 pages of 30 pupils each.

constexpr std::array<const char*, 24> kFirstNames{
    "Anna", "Ben",    "Clara", "David", "Emma",      "Felix",  "Greta",  "Hannes",
    "Ida",  "Jonas",  "Karla", "Lukas", "Mia",       "Noah",   "Olivia", "Paul",
    "Rosa", "Samuel", "Tilda", "Ümit",  "Valentina", "Wenzel", "Yara",   "Zoë"};
constexpr std::array<const char*, 24> kSurnames{
    "Müller",   "Schmidt",  "Schneider", "Fischer",    "Weber", "Meyer",   "Wagner",  "Becker",
    "Schulz",   "Hoffmann", "Schäfer",   "Koch",       "Bauer", "Richter", "Klein",   "Wolf",
    "Schröder", "Neumann",  "Schwarz",   "Zimmermann", "Braun", "Krüger",  "Hofmann", "Hartmann"};

// 500 pages of 30 rows make 15000 pupils, numbered consecutively.
constexpr int kListPages = 500;
constexpr int kRowsPerPage = 30;

void BuildClassListPage(TppPage& page, int pageNo) {
    const int32_t left = 20 * kMillimetre, width = 175 * kMillimetre;
    // One class per page: grades 5 to 13, five classes each.
    const int index = pageNo - 1;
    // The class follows from the page: grade 5 + (index / 5) % 9, and letter a to e from index %
    // 5. Page 1 gives "5a" and page 7 gives "6b"; page 46 starts over at "5a", so the class names
    // repeat every 45 pages.
    const std::string className = std::to_string(5 + index / 5 % 9) + char('a' + index % 5);
    AddText(page, left, 15 * kMillimetre, width, 7 * kMillimetre,
            "Klassenliste " + className + " – " + kSchool, "Arial", 14, fsBold);
    AddText(page, left, 24 * kMillimetre, 15 * kMillimetre, 5 * kMillimetre, "Nr.", "Arial", 10,
            fsBold, TppTextAlignment::taRightJustified);
    AddText(page, left + 20 * kMillimetre, 24 * kMillimetre, 100 * kMillimetre, 5 * kMillimetre,
            "Name, Vorname", "Arial", 10, fsBold);
    AddLine(page, left, 29 * kMillimetre, width, 1 * kMillimetre, TppLinePositionType::lpTop);

    // Each column is one memo whose lines are the rows, as a report engine stores a stretched
    // memo; this keeps an archive of many pages small.
    const int32_t rowsTop = 31 * kMillimetre, lineHeight = 8 * kMillimetre;
    // Each column memo is 30 × 8 mm = 240 mm tall, from 31 mm to 271 mm, ending above the page
    // number at 280 mm.
    auto column = [&](int32_t x, int32_t w, TppTextAlignment alignment, const char* fontName) {
        auto memo = std::make_unique<TppDrawText>();
        memo->SetBounds(x, rowsTop, w, kRowsPerPage * lineHeight);
        memo->FIsMemo = true;
        memo->FTransparent = true;
        memo->FFont.FName = fontName;
        memo->FFont.FSize = 10;
        memo->SetTextAlignment(alignment);
        memo->FDataType = TppDataType::dtMemo;
        return memo;
    };
    auto numbers =
        column(left, 15 * kMillimetre, TppTextAlignment::taRightJustified, "Courier New");
    auto names = column(left + 20 * kMillimetre, 155 * kMillimetre,
                        TppTextAlignment::taLeftJustified, "Arial");
    for (int row = 0; row < kRowsPerPage; ++row) {
        const int n = index * kRowsPerPage + row; // 0-based pupil number
        // n + 1, so the numbers run on across pages: page 2 starts at 31.
        numbers->FWrappedText.Add(std::to_string(n + 1));
        // The surname index is (7n + n/24) mod 24 and the first-name index is (5n + n/576) mod 24.
        // Since 7 and 5 share no factor with 24, each walks through all 24 names within a block of
        // 24 pupils. The division terms shift the pairing from block to block. For example, n = 1
        // takes surname 7 and first name 5, and n = 24 takes surname 1 and first name 0.
        names->FWrappedText.Add(std::string(kSurnames[size_t((n * 7 + n / 24) % 24)]) + ", " +
                                kFirstNames[size_t((n * 5 + n / 576) % 24)]);
    }
    Add(page, std::move(numbers));
    Add(page, std::move(names));
    AddPageNumber(page, 280 * kMillimetre);
}

void WriteClassList(const std::filesystem::path& folder) {
    WriteArchive(folder / "klassenliste.raf", [](TppArchiveDevice& device) {
        // Pages 1 to 500 of 500. Each page is built and saved before the next, so only one is held
        // at a time.
        for (int n = 1; n <= kListPages; ++n) {
            auto page =
                NewPage(kA4, TPrinterOrientation::poPortrait, "Klassenliste", n, kListPages);
            BuildClassListPage(*page, n);
            device.SavePageToFile(*page);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// One landscape page: a timetable.

void WriteLandscape(const std::filesystem::path& folder) {
    WriteArchive(folder / "querformat.raf", [](TppArchiveDevice& device) {
        // A4 turned to landscape: 297 mm wide and 210 mm tall.
        auto page = NewPage(kA4, TPrinterOrientation::poLandscape, "Stundenplan 9b", 1, 1);
        const int32_t left = 20 * kMillimetre;
        AddText(*page, left, 15 * kMillimetre, 262 * kMillimetre, 9 * kMillimetre,
                "Stundenplan der Klasse 9b – 2. Halbjahr 2025/2026", "Times New Roman", 18, fsBold,
                TppTextAlignment::taCentered);
        const std::array<const char*, 5> days{"Montag", "Dienstag", "Mittwoch", "Donnerstag",
                                              "Freitag"};
        const std::array<const char*, 6> lessons{"Deutsch",  "Mathematik", "Englisch",
                                                 "Biologie", "Sport",      "Geschichte"};
        const int32_t colWidth = 42 * kMillimetre, rowHeight = 22 * kMillimetre;
        const int32_t gridLeft = left + 40 * kMillimetre, gridTop = 40 * kMillimetre;
        // The grid starts 40 mm right of the margin, leaving room for the hour labels. Its 5
        // columns of 42 mm reach from 60 to 270 mm, and its 6 rows of 22 mm from 40 to 172 mm.
        auto grid = std::make_unique<TDrawSimpleGrid>();
        grid->SetBounds(gridLeft, gridTop, int32_t(days.size()) * colWidth, 6 * rowHeight);
        grid->FColCount = int32_t(days.size());
        grid->FRowCount = 6;
        grid->FDiagonalkreuz = false;
        grid->FPen.FWidth = 3;
        Add(*page, std::move(grid));
        for (size_t d = 0; d < days.size(); ++d)
            AddText(*page, gridLeft + int32_t(d) * colWidth, 33 * kMillimetre, colWidth,
                    6 * kMillimetre, days[d], "Arial", 11, fsBold, TppTextAlignment::taCentered);
        // Texts sit 8 mm into each 22 mm row, which centres a 6 mm line: (22 − 6) / 2 = 8.
        for (int hour = 0; hour < 6; ++hour) {
            AddText(*page, left, gridTop + hour * rowHeight + 8 * kMillimetre, 35 * kMillimetre,
                    6 * kMillimetre, std::to_string(hour + 1) + ". Stunde", "Arial", 10, 0,
                    TppTextAlignment::taRightJustified);
            // The subject cycles by day and hour with index (2d + hour) mod 6: day 0's first hour
            // shows subject 0, and day 1's first hour shows subject 2.
            for (size_t d = 0; d < days.size(); ++d)
                AddText(*page, gridLeft + int32_t(d) * colWidth,
                        gridTop + hour * rowHeight + 8 * kMillimetre, colWidth, 6 * kMillimetre,
                        lessons[(d * 2 + size_t(hour)) % lessons.size()], "Arial", 10, 0,
                        TppTextAlignment::taCentered);
        }
        // 193 mm on the 210 mm landscape height, below the grid.
        AddPageNumber(*page, 193 * kMillimetre);
        device.SavePageToFile(*page);
    });
}

// ---------------------------------------------------------------------------------------------
// An A4 page and a Letter page in one archive.

void WriteA4AndLetter(const std::filesystem::path& folder) {
    WriteArchive(folder / "a4-und-letter.raf", [](TppArchiveDevice& device) {
        const std::array<const TPaper*, 2> papers{&kA4, &kLetter};
        // n picks the paper: page 1 is A4, page 2 is Letter.
        for (int n = 1; n <= 2; ++n) {
            const TPaper& paper = *papers[size_t(n - 1)];
            auto page = NewPage(paper, TPrinterOrientation::poPortrait, "Papierformate", n, 2);
            // PageDef gives this paper's margins and printable size, so the frame, the texts and
            // the page number follow each paper.
            const TppPageDef& def = page->PageDef();
            // The printable area, framed.
            auto area = AddShape(*page, def.FmmMarginLeft, def.FmmMarginTop, def.PrintableWidth(),
                                 def.PrintableHeight(), TShapeType::stRectangle, clWhite, clSilver);
            // With the clear brush only the printable area's frame is drawn.
            area->FBrush.FStyle = TBrushStyle::bsClear;
            AddText(*page, def.FmmMarginLeft, 40 * kMillimetre, def.PrintableWidth(),
                    12 * kMillimetre, std::string("Papierformat ") + paper.Name, "Arial", 24,
                    fsBold, TppTextAlignment::taCentered);
            AddText(*page, def.FmmMarginLeft, 56 * kMillimetre, def.PrintableWidth(),
                    6 * kMillimetre,
                    std::to_string(paper.Width / 10) + " × " + std::to_string(paper.Height / 10) +
                        " Zehntelmillimeter",
                    "Times New Roman", 12, 0, TppTextAlignment::taCentered);
            // 12 mm above the paper's bottom edge: 285 mm on A4 and 267.4 mm on Letter.
            AddPageNumber(*page, def.FmmHeight - 12 * kMillimetre);
            device.SavePageToFile(*page);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// International class list: names in several scripts, justified remarks, a turned stamp in a
// border and page numbers calculated when the pages are output.

struct TPupil {
    const char* Name;
    const char* Origin;
    const char* Face; // a face whose stand-in has the script
};
constexpr std::array<TPupil, 12> kPupils{{
    {"Zażółć Gęślą-Jaźń", "Polska", "Arial"},
    {"Łukasz Dvořák", "Česko", "Arial"},
    {"Çağla Şükrü Öztürk", "Türkiye", "Arial"},
    {"İlkay Ağaoğlu", "Türkiye", "Times New Roman"},
    {"Наталья Сергеевна Иванова", "Україна", "Arial"},
    {"Ёлка Щукина", "Россия", "Courier New"},
    {"Γιώργος Παπαδόπουλος", "Ελλάδα", "Arial"},
    {"Ξανθή Αθανασίου", "Κύπρος", "Times New Roman"},
    {"נועה כהן", "ישראל", "Arial"},
    {"ليلى حداد", "لبنان", "Tahoma"},
    {"王小明", "中国", "SimSun"},
    {"Zoë Müller-Lüdenscheidt", "Deutschland", "Arial"},
}};

// Unlike AddPageNumber, there is no Update call here: the command keeps its placeholder text until
// the page is output.
void AddCalculatedPageNumber(TppPage& page, int32_t top) {
    const TppPageDef& def = page.PageDef();
    auto calc = std::make_unique<TppDrawCalc>();
    calc->SetBounds(def.FmmMarginLeft, top, def.PrintableWidth(), 5 * kMillimetre);
    calc->FCalcType = TppCalcType::ctPageSetDesc;
    calc->FText = "CALCSET"; // filled in when the page is output
    calc->FFont.FName = "Arial";
    calc->FFont.FSize = 8;
    calc->FTransparent = true;
    calc->SetTextAlignment(TppTextAlignment::taCentered);
    Add(page, std::move(calc));
}

// Rows are 9 mm apart from 35 mm, so the twelfth row lies at 134 mm. Name and origin both use the
// pupil's own face.
void BuildInternationalListPage(TppPage& page) {
    const int32_t left = 20 * kMillimetre, width = 175 * kMillimetre;
    AddText(page, left, 15 * kMillimetre, width, 8 * kMillimetre,
            "Internationale Klassenliste 7c – Schuljahr 2026/2027", "Arial", 14, fsBold);
    AddText(page, left, 27 * kMillimetre, 12 * kMillimetre, 5 * kMillimetre, "Nr.", "Arial", 10,
            fsBold, TppTextAlignment::taRightJustified);
    AddText(page, left + 16 * kMillimetre, 27 * kMillimetre, 95 * kMillimetre, 5 * kMillimetre,
            "Name", "Arial", 10, fsBold);
    AddText(page, left + 115 * kMillimetre, 27 * kMillimetre, 45 * kMillimetre, 5 * kMillimetre,
            "Herkunft", "Arial", 10, fsBold, TppTextAlignment::taCentered);
    AddLine(page, left, 32 * kMillimetre, 160 * kMillimetre, 1 * kMillimetre,
            TppLinePositionType::lpTop);
    for (size_t i = 0; i < kPupils.size(); ++i) {
        const int32_t top = 35 * kMillimetre + int32_t(i) * 9 * kMillimetre;
        AddText(page, left, top, 12 * kMillimetre, 6 * kMillimetre, std::to_string(i + 1), "Arial",
                11, 0, TppTextAlignment::taRightJustified);
        AddText(page, left + 16 * kMillimetre, top, 95 * kMillimetre, 6 * kMillimetre,
                kPupils[i].Name, kPupils[i].Face, 11);
        AddText(page, left + 115 * kMillimetre, top, 45 * kMillimetre, 6 * kMillimetre,
                kPupils[i].Origin, kPupils[i].Face, 11, 0, TppTextAlignment::taCentered);
    }
    // A stamp turned upwards, framed on all sides with a little padding.
    auto stamp = std::make_unique<TppDrawText>();
    // The stamp's box is 10 by 60 mm at 185 mm, ending on the 195 mm right edge.
    stamp->SetBounds(left + 165 * kMillimetre, 35 * kMillimetre, 10 * kMillimetre,
                     60 * kMillimetre);
    stamp->FText = "Entwurf – nicht gültig";
    stamp->FFont.FName = "Arial";
    stamp->FFont.FSize = 12;
    stamp->FFont.FStyle = fsBold;
    stamp->FFont.FColor = Rgb(180, 30, 30);
    stamp->FTransparent = true;
    stamp->FAngle = 90;
    stamp->SetTextAlignment(TppTextAlignment::taCentered);
    // The border has the text's colour and 1 mm of padding on all four sides.
    stamp->FBorder.SetBorderPositions(bpLeft | bpTop | bpRight | bpBottom);
    stamp->FBorder.FColor = Rgb(180, 30, 30);
    stamp->FBorder.FWeight = 1.5f;
    stamp->FBorder.FmmPadding = 1 * kMillimetre;
    Add(page, std::move(stamp));
    AddCalculatedPageNumber(page, 280 * kMillimetre);
}

// Remarks set as a report engine hands them over: broken into lines, each paragraph's closing
// line marked.
void BuildInternationalRemarksPage(TppPage& page) {
    // This page is 170 mm wide, 5 mm narrower than the others.
    const int32_t left = 20 * kMillimetre, width = 170 * kMillimetre;
    AddText(page, left, 15 * kMillimetre, width, 8 * kMillimetre, "Bemerkungen der Klassenleitung",
            "Arial", 14, fsBold);
    const std::array<const char*, 3> paragraphs{
        "Die Klasse 7c hat sich im ersten Halbjahr zu einer offenen und hilfsbereiten "
        "Gemeinschaft entwickelt. Schülerinnen und Schüler aus zehn Ländern lernen gemeinsam; "
        "Zażółć, Łukasz und Çağla haben die Klassensprecherwahl organisiert und die Ergebnisse "
        "sorgfältig dokumentiert.",
        "Besonders hervorzuheben ist das Projekt »Sprachen unserer Klasse«, in dem jede Familie "
        "einen kurzen Text in ihrer Muttersprache vorgestellt hat: Наталья las ein Gedicht von "
        "Puschkin, Γιώργος eine Fabel des Äsop.",
        "Für das zweite Halbjahr sind ein Austausch mit der Partnerschule und eine Lesenacht "
        "geplant."};
    std::vector<std::string> lines;
    for (const char* paragraph : paragraphs) {
        // Each paragraph is broken at 80 characters, and only its last line gets the end mark. The
        // paragraphs are non-empty, so back() always has a line.
        std::vector<std::string> broken = BreakLines(paragraph, 80);
        broken.back() += "$\xC2\xB6";
        lines.insert(lines.end(), broken.begin(), broken.end());
    }
    auto memo = std::make_unique<TppDrawText>();
    // 5 mm per line.
    memo->SetBounds(left, 30 * kMillimetre, width, int32_t(lines.size()) * 5 * kMillimetre);
    memo->FIsMemo = true;
    memo->FTransparent = true;
    memo->FFont.FName = "Times New Roman";
    memo->FFont.FSize = 11;
    memo->SetTextAlignment(TppTextAlignment::taFullJustified);
    memo->FDataType = TppDataType::dtMemo;
    for (const std::string& line : lines)
        memo->FWrappedText.Add(line);
    // below is the memo's bottom edge; the bordered lines start 10 mm under it, 12 mm apart.
    const int32_t below = 30 * kMillimetre + int32_t(lines.size()) * 5 * kMillimetre;
    Add(page, std::move(memo));

    // The same alignments on single lines with borders on some sides only.
    const std::array<std::pair<TppTextAlignment, const char*>, 3> aligned{
        {{TppTextAlignment::taLeftJustified, "links: Schulleitung Dr. Öztürk"},
         {TppTextAlignment::taCentered, "zentriert: Ελληνικά και Русский"},
         {TppTextAlignment::taRightJustified, "rechts: Klassenleitung N. Kohen"}}};
    for (size_t i = 0; i < aligned.size(); ++i) {
        TppDrawText* text =
            AddText(page, left, below + 10 * kMillimetre + int32_t(i) * 12 * kMillimetre, width,
                    8 * kMillimetre, aligned[i].second, "Arial", 11, 0, aligned[i].first);
        text->FBorder.FWeight = 1.0f;
        text->FBorder.FmmPadding = 2 * kMillimetre;
        // The first and third lines get a left border, the centred one a top and bottom border.
        text->FBorder.SetBorderPositions(i == 0 ? bpLeft : i == 1 ? (bpTop | bpBottom) : bpLeft);
    }
    AddCalculatedPageNumber(page, 280 * kMillimetre);
}

void WriteInternational(const std::filesystem::path& folder) {
    WriteArchive(folder / "international.raf", [](TppArchiveDevice& device) {
        auto page1 = NewPage(kA4, TPrinterOrientation::poPortrait, "Klasse 7c", 1, 2);
        BuildInternationalListPage(*page1);
        device.SavePageToFile(*page1);
        auto page2 = NewPage(kA4, TPrinterOrientation::poPortrait, "Klasse 7c", 2, 2);
        BuildInternationalRemarksPage(*page2);
        device.SavePageToFile(*page2);
    });
}
#if KORVEX_HAVE_RICHTEXT
// ---------------------------------------------------------------------------------------------
// A letter to the parents as one rich text: the emblem inline, a right tab for the date, two
// fonts, a centred heading, a table with borders and a bullet list.

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    // Two lower-case hex digits per byte, high nibble first, so 0xA5 gives "a5". A CR LF follows
    // every 64 bytes, so each line holds 128 digits.
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < bytes.size(); ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
        if (i % 64 == 63)
            hex += "\r\n";
    }
    return hex;
}

std::string LetterRtf() {
    // Four single borders of 10 twips for one cell; used for both cells of every row.
    const std::string cell = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs"
                             "\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
    // A row definition with a 70-twip cell gap and cell edges at 2600 and 9600 twips. RTF needs it
    // again before every row, so the loop below puts it in front of each one.
    const std::string row = "\\trowd\\trgaph70" + cell + "\\cellx2600" + cell + "\\cellx9600\r\n";
    // The right tab at 9600 twips matches the table's right edge. The picture is declared as 48 by
    // 48 pixels, like the emblem drawn at 48, and shown at 720 twips, half an inch.
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab709\r\n"
        "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}"
        "{\\f2\\ftech\\fcharset2 Symbol;}}\r\n"
        "{\\colortbl;\\red31\\green58\\blue110;\\red96\\green96\\blue96;"
        "\\red255\\green242\\blue204;}\r\n"
        "\\pard\\tqr\\tx9600{\\pict\\pngblip\\picw48\\pich48\\picwgoal720\\pichgoal720\r\n" +
        HexBytes(EncodePng(SchoolEmblem(48))) +
        "}\\tab\\f0\\fs18\\cf2 K\\'f6ln, den 30.01.2026\\cf0\\par\r\n"
        "\\pard\\sb360\\sa120\\qc\\f0\\fs28\\b\\cf1 Elternbrief zum "
        "Halbjahreswechsel\\b0\\cf0\\par\r\n"
        "\\pard\\sb240\\qj\\f1\\fs22 Liebe Eltern und Erziehungsberechtigte,\\par\r\n"
        "\\pard\\sb120\\qj das erste Halbjahr des Schuljahres 2025/2026 ist zu Ende. Wir danken "
        "Ihnen f\\'fcr die gute Zusammenarbeit und f\\'fcr Ihre Unterst\\'fctzung bei "
        "Schulfesten, Ausfl\\'fcgen und im {\\i F\\'f6rderverein}. Mit diesem Brief erhalten Sie "
        "die {\\b wichtigsten Termine} des zweiten Halbjahres und einige Hinweise f\\'fcr die "
        "kommenden Wochen. Bitte bewahren Sie ihn gut auf.\\par\r\n"
        "\\pard\\sb240\\sa60\\keepn\\f0\\fs24\\b\\cf1 Termine im zweiten Halbjahr\\b0\\cf0\\par\r\n"
        "\\pard\\f1\\fs22\r\n";
    // The first row holds the bold headings; each entry becomes one table row of two cells.
    const char* dates[][2] = {
        {"{\\b Datum}", "{\\b Anlass}"},
        {"02.02.2026", "Beginn des zweiten Halbjahres"},
        {"16.\\'2d17.02.2026", "Bewegliche Ferientage (Karneval)"},
        {"12.03.2026", "Elternsprechtag, 15 bis 19 Uhr"},
        {"30.03.\\'2d10.04.2026", "Osterferien"},
        {"19.06.2026", "Sommerfest mit {\\highlight3 Theaterauff\\'fchrung} der Klassen 9"},
    };
    for (const auto& d : dates)
        rtf += row + "\\pard\\intbl " + d[0] + "\\cell " + d[1] + "\\cell\\row\r\n";
    rtf += "\\pard\\sb240\\sa60\\f0\\fs24\\b\\cf1 Bitte denken Sie an\\b0\\cf0\\par\r\n";
    const char* items[] = {
        "die R\\'fcckgabe des unterschriebenen Zeugnisabschnitts bis zum 06.02.2026,",
        "die Anmeldung zu den Arbeitsgemeinschaften im Sekretariat,",
        "wetterfeste Kleidung f\\'fcr den Wandertag am 24.04.2026.",
    };
    // The first item opens the bullet paragraph with its numbering definition and hanging indent.
    // Later items add only their bullet text and keep those settings, since no \pard resets them.
    for (size_t i = 0; i < std::size(items); ++i) {
        rtf += i == 0 ? "\\pard{\\pntext\\f2\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent360"
                        "{\\pntxtb\\'b7}}\\fi-360\\li360\\sb60\\f1\\fs22 "
                      : "{\\pntext\\f2\\'b7\\tab}";
        rtf += std::string(items[i]) + "\\par\r\n";
    }
    // The final brace closes the document's outer group.
    rtf += "\\pard\\sb360\\f1\\fs22 Mit freundlichen Gr\\'fc\\'dfen\\par\r\n"
           "\\pard\\sb480{\\i Dr. Andrea Weber}\\line Schulleiterin\\par\r\n}";
    return rtf;
}

void WriteLetter(const std::filesystem::path& folder) {
    WriteArchive(folder / "brief.raf", [](TppArchiveDevice& device) {
        auto page = NewPage(kA4, TPrinterOrientation::poPortrait, "Elternbrief", 1, 1);
        const TppPageDef& def = page->PageDef();
        // Spans the printable width from 20 mm down, 235 mm tall.
        auto letter = std::make_unique<TppDrawRichText>();
        letter->SetBounds(def.FmmMarginLeft, 20 * kMillimetre, def.PrintableWidth(),
                          235 * kMillimetre);
        const std::string rtf = LetterRtf();
        letter->SetRTFText(rtf);
        letter->FStartCharPos = 0;
        // The end position is the parsed text's length, so the whole letter goes on this page; the
        // school report's rich text counts its characters by hand instead.
        letter->FEndCharPos = ReadRtf(rtf).TextLength();
        letter->FTransparent = true;
        Add(*page, std::move(letter));
        AddPageNumber(*page, def.FmmHeight - 12 * kMillimetre);
        device.SavePageToFile(*page);
    });
}
#endif
// ---------------------------------------------------------------------------------------------
// Formen und Linien: one page with every kind of shape, brush, pen, line, picture placement,
// table cell, check box, turned text and grid, each in a cell of its own with a caption below,
// so that the preview, the PNG and the PDF can be compared object by object.

namespace comparison {

// Cells are 30 by 24 mm, six to a row, from 15 mm to 195 mm.
constexpr int32_t kCellWidth = 30 * kMillimetre, kCellHeight = 24 * kMillimetre;
constexpr int32_t kObjectWidth = 22 * kMillimetre, kObjectHeight = 12 * kMillimetre;
constexpr int kColumns = 6;

// Lays the objects out cell by cell, left to right, top to bottom.
class TLayout {
public:
    // Holds the page by reference, so the page must outlive the layout.
    explicit TLayout(TppPage& page) : FPage(page) {}

    // The object box of the next cell; its caption goes below it.
    TRect Next(const std::string& caption) {
        // The cell follows from FIndex: column FIndex mod 6, row FIndex / 6. For example, FIndex 7
        // is column 1, row 1: the cell starts at 45 mm across and 48 mm down, the object box runs
        // from 49 to 71 mm across and 51 to 63 mm down, and the caption sits at 66 mm.
        const int32_t left = 15 * kMillimetre + (FIndex % kColumns) * kCellWidth;
        const int32_t top = 24 * kMillimetre + (FIndex / kColumns) * kCellHeight;
        // Each call uses up a cell, so the order of calls across the Add functions fixes every
        // object's place; inserting one shifts all later ones.
        ++FIndex;
        AddText(FPage, left, top + 18 * kMillimetre, kCellWidth - 2 * kMillimetre, 4 * kMillimetre,
                caption, "Arial", 7);
        const int32_t objectLeft = left + 4 * kMillimetre, objectTop = top + 3 * kMillimetre;
        return TRect{objectLeft, objectTop, objectLeft + kObjectWidth, objectTop + kObjectHeight};
    }

private:
    TppPage& FPage;
    int FIndex = 0;
};

// Sizes the command from the box's corners and returns a reference to the command now held by the
// page.
template <typename T> T& Place(TppPage& page, const TRect& box) {
    auto command = std::make_unique<T>();
    command->SetBounds(box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top);
    return *Add(page, std::move(command));
}

// Six shapes, each with 6 mm corner radii and a pen of width 2.
void AddShapes(TppPage& page, TLayout& layout) {
    struct TShapeKind {
        TShapeType Type;
        const char* Caption;
        TColor Brush;
    };
    const TShapeKind kinds[] = {
        {TShapeType::stRectangle, "Rechteck", Rgb(0xE5, 0x39, 0x35)},
        {TShapeType::stSquare, "Quadrat", Rgb(0xFB, 0x8C, 0x00)},
        {TShapeType::stRoundRect, "Abgerundetes Rechteck", Rgb(0xFD, 0xD8, 0x35)},
        {TShapeType::stRoundSquare, "Abgerundetes Quadrat", Rgb(0x43, 0xA0, 0x47)},
        {TShapeType::stEllipse, "Ellipse", Rgb(0x1E, 0x88, 0xE5)},
        {TShapeType::stCircle, "Kreis", Rgb(0x8E, 0x24, 0xAA)},
    };
    for (const TShapeKind& kind : kinds) {
        auto& shape = Place<TppDrawShape>(page, layout.Next(kind.Caption));
        shape.FShapeType = kind.Type;
        shape.FBrush.FColor = kind.Brush;
        shape.FPen.FWidth = 2;
        shape.FXCornerRound = shape.FYCornerRound = 6 * kMillimetre;
    }
}

// The brush and the pen have the same dark colour, so only the brush style differs from cell to
// cell.
void AddBrushes(TppPage& page, TLayout& layout) {
    struct TBrushKind {
        TBrushStyle Style;
        const char* Caption;
    };
    const TBrushKind kinds[] = {
        {TBrushStyle::bsSolid, "Pinsel gefüllt"},
        {TBrushStyle::bsClear, "Pinsel leer"},
        {TBrushStyle::bsHorizontal, "Schraffur waagrecht"},
        {TBrushStyle::bsVertical, "Schraffur senkrecht"},
        {TBrushStyle::bsFDiagonal, "Schraffur diagonal \\"},
        {TBrushStyle::bsBDiagonal, "Schraffur diagonal /"},
        {TBrushStyle::bsCross, "Schraffur Kreuz"},
        {TBrushStyle::bsDiagCross, "Schraffur Diagonalkreuz"},
    };
    for (const TBrushKind& kind : kinds) {
        auto& shape = Place<TppDrawShape>(page, layout.Next(kind.Caption));
        shape.FBrush.FStyle = kind.Style;
        shape.FBrush.FColor = Rgb(0x28, 0x35, 0x93);
        shape.FPen.FColor = Rgb(0x28, 0x35, 0x93);
    }
}

// Hollow rectangles show off the pen. psInsideFrame is drawn on an ellipse, and psClear gets a
// solid fill so that its shape shows at all.
void AddPens(TppPage& page, TLayout& layout) {
    struct TPenKind {
        TPenStyle Style;
        int32_t Width;
        const char* Caption;
    };
    const TPenKind kinds[] = {
        {TPenStyle::psSolid, 1, "Stift durchgezogen"},
        {TPenStyle::psDash, 1, "Stift gestrichelt"},
        {TPenStyle::psDot, 1, "Stift gepunktet"},
        {TPenStyle::psDashDot, 1, "Stift Strich-Punkt"},
        {TPenStyle::psDashDotDot, 1, "Stift Strich-Punkt-Punkt"},
        {TPenStyle::psDash, 3, "Breiter Stift gestrichelt"},
        {TPenStyle::psInsideFrame, 6, "Stift innen"},
        {TPenStyle::psClear, 1, "Stift leer"},
    };
    for (const TPenKind& kind : kinds) {
        auto& shape = Place<TppDrawShape>(page, layout.Next(kind.Caption));
        shape.FShapeType = kind.Style == TPenStyle::psInsideFrame ? TShapeType::stEllipse
                                                                  : TShapeType::stRectangle;
        shape.FBrush.FStyle =
            kind.Style == TPenStyle::psClear ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
        shape.FBrush.FColor = Rgb(0xB0, 0xBE, 0xC5);
        shape.FPen.FStyle = kind.Style;
        shape.FPen.FWidth = kind.Width;
        shape.FPen.FColor = Rgb(0xC6, 0x28, 0x28);
    }
}

// Ten lines; the pen style changes only in the last two.
void AddLines(TppPage& page, TLayout& layout) {
    struct TLineKind {
        TppLinePositionType Position;
        TppLineStyleType Style;
        float Weight;
        TPenStyle Pen;
        const char* Caption;
    };
    using P = TppLinePositionType;
    using S = TppLineStyleType;
    const TLineKind kinds[] = {
        {P::lpTop, S::lsSingle, 1, TPenStyle::psSolid, "Linie oben"},
        {P::lpBottom, S::lsSingle, 2, TPenStyle::psSolid, "Linie unten"},
        {P::lpLeft, S::lsSingle, 3, TPenStyle::psSolid, "Linie links"},
        {P::lpRight, S::lsSingle, 1.5f, TPenStyle::psSolid, "Linie rechts"},
        {P::lpDiagLeft, S::lsSingle, 1, TPenStyle::psSolid, "Diagonale \\"},
        {P::lpDiagRight, S::lsSingle, 1, TPenStyle::psSolid, "Diagonale /"},
        {P::lpTop, S::lsDouble, 1, TPenStyle::psSolid, "Doppellinie oben"},
        {P::lpBottom, S::lsDouble, 1.5f, TPenStyle::psSolid, "Doppellinie unten"},
        {P::lpTop, S::lsSingle, 1, TPenStyle::psDash, "Linie gestrichelt"},
        {P::lpBottom, S::lsSingle, 1, TPenStyle::psDot, "Linie gepunktet"},
    };
    for (const TLineKind& kind : kinds) {
        auto& line = Place<TppDrawLine>(page, layout.Next(kind.Caption));
        line.FLinePosition = kind.Position;
        line.FLineStyle = kind.Style;
        line.FWeight = kind.Weight;
        line.FPen.FStyle = kind.Pen;
        line.FPen.FColor = Rgb(0x00, 0x69, 0x5C);
    }
}

// A 40 x 24 pixel bitmap: a frame colour all round, a white field and a blue square in the
// middle; its bottom-left pixel has the frame colour.
void SetTestBitmap(TPictureData& data, uint32_t frameRgb) {
    // 40 by 24 pixels in the frame colour with full alpha. Rows 4 to 19 and columns 4 to 35 turn
    // white, leaving a 4-pixel frame. The 12 by 8 blue square at x 14 to 25, y 8 to 15 is centred:
    // (40 − 12) / 2 = 14 and (24 − 8) / 2 = 8. Pixels are indexed row-major, y × 40 + x.
    Bitmap bitmap(40, 24, 0xFF000000 | frameRgb);
    for (int32_t y = 4; y < 20; ++y)
        for (int32_t x = 4; x < 36; ++x)
            bitmap.MutablePixels()[size_t(y) * 40 + size_t(x)] =
                (x >= 14 && x < 26 && y >= 8 && y < 16) ? 0xFF1565C0 : 0xFFFFFFFF;
    // The payload is read as one length byte, that many bytes of graphic class name, and then the
    // graphic data, which go to SetGraphic as two parts.
    const std::vector<uint8_t> payload = Picture::FromBitmap(bitmap).PictureData();
    const size_t nameLength = payload.at(0);
    data.SetGraphic(std::string(payload.begin() + 1, payload.begin() + 1 + long(nameLength)),
                    std::vector<uint8_t>(payload.begin() + 1 + long(nameLength), payload.end()));
}

void AddImages(TppPage& page, TLayout& layout) {
    struct TImageKind {
        const char* Caption;
        bool Stretch, Aspect;
        TppAlignHorizontalType Horizontal;
        TppAlignVerticalType Vertical;
        bool Transparent;
        TColor TransparentColor;
        bool Border;
    };
    using H = TppAlignHorizontalType;
    using V = TppAlignVerticalType;
    const TImageKind kinds[] = {
        {"Bild gestreckt", true, false, H::ahLeft, V::avTop, false, clDefault, false},
        {"Bild Seitenverhältnis", true, true, H::ahCenter, V::avCenter, false, clDefault, false},
        {"Bild links oben", false, false, H::ahLeft, V::avTop, false, clDefault, false},
        {"Bild rechts unten", false, false, H::ahRight, V::avBottom, false, clDefault, false},
        {"Transparent: Rot", true, false, H::ahLeft, V::avTop, true, clRed, false},
        {"Transparent: Ecke unten links", true, false, H::ahLeft, V::avTop, true, clNone, false},
        {"Bild im Rahmen", true, false, H::ahLeft, V::avTop, false, clDefault, true},
    };
    // Transparent kinds first get a yellow block placed in the same box, then the picture.
    for (const TImageKind& kind : kinds) {
        const TRect box = layout.Next(kind.Caption);
        if (kind.Transparent) {
            // A yellow block under the picture shows where the page shows through.
            auto& block = Place<TppDrawShape>(page, box);
            block.FBrush.FColor = Rgb(0xFF, 0xEB, 0x3B);
            block.FPen.FStyle = TPenStyle::psClear;
        }
        auto& image = Place<TppDrawImage>(page, box);
        // A green frame for the corner case and a red one otherwise.
        SetTestBitmap(image.FPicture, kind.TransparentColor == clNone ? 0x2E7D32 : 0xE53935);
        image.FImageName = std::string("Vergleich ") + kind.Caption;
        image.FStretch = kind.Stretch;
        image.FMaintainAspectRatio = kind.Aspect;
        image.FAlignHorizontal = kind.Horizontal;
        image.FAlignVertical = kind.Vertical;
        image.FTransparent = kind.Transparent;
        image.FTransparentColor = kind.TransparentColor;
        // Only the framed kind gets a border: visible, four sides, weight 2 and 1 mm of padding.
        if (kind.Border) {
            image.FBorder.SetVisible(true);
            image.FBorder.SetBorderPositions(bpLeft | bpTop | bpRight | bpBottom);
            image.FBorder.FWeight = 2;
            image.FBorder.FmmPadding = 1 * kMillimetre;
            image.FBorder.FColor = Rgb(0x37, 0x47, 0x4F);
        }
    }
}

void AddTableCells(TppPage& page, TLayout& layout) {
    // Five cells share a fill, no pen and a four-sided border. The lambda returns the placed cell,
    // so each caller changes only the one property its caption names.
    auto cell = [&](const char* caption) -> TppDrawTableGridCell& {
        auto& c = Place<TppDrawTableGridCell>(page, layout.Next(caption));
        c.FBrush.FColor = Rgb(0xC5, 0xCA, 0xE9);
        c.FPen.FStyle = TPenStyle::psClear;
        c.FBorder.SetVisible(true);
        c.FBorder.SetBorderPositions(bpLeft | bpTop | bpRight | bpBottom);
        c.FBorder.FWeight = 1;
        c.FBorder.FColor = Rgb(0x1A, 0x23, 0x7E);
        return c;
    };
    cell("Zelle gefüllt");
    cell("Zelle schraffiert").FBrush.FStyle = TBrushStyle::bsDiagCross;
    auto& frame = cell("Zelle nur Rahmen");
    frame.FBrush.FStyle = TBrushStyle::bsClear;
    frame.FBorder.FStyle = TPenStyle::psDash;
    cell("Zelle markiert").FSelected = true;
    // A row span of 0 is the cell the caption calls merged and empty.
    cell("Zelle verbunden (leer)").FRowSpan = 0;
}

void AddTexts(TppPage& page, TLayout& layout) {
    auto frame = [](TppDrawText& text) {
        text.FFont.FName = "Arial";
        text.FFont.FSize = 11;
        text.FFont.FColor = Rgb(0x0D, 0x47, 0xA1);
        text.FTransparent = true;
        text.FBorder.SetVisible(true);
        text.FBorder.SetBorderPositions(bpLeft | bpTop | bpRight | bpBottom);
        text.FBorder.FWeight = 1;
        text.FBorder.FmmPadding = 1 * kMillimetre;
        text.FBorder.FColor = Rgb(0x6D, 0x4C, 0x41);
    };
    // Placed in the next cell, then shrunk to 6 by 6 mm at the same top-left corner.
    auto& box = Place<TmyDrawCheckBox>(page, layout.Next("Kontrollkästchen"));
    box.SetBounds(box.Left(), box.Top(), 6 * kMillimetre, 6 * kMillimetre);
    box.FText = "\xC3\xBE"; // character 254 of Wingdings: a ticked box
    box.FFont.FName = "Wingdings";
    box.FFont.FSize = 14;
    box.FFont.FCharset = SYMBOL_CHARSET;
    box.FTransparent = true;
    box.FChecked = true;
    box.FBooleanText = "Ja";
    for (const int32_t angle : {90, 270}) {
        auto& text =
            Place<TppDrawText>(page, layout.Next("Text gedreht " + std::to_string(angle) + "°"));
        text.FText = "Dreh";
        text.FAngle = angle;
        frame(text);
        // frame sets size 11, so this line must come after it to make the two turned texts
        // smaller.
        text.FFont.FSize = 8;
    }
    auto& label = Place<TDrawRotatedText>(page, layout.Next("Gedrehtes Etikett"));
    label.FText = "Etikett";
    frame(label);
}

void AddGrids(TppPage& page, TLayout& layout) {
    // Four columns by two rows with numbering; the second grid has diagonal crosses, a transparent
    // background and a wider pen.
    auto& numbered = Place<TDrawSimpleGrid>(page, layout.Next("Gitter nummeriert"));
    numbered.FColCount = 4;
    numbered.FRowCount = 2;
    numbered.FNumerierung = true;
    numbered.FPen.FWidth = 1;
    numbered.FBrush.FColor = Rgb(0xE8, 0xF5, 0xE9);
    numbered.FFont.FName = "Arial";
    numbered.FFont.FSize = 7;
    auto& crossed = Place<TDrawSimpleGrid>(page, layout.Next("Gitter Diagonalkreuz"));
    crossed.FColCount = 3;
    crossed.FRowCount = 2;
    crossed.FDiagonalkreuz = true;
    crossed.FTransparent = true;
    crossed.FPen.FWidth = 2;
    crossed.FPen.FColor = Rgb(0x4E, 0x34, 0x2E);
}

// The title sits at 10 mm, and the cells follow from 24 mm in this call order: 6 shapes, 8
// brushes, 8 pens, 10 lines, 7 images, 5 cells, 4 texts and 2 grids. That makes 50 cells in 9
// rows, the last row at 216 mm.
void BuildComparisonPage(TppPage& page) {
    AddText(page, 15 * kMillimetre, 10 * kMillimetre, 180 * kMillimetre, 8 * kMillimetre,
            "Formen, Linien, Bilder und eigene Zeichenbefehle", "Arial", 14, fsBold);
    TLayout layout(page);
    AddShapes(page, layout);
    AddBrushes(page, layout);
    AddPens(page, layout);
    AddLines(page, layout);
    AddImages(page, layout);
    AddTableCells(page, layout);
    AddTexts(page, layout);
    AddGrids(page, layout);
}

} // namespace comparison

void WriteComparison(const std::filesystem::path& folder) {
    WriteArchive(folder / "formen.raf", [](TppArchiveDevice& device) {
        auto page = NewPage(kA4, TPrinterOrientation::poPortrait, "Formen und Linien", 1, 1);
        comparison::BuildComparisonPage(*page);
        device.SavePageToFile(*page);
    });
}

} // namespace

} // namespace korvex::demos

int main(int argc, char** argv) {
    // Exactly one argument, the target folder, is accepted; anything else prints the usage and
    // exits with code 2.
    if (argc != 2) {
        std::cerr
            << "Aufruf: korvex-make-demos ORDNER\n"
               "Schreibt die Demo-Archive (schulzeugnis.raf, klassenliste.raf, querformat.raf,\n"
               "a4-und-letter.raf, brief.raf, international.raf, formen.raf) in den Ordner.\n";
        return 2;
    }
    try {
        // InitializeKorvex runs before any page is built; create_directories also accepts a folder
        // that already exists.
        korvex::InitializeKorvex();
        const std::filesystem::path folder(argv[1]);
        std::filesystem::create_directories(folder);
        // The archives are written one after another, the letter only when rich text support is
        // built in. Any std::exception stops the run with exit code 1.
        korvex::demos::WriteZeugnis(folder);
        korvex::demos::WriteClassList(folder);
        korvex::demos::WriteLandscape(folder);
        korvex::demos::WriteA4AndLetter(folder);
#if KORVEX_HAVE_RICHTEXT
        korvex::demos::WriteLetter(folder);
#endif
        korvex::demos::WriteInternational(folder);
        korvex::demos::WriteComparison(folder);
    } catch (const std::exception& e) {
        std::cerr << "korvex-make-demos: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
