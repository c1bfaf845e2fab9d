// korvex-cli: the program's runs and inspections without a window.

#include "cli/batch.h"
#include "cli/functions_command.h"
#include "cli/info.h"
#include "cli/large_page_heap.h"
#if KORVEX_HAVE_RENDER
#include "cli/render_command.h"
#endif
#if KORVEX_HAVE_PRINTER
#include "cli/printers_command.h"
#endif
#include "cli/run_commands.h"
#include "cli/text_command.h"
#if KORVEX_HAVE_SEARCH
#include "cli/grep_command.h"
#endif

#include "app/startup.h"
#include "barcode/linear/validation.h"
#include "output/notices.h"
#include "resources/messages.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Before the program's own static objects are made (they are of the default priority), so that
// they too land in the large page.
__attribute__((constructor(101))) void SetUpHeap() {
    korvex::PlaceHeapInLargePages();
}

constexpr int kExitFileFailed = korvex::kExitSomeFailed;
constexpr int kExitUsage = korvex::kExitCouldNotStart;

// GNU style: program, package and version; then the licence.
std::string VersionText() {
    return "korvex-cli (Korvex) " KORVEX_VERSION "\n" KORVEX_LICENSE_TEXT;
}

// The option parser's message in German for the usual mistakes; its own text otherwise.
std::string GermanParseError(const CLI::Error& e) {
    const std::string text = e.what();
    if (dynamic_cast<const CLI::RequiredError*>(&e)) {
        if (text.find("subcommand") != std::string::npos)
            return "Es fehlt ein Befehl (info, pdf, print, printers, merge, text, grep).";
        const size_t end = text.find(" is required");
        if (end != std::string::npos)
            return "Es fehlt die Angabe " + text.substr(0, end) + ".";
    } else if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        const size_t colon = text.find(": ");
        if (colon != std::string::npos)
            return "Unerwartete Angabe: " + text.substr(colon + 2);
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        const size_t colon = text.find(": ");
        if (colon != std::string::npos)
            return "Bei " + text.substr(0, colon) + " fehlt der Wert.";
    }
    return text;
}

int RunInfo(const std::vector<std::string>& files, const std::string& pageList) {
    korvex::TPageSelection selection;
    if (!pageList.empty()) {
        try {
            selection = korvex::ParsePageList(pageList);
        } catch (const korvex::EKorvexError& e) {
            std::cerr << "korvex-cli info: " << e.what() << '\n';
            return kExitUsage;
        }
    }
    int status = 0;
    for (const std::string& file : files) {
        try {
            korvex::WriteArchiveDescription(std::cout, file, selection);
        } catch (const std::exception& e) {
            // The system's message (EKorvexError) or, for anything unforeseen, what is known;
            // either way the next file is still described.
            std::cout.flush();
            std::cerr << file << ": " << e.what() << '\n';
            status = kExitFileFailed;
        }
    }
    return status;
}

#if KORVEX_HAVE_RENDER
// `render` over many files: each file's pages as PNG files, cancelled after the current page by
// Ctrl-C.
int RunRenderBatch(const korvex::TBatchOptions& batch, const korvex::TRenderOptions& options) {
    std::vector<std::string> files;
    try {
        files = korvex::CollectBatchFiles(batch);
    } catch (const korvex::EKorvexError& e) {
        std::cerr << "korvex-cli render: " << e.what() << '\n';
        return kExitUsage;
    }
    if (files.empty()) {
        std::cerr << "Fehler in der Befehlszeile: Es fehlt die Angabe DATEI.\n"
                     "Weitere Informationen mit --help.\n";
        return kExitUsage;
    }
    // A missing output folder is named once, not as a failure of every archive.
    std::error_code ignored;
    if (!std::filesystem::is_directory(options.OutDir, ignored)) {
        std::cerr << "korvex-cli render: Der Ausgabeordner \"" << options.OutDir
                  << "\" existiert nicht.\n";
        return kExitUsage;
    }
    return korvex::RunBatchFiles(
        files, batch,
        [&options](const std::string& file, korvex::TBatchEvents& events,
                   const std::function<bool()>& stopRequested) {
            korvex::TBatchFileResult result;
            int32_t archivePages = 0;
            result.Pages =
                korvex::RenderArchiveToPng(file, options, [&](int32_t pageNo, int32_t pageCount) {
                    archivePages = pageCount;
                    if (stopRequested()) {
                        result.Status = korvex::TBatchFileStatus::bsCancelled;
                        return false;
                    }
                    events.Progress(pageNo, pageCount);
                    return true;
                });
            if (result.Status == korvex::TBatchFileStatus::bsCancelled)
                events.Log(korvex::ppFormatMessage(korvex::kMsgRunPrintCancelled,
                                                   {korvex::ExtractFileName(file)}));
            else if (archivePages == 0)
                result.Status = korvex::TBatchFileStatus::bsEmpty;
            else
                result.Output = options.OutDir;
            return result;
        });
}
#endif

int RunCommandLine(int argc, char** argv) {
    CLI::App app{"Korvex: Berichtsarchive (.raf) ausgeben und untersuchen.", "korvex-cli"};
    // The help speaks German like the rest of the program; subcommands share this formatter.
    auto formatter = app.get_formatter();
    formatter->label("Usage", "Aufruf");
    formatter->label("Positionals", "Argumente");
    formatter->label("Options", "Optionen");
    formatter->label("Subcommands", "Befehle");
    formatter->label("SUBCOMMAND", "BEFEHL");
    formatter->label("SUBCOMMANDS", "BEFEHLE");
    formatter->label("OPTIONS", "OPTIONEN");
    formatter->label("REQUIRED", "NOTWENDIG");
    app.option_defaults()->group("Optionen");
    app.set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    app.set_version_flag("--version", VersionText(), "Version anzeigen und beenden");
    app.require_subcommand(1);
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "Fehler in der Befehlszeile: " + GermanParseError(e) +
               "\nWeitere Informationen mit --help.\n";
    });

    CLI::App* info = app.add_subcommand(
        "info",
        "Kopf, Seiten, Seiteneinrichtung und Zeichenbefehle eines Archivs als JSON ausgeben");
    info->group("Befehle");
    info->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    std::string pageList;
    std::vector<std::string> files;
    info->add_option("--pages", pageList,
                     "Nur diese Seiten ausgeben, zum Beispiel 1,3,5-7 (Vorgabe: alle Seiten)")
        ->option_text("LISTE");
    info->add_option("DATEI", files, "Archivdateien (.raf)")->required()->option_text("...");

    // The batch runs; each returns -1 when its command was not the one given.
    const std::vector<std::function<int()>> runCommands = {
        korvex::AddPdfCommand(app),
        korvex::AddPrintCommand(app),
        korvex::AddMergeCommand(app),
        korvex::AddTextCommand(app),
#if KORVEX_HAVE_SEARCH
        korvex::AddGrepCommand(app),
#endif
        korvex::AddFunctionsCommand(app),
        korvex::AddCallCommand(app),
#if KORVEX_HAVE_PRINTER
        korvex::AddPrintersCommand(app),
#endif
    };

#if KORVEX_HAVE_RENDER
    CLI::App* render = app.add_subcommand(
        "render",
        "Seiten als PNG-Dateien <Archiv>-<Seite>.png ausgeben, wie die Vorschau sie zeigt");
    render->group("Befehle");
    render->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    korvex::TRenderOptions renderOptions;
    std::string renderPages;
    korvex::TBatchOptions renderBatch;
    render->add_option("--dpi", renderOptions.Dpi, "Auflösung in Pixel je Zoll (Vorgabe: 96)")
        ->option_text("N")
        ->check(CLI::Range(korvex::kMinRenderDpi, korvex::kMaxRenderDpi));
    render->add_flag("--device-dpi", renderOptions.DeviceResolution,
                     "--dpi als Geräteauflösung verwenden, wie ein Drucker dieser Auflösung "
                     "zeichnet (Vorgabe: wie die Vorschau, 96 dpi vergrößert auf --dpi)");
    render->add_option("--zoom", renderOptions.Zoom, "Vergrößerung in Prozent (Vorgabe: 100)")
        ->option_text("PROZENT")
        ->check(CLI::Range(korvex::kMinRenderZoom, korvex::kMaxRenderZoom));
    render
        ->add_option("--pages", renderPages,
                     "Nur diese Seiten ausgeben, zum Beispiel 1,3,5-7 (Vorgabe: alle Seiten)")
        ->option_text("LISTE");
    render->add_option("--out-dir", renderOptions.OutDir, "Ordner für die PNG-Dateien")
        ->required()
        ->option_text("ORDNER");
    korvex::AddBatchOptions(render, renderBatch);

#endif

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version end well; every other mistake is a command that could not start.
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }

    try {
        korvex::InitializeKorvex();
        // Barcode data that breaks its symbology's rules: a warning, the page still completes.
        korvex::SetBarCodeMessageHandler(
            [](const std::string& message) { std::cerr << "Warnung: " << message << '\n'; });
        // What a device left out or worked around on a page: a warning, the run goes on.
        korvex::SetOutputNoticeHandler(
            [](const std::string& message) { std::cerr << "Warnung: " << message << '\n'; });
        if (info->parsed())
            return RunInfo(files, pageList);
#if KORVEX_HAVE_RENDER
        if (render->parsed()) {
            if (!renderPages.empty()) {
                try {
                    renderOptions.Pages = korvex::ParsePageList(renderPages);
                } catch (const korvex::EKorvexError& e) {
                    std::cerr << "korvex-cli render: " << e.what() << '\n';
                    return kExitUsage;
                }
            }
            return RunRenderBatch(renderBatch, renderOptions);
        }
#endif
        for (const auto& run : runCommands) {
            const int status = run();
            if (status >= 0)
                return status;
        }
    } catch (const std::exception& e) {
        std::cerr << "korvex-cli: " << e.what() << '\n';
        return kExitFileFailed;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int status = RunCommandLine(argc, argv);
    // Everything the run made is written and closed by now; what is left at exit is memory
    // (the class registry, caches), which the system takes back in one go.
    // Freeing it piece by piece took about a millisecond of every run. The sanitizer builds go
    // the long way, so that their leak check sees every run end.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    std::_Exit(status);
#endif
    return status;
}
