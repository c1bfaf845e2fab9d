#include "cli/run_commands.h"

#include "cli/pdf_options.h"

#include "app/runs.h"
#include "archive/archive_reader.h"
#include "archive/raf_merge.h"
#include "output/device_registry.h"
#include "output/forms.h"
#if KORVEX_HAVE_PRINTER
#include "printer/printer_list.h"
#endif

#include "platform/core/errors.h"
#include "platform/core/streams.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>

namespace korvex {

namespace {

std::atomic<bool> gInterrupted{false};

void OnInterrupt(int) { gInterrupted.store(true); }

// The command line's progress role: the device's texts on stderr, one line each, and Ctrl-C
// cancels the job after the current page (so no partial file is left).
class TStderrProgress final : public TppCustomCancelDialog {
public:
    explicit TStderrProgress(bool quiet) : FQuiet(quiet) {}
    void ShowModal(const std::function<void()>& shown) override { shown(); }
    void PrintProgress(const std::string& text) override {
        FText = text;
        if (!FQuiet) std::cerr << "  " << text << '\n';
        if (gInterrupted.load() && OnCancel) {
            if (!FQuiet) std::cerr << "  Abbruch angefordert.\n";
            OnCancel();
        }
    }
    std::string ProgressText() const override { return FText; }

private:
    bool FQuiet;
    std::string FText;
};

struct TRunOptions {
    std::vector<std::string> Files;
    std::string OutDir;
    std::string Printer;
    bool Quiet = false;
    bool StopOnError = false;
};

void AddCommonOptions(CLI::App* command, TRunOptions& options) {
    command->group("Befehle");
    command->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    command->add_flag("--quiet", options.Quiet, "Keinen Fortschritt auf stderr ausgeben");
    command->add_flag("--stop-on-error", options.StopOnError,
                      "Beim ersten Fehler anhalten (wie das Desktop-Programm)");
    command->add_option("DATEI", options.Files, "Archivdateien (.raf)")->required()->option_text("...");
}

// Runs one of the batch runs with the command line's conventions.
int RunBatch(TRunOptions& options, const std::string& deviceName,
             const std::function<void(TKorvexRuns&)>& run,
             const std::function<void(TppArchiveReader&)>& configure) {
    if (!TppDeviceRegistry::Instance().Find(deviceName)) {
        std::cerr << "korvex-cli: Das Ausgabegerät \"" << deviceName
                  << "\" ist in diesem Programm nicht verfügbar.\n";
        return 1;
    }
    gInterrupted.store(false);
    auto previous = std::signal(SIGINT, OnInterrupt);
    TppFormRegistry::Instance().RegisterCancelDialog(
        [quiet = options.Quiet] { return std::make_unique<TStderrProgress>(quiet); });

    TppArchiveReader reader;
    if (configure) configure(reader);
    TKorvexRuns runs(reader);
    runs.FailureMode = options.StopOnError ? TRunFailureMode::rfStop : TRunFailureMode::rfContinue;
    runs.SetPickedFiles(options.Files);
    if (!options.OutDir.empty()) runs.SetOutputDir(options.OutDir);
    runs.OnLog = [](const std::string& line) { std::cout << line << std::endl; };
    runs.OnFileStart = [&](size_t n, size_t count, const std::string& file) {
        if (!options.Quiet) std::cerr << "Datei " << n << " von " << count << ": " << file << '\n';
    };
    // Ctrl-C ends the job after its current page and the run after that file.
    runs.StopRequested = [] { return gInterrupted.load(); };
    runs.OnFileFailed = [](const std::string& file, const std::string& message) {
        std::cerr << file << ": " << message << '\n';
    };
    int status = 0;
    try {
        run(runs);
        if (runs.FailedFiles() > 0) status = 1;
    } catch (const std::exception& e) {
        std::cerr << "korvex-cli: " << e.what() << '\n';
        status = 1;
    }
    if (gInterrupted.load()) status = 130;
    std::signal(SIGINT, previous);
    TppFormRegistry::Instance().RegisterCancelDialog(nullptr);
    return status;
}

} // namespace

std::function<int()> AddPdfCommand(CLI::App& app) {
    auto options = std::make_shared<TRunOptions>();
    auto pdfOptions = std::make_shared<TPdfOutputOptions>();
    CLI::App* command = app.add_subcommand("pdf", "Jedes Archiv als PDF-Datei ausgeben (PDF-Ausgabe)");
    AddCommonOptions(command, *options);
    command->add_option("--out-dir", options->OutDir,
                        "Ausgabeverzeichnis (Vorgabe: das Verzeichnis der ersten Datei)")
        ->option_text("VERZEICHNIS");
    AddPdfOutputOptions(*command, *pdfOptions);
    return [options, pdfOptions, command]() -> int {
        if (!command->parsed()) return -1;
        try {
            // A password file that cannot be read stops the run before the first file.
            TppPDFSettings probe;
            ApplyPdfOutputOptions(*pdfOptions, probe);
        } catch (const EKorvexError& e) {
            std::cerr << "korvex-cli pdf: " << e.what() << '\n';
            return 2;
        }
        return RunBatch(*options, "PDF", [](TKorvexRuns& runs) { runs.PdfOutput(); },
                        [pdfOptions](TppArchiveReader& reader) {
                            ApplyPdfOutputOptions(*pdfOptions, reader.PDFSettings());
                        });
    };
}

std::function<int()> AddPrintCommand(CLI::App& app) {
    auto options = std::make_shared<TRunOptions>();
    CLI::App* command =
        app.add_subcommand("print", "Jedes Archiv direkt auf dem Drucker ausgeben (Direkt zum Drucker)");
    AddCommonOptions(command, *options);
    command->add_option("--printer", options->Printer, "Name des Druckers (Vorgabe: Standarddrucker)")
        ->option_text("NAME");
    return [options, command]() -> int {
        if (!command->parsed()) return -1;
#if KORVEX_HAVE_PRINTER
        // A mistyped name must not print on the default printer instead.
        if (!options->Printer.empty() &&
            !TppPrinterList::Instance().FindPrinterInfo(options->Printer)) {
            std::cerr << "korvex-cli print: Den Drucker \"" << options->Printer
                      << "\" gibt es nicht (korvex-cli printers zeigt die Drucker).\n";
            return 1;
        }
#endif
        return RunBatch(
            *options, "Printer", [](TKorvexRuns& runs) { runs.PrintDirect(); },
            [options](TppArchiveReader& reader) {
                // After the archive's page setup became the job's, the chosen printer replaces
                // its printer; pages then take it over with the job settings.
                if (options->Printer.empty()) return;
                reader.OnInitializePrinterSetup = [printer = options->Printer](TppArchiveReader& r) {
                    r.PrinterSetup().FPrinterName = printer;
                };
            });
    };
}

std::function<int()> AddMergeCommand(CLI::App& app) {
    struct TMergeOptions {
        std::vector<std::string> Files;
        std::string Out;
        bool KeepSources = true;
        bool DeleteSources = false;
    };
    auto options = std::make_shared<TMergeOptions>();
    CLI::App* command = app.add_subcommand("merge", "Mehrere Archive zu einem zusammenführen");
    command->group("Befehle");
    command->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    command->add_option("--out", options->Out, "Zielarchiv")->required()->option_text("DATEI");
    command->add_flag("--keep-sources", options->KeepSources,
                      "Quellarchive behalten (Vorgabe; ohne --delete-sources)");
    command->add_flag("--delete-sources", options->DeleteSources,
                      "Quellarchive nach erfolgreichem Zusammenführen löschen");
    command->add_option("DATEI", options->Files, "Quellarchive in ihrer Reihenfolge")
        ->required()
        ->option_text("...");
    return [options, command]() -> int {
        if (!command->parsed()) return -1;
        TppArchiveReader owner;
        TppRAFMerge& merge = owner.MergeUtility();
        merge.SourceFiles = options->Files;
        merge.DestinationFile = options->Out;
        merge.DeleteSourceFiles = options->DeleteSources;
        try {
            merge.Execute();
        } catch (const std::exception& e) {
            std::cerr << "korvex-cli merge: " << e.what() << '\n';
            return 1;
        }
        std::cout << options->Out << '\n';
        return 0;
    };
}

} // namespace korvex
