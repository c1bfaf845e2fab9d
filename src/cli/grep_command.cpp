/*
 * Searches report archives page by page with the preview's text search and prints each listed page
 * line that holds a hit. GrepArchive streams pages through the archive reader's callback. For each
 * page it resets the engine and searches. LineInCommand maps every occurrence to a (draw command
 * index, line within command) pair. The page's lines from PageTextLines are then walked in order,
 * and those whose pair was hit are printed, so each line appears once and in listing order.
 * AddGrepCommand registers the subcommand and returns a run that folds the results of all files
 * into one exit status.
 */
#include "cli/grep_command.h"

#include "cli/text_command.h"

#include "archive/archive_reader.h"
#include "model/draw_text.h"
#include "model/page.h"
#include "preview/search/text_search_engine.h"
#include "richtext/draw_rich_text.h"
#include "richtext/rich_document.h"

#include "platform/core/text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <ostream>
#include <set>

namespace korvex {

namespace {

// The line within its command's text that a hit lies in, counted as `text` splits it.
int LineInCommand(const TppPage& page, const TppTextSearchOccurrence& occurrence) {
    const TppDrawCommand* command = page.GetDrawCommandForIndex(occurrence.FDrawCommandIndex);
    if (auto* rich = dynamic_cast<const TppDrawRichText*>(command)) {
        try {
            const TRichDocument document = rich->LoadDocument();
            const std::u16string& text = document.Text();
            const int32_t from = std::clamp(rich->FStartCharPos, 0, document.TextLength());
            const int32_t to =
                std::clamp(occurrence.FStartCharPosition, from, document.TextLength());
            int line = 1;
            for (int32_t i = from; i < to; ++i)
                if (text[size_t(i)] == kParagraphEnd || text[size_t(i)] == kLineBreak)
                    ++line;
            return line;
        } catch (const std::exception&) {
            return 1;
        }
    }
    // A line number above 1 from the engine is taken as it is.
    if (occurrence.FLineNumber > 1)
        return occurrence.FLineNumber;
    // Any command that is not rich text and carries a hit is treated as a TppDrawText.
    const auto* drawText = static_cast<const TppDrawText*>(command);
    if (drawText->IsMultiLine())
        return 1;
    // A single-line text is searched whole; its line breaks still start new listed lines.
    const std::u16string text = Utf8ToUtf16(drawText->GetText());
    const size_t end =
        std::min(text.size(), size_t(std::max(occurrence.FStartCharPosition - 1, 0)));
    int line = 1;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == u'\n' ||
            (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
            ++line;
    }
    return line;
}

} // namespace

int GrepArchive(std::ostream& out, const std::string& fileName, const std::string& pattern,
                const TGrepOptions& options) {
    TppTextSearchSettings settings;
    settings.CaseSensitive = options.CaseSensitive;
    settings.WholeWord = options.WholeWord;
    TppTextSearchRichTextEngine engine;
    // The settings are handed over by address, so they are declared first and stay alive through
    // the whole search.
    engine.SetTextSearchSettings(&settings);

    TppArchiveReader reader;
    reader.SetArchiveFileName(fileName);
    reader.InitializePrinterSetup();
    int written = 0;
    reader.OnReceivePage = [&](TppPage& page) {
        // One page's results at a time: memory stays flat however long the archive.
        engine.Reset();
        // False means this page has no hit, so nothing is printed for it.
        if (!engine.SearchPage(page, pattern))
            return;
        const TppTextSearchPage* found = engine.PageList().FindPage(page.FAbsolutePageNo);
        if (!found)
            return;
        // A set, so several hits on one line still print that line only once.
        std::set<std::pair<int, int>> hitLines;
        for (int32_t i = 0; i < found->Count(); ++i) {
            const TppTextSearchOccurrence& occurrence = found->Occurrence(i);
            hitLines.insert({occurrence.FDrawCommandIndex, LineInCommand(page, occurrence)});
        }
        const std::vector<TPageTextLine> lines = PageTextLines(page);
        for (size_t n = 0; n < lines.size(); ++n) {
            // The printed line number is n + 1, the position among all of the page's listed lines,
            // not the line inside its command.
            if (!hitLines.count({lines[n].DrawCommandIndex, lines[n].LineInCommand}))
                continue;
            out << fileName << ':' << page.FAbsolutePageNo << ':' << (n + 1) << ": "
                << lines[n].Text << '\n';
            ++written;
        }
    };
    TppPageRequest request;
    request.FPageSetting = TppPageSettingType::psAll;
    // psAll delivers every page in turn to OnReceivePage; `written` counts across all of them.
    reader.RequestPage(request);
    // Drops the last page's results once reading is over.
    engine.Reset();
    out.flush();
    return written;
}

std::function<int()> AddGrepCommand(CLI::App& app) {
    struct TState {
        TGrepOptions Options;
        std::string Pattern;
        std::vector<std::string> Files;
    };
    // Shared state, so the option bindings and the returned run keep the same fields alive after
    // this function returns.
    auto state = std::make_shared<TState>();
    CLI::App* grep = app.add_subcommand(
        "grep", "Text in den Seiten suchen, wie die Suche der Vorschau: Datei:Seite:Zeile: Text");
    grep->group("Befehle");
    grep->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    grep->add_flag("--case", state->Options.CaseSensitive, "Groß-/Kleinschreibung beachten");
    grep->add_flag("--word", state->Options.WholeWord, "Ganzes Wort");
    grep->add_option("MUSTER", state->Pattern, "Der gesuchte Text")->required();
    grep->add_option("DATEI", state->Files, "Archivdateien (.raf)")->required()->option_text("...");
    return [grep, state]() -> int {
        if (!grep->parsed())
            return -1;
        // required() accepts an empty argument, so an empty pattern is refused here with status 2
        // before any archive is read.
        if (state->Pattern.empty()) {
            std::cerr << "korvex-cli grep: Der Suchtext ist leer.\n";
            return 2;
        }
        bool found = false, failed = false;
        for (const std::string& file : state->Files) {
            try {
                // The call comes before `|| found`, so every file is searched even after a match.
                // A read error in one archive does not stop the others.
                found = GrepArchive(std::cout, file, state->Pattern, state->Options) > 0 || found;
            } catch (const std::exception& e) {
                // Flushes the file's printed lines before its error, so the two streams appear in
                // order on a shared terminal.
                std::cout.flush();
                std::cerr << file << ": " << e.what() << '\n';
                failed = true;
            }
        }
        // Failure outranks a match: one unreadable archive gives 2 even if others found lines.
        return failed ? 2 : found ? 0 : 1;
    };
}

} // namespace korvex
