/*
 * Turns archive pages and their draw commands into ordered JSON, and parses page lists. Property
 * values are read through the class's published-property info in DescribeProperty, so
 * enumerations, sets and colours print by name. DescribeDrawCommand builds a common frame (class,
 * position, size, border) and adds a class-specific part chosen by a dynamic_cast chain. Classes
 * the chain does not know fall back to their changed properties. The callback form of
 * DescribeArchive hands out the head and then one page at a time. The whole-document form gathers
 * them. WriteArchiveDescription streams them in the layout dump(4) would give.
 */
#include "cli/info.h"

#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/outline.h"
#include "model/own_commands.h"
#include "model/page.h"
#include "platform/core/text.h"

#include "stream/idents.h"

#if KORVEX_HAVE_BARCODE
#include "barcode/draw_2d_barcode.h"
#include "barcode/draw_barcode.h"
#endif
#if KORVEX_HAVE_RICHTEXT
#include "richtext/draw_rich_text.h"
#endif

#include "platform/core/errors.h"

#include <charconv>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string_view>

namespace korvex {

namespace {

// A page number: decimal digits only, 1 to 2,147,483,647.
bool ParsePageNumber(std::string_view s, int32_t& value) {
    // The digits-only loop rejects signs and inner spaces. from_chars fails for values above the
    // int32 range (e.g. "2147483648"), and value >= 1 rejects "0" and "000".
    s = TrimView(s);
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && value >= 1;
}

// Being noreturn lets callers use it inside an if with nothing after it.
[[noreturn]] void BadPageEntry(std::string_view entry, const std::string& text) {
    throw EKorvexError("Ungültige Seitenangabe \"" + std::string(TrimView(entry)) +
                       "\" in der Seitenliste \"" + text +
                       "\": erwartet werden Seitenzahlen ab 1 und Bereiche wie 5-7, durch Kommas "
                       "getrennt (zum Beispiel 1,3,5-7).");
}

std::string ColorName(int32_t color) {
    if (const auto ident = ColorIdents().IntToIdent(color))
        return std::string(*ident);
    // The converted value holds red in the low byte, green next and blue in bits 16 to 23. So
    // 0x00336699 prints as "#996633".
    const int32_t rgb = ColorToRGB(color);
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", unsigned(rgb & 0xFF),
                  unsigned((rgb >> 8) & 0xFF), unsigned((rgb >> 16) & 0xFF));
    return text;
}

TJson DescribeFont(const TppFont& font) {
    return TJson{{"name", font.FName},
                 {"size", font.FSize},
                 {"style", DescribeProperty(font, "Style")},
                 {"color", ColorName(font.FColor)}};
}

TJson DescribePen(const TppPen& pen) {
    return TJson{{"color", ColorName(pen.FColor)},
                 {"style", DescribeProperty(pen, "Style")},
                 {"width", pen.FWidth}};
}

TJson DescribeBrush(const TppBrush& brush) {
    return TJson{{"color", ColorName(brush.FColor)}, {"style", DescribeProperty(brush, "Style")}};
}

// Recurses through the node's children, so the JSON depth follows the outline tree.
TJson DescribeOutlineNode(const TppOutlineNode& node) {
    TJson children = TJson::array();
    for (int i = 0; i < node.NodeCount(); ++i)
        children.push_back(DescribeOutlineNode(*node.Node(i)));
    return TJson{{"caption", node.FCaption},
                 {"nodeType", DescribeProperty(node, "NodeType")},
                 {"pageReference", node.FPageReference},
                 {"children", std::move(children)}};
}

// Objects and variants are excluded because DescribeProperty gives null for them.
bool IsScalar(TPropKind kind) {
    return kind != TPropKind::pkObject && kind != TPropKind::pkVariant;
}

// String and float properties count as default only when a default is declared and the value is
// empty or zero. Ordinal kinds compare with the declared Default, and count as changed when there
// is none.
bool DiffersFromDefault(const TPersistent& object, const TPropInfo& prop) {
    switch (prop.Kind) {
    case TPropKind::pkString:
        return !prop.HasDefault || !prop.GetString(object).empty();
    case TPropKind::pkFloat:
        return !prop.HasDefault || prop.GetFloat(object) != 0;
    default:
        return !prop.Default || prop.GetOrd(object) != *prop.Default;
    }
}

// Classes this program does not describe by name (barcodes, rich text and whatever a later
// folder registers) still show what identifies them: their own stored values that differ
// from the declared defaults, and their font.
void DescribeOtherProperties(const TppDrawCommand& drawCommand, TJson& json) {
    // Properties that TppDrawCommand itself declares are skipped, so only those a subclass adds
    // are considered.
    const TClassInfo& base = TppDrawCommand::StaticClassInfo();
    TJson properties = TJson::object();
    for (const TPropInfo& prop : drawCommand.ClassInfo().Properties()) {
        if (base.FindProperty(prop.Name))
            continue;
        const std::string name(prop.Name);
        if (prop.Kind == TPropKind::pkObject) {
            // GetObject takes a non-const object; the result is only read here.
            auto* object = prop.GetObject(const_cast<TppDrawCommand&>(drawCommand));
            if (const auto* font = dynamic_cast<const TppFont*>(object))
                json["font"] = DescribeFont(*font);
            continue;
        }
        if (IsScalar(prop.Kind) && DiffersFromDefault(drawCommand, prop))
            properties[name] = DescribeProperty(drawCommand, name.c_str());
    }
    // The "properties" key is added only when at least one value differs.
    if (!properties.empty())
        json["properties"] = std::move(properties);
}

void DescribeText(const TppDrawText& text, TJson& json) {
    json["text"] = text.GetText();
    json["wrappedText"] = text.FWrappedText.Lines();
    json["font"] = DescribeFont(text.FFont);
    json["textAlignment"] = DescribeProperty(text, "TextAlignment");
    // Checked in this order; only the first matching subclass adds its field.
    if (const auto* var = dynamic_cast<const TppDrawVar*>(&text)) {
        json["varType"] = DescribeProperty(*var, "VarType");
    } else if (const auto* calc = dynamic_cast<const TppDrawCalc*>(&text)) {
        json["calcType"] = DescribeProperty(*calc, "CalcType");
    } else if (const auto* checkBox = dynamic_cast<const TmyDrawCheckBox*>(&text)) {
        json["checked"] = checkBox->FChecked;
        json["booleanText"] = checkBox->FBooleanText;
    }
}

void DescribeShape(const TppDrawShape& shape, TJson& json) {
    json["shapeType"] = DescribeProperty(shape, "ShapeType");
    json["brush"] = DescribeBrush(shape.FBrush);
    json["pen"] = DescribePen(shape.FPen);
    // Table grid cells are shapes that also carry their grid position and spans.
    if (const auto* cell = dynamic_cast<const TppDrawTableGridCell*>(&shape)) {
        json["colIndex"] = cell->FColIndex;
        json["rowIndex"] = cell->FRowIndex;
        json["colSpan"] = cell->FColSpan;
        json["rowSpan"] = cell->FRowSpan;
    }
}

} // namespace

TPageSelection ParsePageList(const std::string& text) {
    // A blank or whitespace-only list is refused as a whole, before any entry is looked at.
    if (TrimView(text).empty())
        throw EKorvexError("Die Seitenliste ist leer: erwartet werden Seitenzahlen ab 1 und "
                           "Bereiche wie 5-7, durch Kommas getrennt (zum Beispiel 1,3,5-7).");
    TPageSelection selection;
    std::string_view rest(text);
    while (true) {
        // Splits at each comma. A trailing comma leaves an empty last entry, which ParsePageNumber
        // rejects. "1,3,5-7" yields {1,1}, {3,3}, {5,7}. Duplicates and overlaps are kept as
        // given, unsorted.
        const size_t comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        TPageRange range;
        const size_t dash = entry.find('-');
        if (dash == std::string_view::npos) {
            if (!ParsePageNumber(entry, range.First))
                BadPageEntry(entry, text);
            range.Last = range.First;
        } else {
            // Splits at the first dash. In "5-7-9" the second part "7-9" fails, and "-3" fails on
            // its empty first part.
            if (!ParsePageNumber(entry.substr(0, dash), range.First) ||
                !ParsePageNumber(entry.substr(dash + 1), range.Last))
                BadPageEntry(entry, text);
            // A reversed range such as "7-5" gets its own message.
            if (range.First > range.Last)
                throw EKorvexError("Ungültiger Seitenbereich \"" + std::string(TrimView(entry)) +
                                   "\" in der Seitenliste \"" + text +
                                   "\": die erste Seite liegt hinter der letzten.");
        }
        selection.push_back(range);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return selection;
}

TJson DescribeProperty(const TPersistent& object, const char* name) {
    const TPropInfo* prop = object.ClassInfo().FindProperty(name);
    if (!prop)
        return nullptr;
    switch (prop->Kind) {
    case TPropKind::pkEnum: {
        const int64_t ordinal = prop->GetOrd(object);
        // An enumeration value without a name is given as its ordinal.
        const std::string_view valueName = prop->Names ? prop->Names->NameOf(ordinal) : "";
        if (valueName.empty())
            return ordinal;
        return std::string(valueName);
    }
    case TPropKind::pkSet: {
        TJson members = TJson::array();
        const int64_t bits = prop->GetOrd(object);
        // Only bits 0 to 31 are tested, each listed by name or, if unnamed, by its bit number.
        for (int i = 0; i < 32; ++i) {
            if (!(bits & (int64_t(1) << i)))
                continue;
            const std::string_view member = prop->Names ? prop->Names->NameOf(i) : "";
            if (member.empty()) {
                members.push_back(i);
            } else {
                members.push_back(std::string(member));
            }
        }
        return members;
    }
    case TPropKind::pkInteger: {
        // Truncated to int32. Colour properties go through ColorName, and other identifier maps
        // give a name when the value has one.
        const auto value = int32_t(prop->GetOrd(object));
        if (prop->Idents == &ColorIdents())
            return ColorName(value);
        if (prop->Idents)
            if (const auto ident = prop->Idents->IntToIdent(value))
                return std::string(*ident);
        return value;
    }
    case TPropKind::pkInt64:
        return prop->GetOrd(object);
    case TPropKind::pkBool:
        return prop->GetOrd(object) != 0;
    case TPropKind::pkFloat:
        return prop->GetFloat(object);
    case TPropKind::pkString:
        return prop->GetString(object);
    case TPropKind::pkVariant:
    case TPropKind::pkObject:
        return nullptr;
    }
    // Reached only for a kind outside the listed cases.
    return nullptr;
}

TJson DescribeDrawCommand(const TppDrawCommand& drawCommand) {
    // The class name comes from the object's own class info, so each subclass reports its real
    // name.
    TJson json{{"class", std::string(drawCommand.ClassInfo().ClassName())},
               {"left", drawCommand.FLeft},
               {"top", drawCommand.FTop},
               {"width", drawCommand.FWidth},
               {"height", drawCommand.FHeight}};
    // The border appears only when it is visible.
    if (drawCommand.FBorder.Visible()) {
        json["border"] =
            TJson{{"positions", DescribeProperty(drawCommand.FBorder, "BorderPositions")},
                  {"color", ColorName(drawCommand.FBorder.FColor)},
                  {"style", DescribeProperty(drawCommand.FBorder, "Style")},
                  {"weight", drawCommand.FBorder.FWeight}};
    }
    // Order matters: the first matching branch wins. The barcode and rich text branches exist only
    // in builds that include those libraries; otherwise such commands fall through to
    // DescribeOtherProperties.
    if (const auto* text = dynamic_cast<const TppDrawText*>(&drawCommand)) {
        DescribeText(*text, json);
    } else if (const auto* shape = dynamic_cast<const TppDrawShape*>(&drawCommand)) {
        DescribeShape(*shape, json);
    } else if (const auto* line = dynamic_cast<const TppDrawLine*>(&drawCommand)) {
        json["linePosition"] = DescribeProperty(*line, "LinePosition");
        json["lineStyle"] = DescribeProperty(*line, "LineStyle");
        json["weight"] = line->FWeight;
        json["pen"] = DescribePen(line->FPen);
    } else if (const auto* image = dynamic_cast<const TppDrawImage*>(&drawCommand)) {
        json["graphicClass"] = image->FPicture.GraphicClass();
        // Only the byte count of the picture is given, never its data.
        json["dataSize"] = image->FPicture.Data().size();
        if (!image->FImageName.empty())
            json["imageName"] = image->FImageName;
    } else if (const auto* outline = dynamic_cast<const TppOutlineDrawCommand*>(&drawCommand)) {
        json["completed"] = outline->FCompleted;
        const TppOutlineNode* root = outline->RootNode();
        json["outline"] = root ? DescribeOutlineNode(*root) : TJson(nullptr);
    } else if (const auto* grid = dynamic_cast<const TDrawSimpleGrid*>(&drawCommand)) {
        json["colCount"] = grid->FColCount;
        json["rowCount"] = grid->FRowCount;
        json["pen"] = DescribePen(grid->FPen);
        json["font"] = DescribeFont(grid->FFont);
        json["numerierung"] = grid->FNumerierung;
        json["diagonalkreuz"] = grid->FDiagonalkreuz;
#if KORVEX_HAVE_BARCODE
    } else if (const auto* barCode = dynamic_cast<const TppDrawBarCode*>(&drawCommand)) {
        json["barCodeType"] = DescribeProperty(*barCode, "BarCodeType");
        json["data"] = barCode->FData;
    } else if (const auto* barCode2D = dynamic_cast<const TppDraw2DBarCode*>(&drawCommand)) {
        json["barCodeType"] = DescribeProperty(*barCode2D, "BarCodeType");
        json["data"] = barCode2D->FData;
#endif
#if KORVEX_HAVE_RICHTEXT
    } else if (const auto* richText = dynamic_cast<const TppDrawRichText*>(&drawCommand)) {
        json["startCharPos"] = richText->FStartCharPos;
        json["endCharPos"] = richText->FEndCharPos;
        // Only the size of the RTF text is given, not the text.
        json["rtfSize"] = richText->RTFText().size();
#endif
    } else {
        DescribeOtherProperties(drawCommand, json);
    }
    return json;
}

TJson DescribePage(const TppPage& page) {
    const TppPrinterSetup& setup = page.PrinterSetup();
    const TppPageDef& pageDef = page.PageDef();
    TJson drawCommands = TJson::array();
    // Every draw command, in the page's own order.
    for (int i = 0; i < page.GetDrawCommandCount(); ++i)
        drawCommands.push_back(DescribeDrawCommand(*page.GetDrawCommandForIndex(i)));
    return TJson{{"absolutePageNo", page.FAbsolutePageNo},
                 {"absolutePageCount", page.FAbsolutePageCount},
                 {"pageNo", page.FPageNo},
                 {"pageCount", page.FPageCount},
                 {"firstPage", page.FFirstPage},
                 {"lastPage", page.FLastPage},
                 {"documentName", page.FDocumentName},
                 {"hasOutline", page.GetOutlineDrawCommand() != nullptr},
                 {"printerSetup",
                  {{"printerName", setup.FPrinterName},
                   {"paperName", setup.FPaperName},
                   {"binName", setup.FBinName},
                   {"orientation", DescribeProperty(setup, "Orientation")},
                   {"copies", setup.FCopies},
                   {"duplex", DescribeProperty(setup, "Duplex")},
                   {"mmPaperWidth", pageDef.FmmWidth},
                   {"mmPaperHeight", pageDef.FmmHeight},
                   {"mmMarginLeft", pageDef.FmmMarginLeft},
                   {"mmMarginTop", pageDef.FmmMarginTop},
                   {"mmMarginRight", pageDef.FmmMarginRight},
                   {"mmMarginBottom", pageDef.FmmMarginBottom}}},
                 {"drawCommands", std::move(drawCommands)}};
}

void DescribeArchive(const std::string& fileName, const TPageSelection& selection,
                     const std::function<void(const TJson& head)>& onHead,
                     const std::function<void(const TJson& page)>& onPage) {
    ReadArchivePages(
        fileName, selection,
        [&](const TArchiveHead& head) {
            // afRAF64 prints as "RAF64"; any other format prints as "RAF32".
            onHead(TJson{{"file", head.FileName},
                         {"format", head.Format == TppArchiveFormat::afRAF64 ? "RAF64" : "RAF32"},
                         {"pageCount", head.PageCount}});
        },
        [&](TppPage& page) { onPage(DescribePage(page)); });
}

TJson DescribeArchive(const std::string& fileName, const TPageSelection& selection) {
    TJson document;
    DescribeArchive(
        fileName, selection, [&](const TJson& head) { document = head; },
        [&](const TJson& page) { document["pages"].push_back(page); });
    // An archive with no selected pages still gets an empty "pages" array.
    if (!document.contains("pages"))
        document["pages"] = TJson::array();
    return document;
}

std::string DumpJson(const TJson& json, int indent) {
    // A space for indentation, no ASCII escaping (non-ASCII stays UTF-8), and the replace handler
    // for invalid UTF-8.
    return json.dump(indent, ' ', false, TJson::error_handler_t::replace);
}

void WriteArchiveDescription(std::ostream& out, const std::string& fileName,
                             const TPageSelection& selection) {
    // The count of pages written decides each separator and the closing text.
    int pagesWritten = 0;
    DescribeArchive(
        fileName, selection,
        [&](const TJson& head) {
            // The head as dump(4) writes it, with the page array left open.
            std::string text = DumpJson(head, 4);
            // The dump of a non-empty head ends in a newline and a brace. Cutting those two
            // characters leaves the object open for the "pages" member that follows.
            text.resize(text.size() - 2); // "\n}"
            out << text << ",\n    \"pages\": [";
        },
        [&](const TJson& page) {
            // The first page starts on a new line; each later page follows a comma.
            out << (pagesWritten++ == 0 ? "\n" : ",\n");
            std::istringstream lines(DumpJson(page, 4));
            std::string line;
            bool first = true;
            while (std::getline(lines, line)) {
                if (!first)
                    out << '\n';
                // Each line of the page's dump(4) is indented by eight spaces, where dump(4) would
                // put an element of "pages".
                out << "        " << line;
                first = false;
            }
        });
    // With no pages the array closes as "[]", as dump(4) writes an empty array. Otherwise it
    // closes on its own line, indented by four spaces.
    out << (pagesWritten == 0 ? "]\n}\n" : "\n    ]\n}\n");
    out.flush();
}

} // namespace korvex
