/*
 * Extracts the plain texts of report pages and prints them for the "text" subcommand.
 * PageTextLines picks the text and rich-text draw commands of a page and orders them by position.
 * It then splits each one into lines tagged with the command's index and a line number, and
 * PageTexts keeps only the strings. WriteArchiveTexts reads the selected pages of one archive
 * through ReadArchivePages and writes those lines with form feeds between pages. The function that
 * AddTextCommand returns runs it for each file named on the command line.
 */
#include "cli/text_command.h"

#include "model/draw_text.h"
#include "model/own_commands.h"
#include "model/page.h"
#include "richtext/draw_rich_text.h"

#include "platform/core/errors.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <ostream>
#include <string_view>

namespace korvex {

namespace {

// Raw bytes of the end-of-paragraph mark carried by wrapped lines; the search matches them byte
// for byte, so the sequence must stay exactly as written.
constexpr std::string_view kEndOfParagraph = "$\xC2\xB6";

std::string WithoutEndOfParagraph(std::string line) {
    // The search starts again from the beginning after each erase, so every occurrence goes,
    // including one that an earlier erase joined together.
    for (size_t pos; (pos = line.find(kEndOfParagraph)) != std::string::npos;)
        line.erase(pos, kEndOfParagraph.size());
    return line;
}

void AddLines(std::vector<std::string>& lines, std::string_view text) {
    size_t start = 0;
    // The <= lets an empty text, or one ending in a break, give a final empty line: "" gives one
    // empty line, and "a\n" gives "a" and "".
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        if (end == text.size())
            break;
        // A CR LF pair counts as one break and a lone CR or LF as one each, so "a\n\rb" gives "a",
        // an empty line and "b".
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
}

} // namespace

std::vector<TPageTextLine> PageTextLines(const TppPage& page) {
    // Texts and rich texts, in reading order of their boxes.
    std::vector<int> texts;
    for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
        const TppDrawCommand* command = page.GetDrawCommandForIndex(i);
        if (dynamic_cast<const TppDrawText*>(command) ||
            dynamic_cast<const TppDrawRichText*>(command))
            texts.push_back(i);
    }
    // The sort is stable, so commands with the same top and left keep their order on the page.
    std::stable_sort(texts.begin(), texts.end(), [&](int a, int b) {
        const TppDrawCommand* x = page.GetDrawCommandForIndex(a);
        const TppDrawCommand* y = page.GetDrawCommandForIndex(b);
        return x->Top() != y->Top() ? x->Top() < y->Top() : x->Left() < y->Left();
    });
    std::vector<TPageTextLine> lines;
    for (int index : texts) {
        const TppDrawCommand* command = page.GetDrawCommandForIndex(index);
        std::vector<std::string> own;
        if (auto* rich = dynamic_cast<const TppDrawRichText*>(command)) {
            std::string plain = rich->PlainText();
            // Drops one trailing newline so that AddLines does not add an empty last line for it.
            if (!plain.empty() && plain.back() == '\n')
                plain.pop_back();
            AddLines(own, plain);
        } else {
            // Only texts and rich texts were collected and rich texts are handled above, so this
            // cast always matches.
            const auto* text = static_cast<const TppDrawText*>(command);
            // A check box is tested before the multi-line case and gives its Boolean text as a
            // single line.
            if (auto* box = dynamic_cast<const TmyDrawCheckBox*>(text))
                own.push_back(box->FBooleanText);
            else if (text->IsMultiLine())
                for (const std::string& line : text->FWrappedText.Lines())
                    own.push_back(WithoutEndOfParagraph(line));
            else
                AddLines(own, text->GetText());
        }
        // Line numbers start at 1 within each command.
        for (size_t i = 0; i < own.size(); ++i)
            lines.push_back({index, int(i) + 1, std::move(own[i])});
    }
    return lines;
}

std::vector<std::string> PageTexts(const TppPage& page) {
    std::vector<std::string> lines;
    for (TPageTextLine& line : PageTextLines(page))
        lines.push_back(std::move(line.Text));
    return lines;
}

void WriteArchiveTexts(std::ostream& out, const std::string& fileName,
                       const TPageSelection& selection) {
    int pagesWritten = 0;
    ReadArchivePages(fileName, selection, nullptr, [&](TppPage& page) {
        // A form feed goes before every page except the first.
        if (pagesWritten++ > 0)
            out << '\f';
        for (const std::string& line : PageTexts(page))
            out << line << '\n';
    });
    out.flush();
}

std::function<int()> AddTextCommand(CLI::App& app) {
    struct TOptions {
        std::string PageList;
        std::vector<std::string> Files;
    };
    // The option bindings and the returned run share these options, so the parsed values outlive
    // this function.
    auto options = std::make_shared<TOptions>();
    CLI::App* text =
        app.add_subcommand("text", "Die Texte jeder Seite in Lesereihenfolge ausgeben");
    text->group("Befehle");
    text->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    text->add_option("--pages", options->PageList,
                     "Nur diese Seiten ausgeben, zum Beispiel 1,3,5-7 (Vorgabe: alle Seiten)")
        ->option_text("LISTE");
    text->add_option("DATEI", options->Files, "Archivdateien (.raf)")
        ->required()
        ->option_text("...");
    return [text, options]() -> int {
        // -1 tells the caller that this subcommand was not the one given.
        if (!text->parsed())
            return -1;
        TPageSelection selection;
        if (!options->PageList.empty()) {
            try {
                selection = ParsePageList(options->PageList);
            } catch (const EKorvexError& e) {
                std::cerr << "korvex-cli text: " << e.what() << '\n';
                // A page list that cannot be parsed stops the run with status 2 before any output.
                return 2;
            }
        }
        int status = 0;
        bool first = true;
        for (const std::string& file : options->Files) {
            // A form feed goes between archives, and it is written even when the previous archive
            // failed.
            if (!first)
                std::cout << '\f';
            first = false;
            try {
                WriteArchiveTexts(std::cout, file, selection);
            } catch (const std::exception& e) {
                // Flushes the texts already written so they appear before the error message.
                std::cout.flush();
                std::cerr << file << ": " << e.what() << '\n';
                // A failed archive sets status 1, but the remaining files are still processed.
                status = 1;
            }
        }
        return status;
    };
}

} // namespace korvex
