/*
 * Registers the pdf, print and merge subcommands and runs whichever was given. Each Add function
 * keeps its option values in shared_ptr objects captured by the returned closure, because the
 * parser writes into them and they must live until the closure runs; a closure returns -1 unless
 * its subcommand was parsed. pdf and print go through RunBatch, which checks the device, files and
 * output folder once and then hands a per-file job to RunBatchFiles. RunOneFile drives each of
 * those files through the desktop program's runs. merge calls the merge utility directly.
 */
#include "cli/run_commands.h"

#include "cli/pdf_options.h"

#include "app/runs.h"
#include "archive/archive_reader.h"
#include "archive/raf_merge.h"
#include "cli/batch.h"
#include "output/device_registry.h"
#if KORVEX_HAVE_PRINTER
#include "printer/printer_list.h"
#endif

#include "platform/core/errors.h"
#include "platform/core/streams.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace korvex {

namespace {

// Shared by pdf and print: only pdf sets OutDir and Threads, and only print sets Printer.
struct TRunOptions {
    TBatchOptions Batch;
    std::string OutDir;
    std::string Printer;
    int32_t Threads = 0; // 0: the cores available, or 1 with -j above 1
};

void AddCommonOptions(CLI::App* command, TRunOptions& options) {
    command->group("Befehle");
    command->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    AddBatchOptions(command, options.Batch);
}

// One file of a batch run through the desktop program's run, so that the log lines are the
// same; the reader's pages drive the progress.
TBatchFileResult RunOneFile(const std::string& file, TBatchEvents& events,
                            const std::function<void(TKorvexRuns&)>& run,
                            const std::function<void(TppArchiveReader&)>& configure) {
    // Each file gets a fresh reader. configure runs before TKorvexRuns is built on that reader, so
    // per-file settings such as the PDF options are in place before the run starts.
    TppArchiveReader reader;
    if (configure)
        configure(reader);
    TKorvexRuns runs(reader);
    runs.SetPickedFiles({file});
    runs.OnLog = [&events](const std::string& line) { events.Log(line); };
    TBatchFileResult result;
    // Each received page adds one to Pages and reports its absolute page number against the
    // archive's page count. The handler holds result and events by reference, which is valid
    // because it only fires inside run below.
    reader.OnReceivePage = [&](TppPage& page) {
        ++result.Pages;
        events.Progress(page.FAbsolutePageNo, reader.ArchivePageCount());
    };
    run(runs);
    // A cancelled job is reported as cancelled even if it has no pages. Otherwise an archive
    // without pages is empty, and any other outcome keeps the status the result was made with.
    if (reader.LastJobCancelled())
        result.Status = TBatchFileStatus::bsCancelled;
    else if (reader.ArchivePageCount() == 0)
        result.Status = TBatchFileStatus::bsEmpty;
    return result;
}

// Runs one of the batch runs with the command line's conventions.
int RunBatch(const std::string& command, TRunOptions& options, const std::string& deviceName,
             const TBatchJob& job) {
    // The device is checked before any files are collected, so a build without that device stops
    // with kExitCouldNotStart before touching the inputs.
    if (!TppDeviceRegistry::Instance().Find(deviceName)) {
        std::cerr << "korvex-cli: Das Ausgabegerät \"" << deviceName
                  << "\" ist in diesem Programm nicht verfügbar.\n";
        return kExitCouldNotStart;
    }
    std::vector<std::string> files;
    try {
        files = CollectBatchFiles(options.Batch);
    } catch (const EKorvexError& e) {
        std::cerr << "korvex-cli " << command << ": " << e.what() << '\n';
        return kExitCouldNotStart;
    }
    if (files.empty()) {
        std::cerr << "Fehler in der Befehlszeile: Es fehlt die Angabe DATEI.\n"
                     "Weitere Informationen mit --help.\n";
        return kExitCouldNotStart;
    }
    // A missing output folder is named once, not as a failure of every archive.
    std::error_code ignored;
    // The error_code overload does not throw, so a check that fails for any reason counts as a
    // missing folder.
    if (!options.OutDir.empty() && !std::filesystem::is_directory(options.OutDir, ignored)) {
        std::cerr << "korvex-cli " << command << ": Der Ausgabeordner \"" << options.OutDir
                  << "\" existiert nicht.\n";
        return kExitCouldNotStart;
    }
    // Without an output folder the PDF files go next to the first archive, for every file.
    if (options.OutDir.empty() && deviceName == "PDF") {
        // options is taken by reference and is the same object the job closure shares, so this
        // folder reaches every file. For example, a/x.raf and b/y.raf both write into "a". A bare
        // file name gives an empty folder, which becomes ".".
        options.OutDir = ExtractFileDir(files.front());
        if (options.OutDir.empty())
            options.OutDir = ".";
    }
    return RunBatchFiles(files, options.Batch, job);
}

} // namespace

std::function<int()> AddPdfCommand(CLI::App& app) {
    auto options = std::make_shared<TRunOptions>();
    auto pdfOptions = std::make_shared<TPdfOutputOptions>();
    CLI::App* command =
        app.add_subcommand("pdf", "Jedes Archiv als PDF-Datei ausgeben (PDF-Ausgabe)");
    AddCommonOptions(command, *options);
    command
        ->add_option("--out-dir", options->OutDir,
                     "Ausgabeverzeichnis (Vorgabe: das Verzeichnis der ersten Datei)")
        ->option_text("VERZEICHNIS");
    command
        ->add_option("--threads", options->Threads,
                     "So viele Threads je PDF-Datei nutzen (Vorgabe: alle verfügbaren Kerne; "
                     "mit -j über 1: 1). Die PDF-Datei ist bei jeder Anzahl dieselbe")
        ->option_text("N")
        ->check(CLI::Range(1, 256));
    // The security options live in a second shared object bound to the same subcommand, and the
    // job closure below captures both objects.
    AddPdfOutputOptions(*command, *pdfOptions);
    return [options, pdfOptions, command]() -> int {
        if (!command->parsed())
            return -1;
        try {
            // A password file that cannot be read stops the run before the first file.
            TppPDFSettings probe;
            // The probe settings are discarded. Applying the options once here only brings out an
            // unreadable password file as a single error instead of one per archive.
            ApplyPdfOutputOptions(*pdfOptions, probe);
        } catch (const EKorvexError& e) {
            std::cerr << "korvex-cli pdf: " << e.what() << '\n';
            return kExitCouldNotStart;
        }
        return RunBatch("pdf", *options, "PDF",
                        [options, pdfOptions](const std::string& file, TBatchEvents& events,
                                              const std::function<bool()>&) {
                            std::string written;
                            TBatchFileResult result = RunOneFile(
                                file, events,
                                [&](TKorvexRuns& runs) {
                                    // Worker processes already share the cores.
                                    runs.Threads = options->Threads > 0      ? options->Threads
                                                   : options->Batch.Jobs > 1 ? 1
                                                                             : 0;
                                    runs.SetOutputDir(options->OutDir);
                                    runs.PdfOutput();
                                    written = runs.OutputDir() +
                                              ExtractFileName(ChangeFileExt(file, ".pdf"));
                                },
                                [&](TppArchiveReader& reader) {
                                    // Applied to each reader's own settings, on top of what that
                                    // archive stored, so every archive keeps the stored settings
                                    // the options leave alone.
                                    ApplyPdfOutputOptions(*pdfOptions, reader.PDFSettings());
                                });
                            // The output path is reported only for a completed file, so a
                            // cancelled or empty archive names no PDF.
                            if (result.Status == TBatchFileStatus::bsDone)
                                result.Output = written;
                            return result;
                        });
    };
}

std::function<int()> AddPrintCommand(CLI::App& app) {
    auto options = std::make_shared<TRunOptions>();
    CLI::App* command = app.add_subcommand(
        "print", "Jedes Archiv direkt auf dem Drucker ausgeben (Direkt zum Drucker)");
    AddCommonOptions(command, *options);
    command
        ->add_option("--printer", options->Printer, "Name des Druckers (Vorgabe: Standarddrucker)")
        ->option_text("NAME");
    return [options, command]() -> int {
        if (!command->parsed())
            return -1;
#if KORVEX_HAVE_PRINTER
        // A mistyped name must not print on the default printer instead.
        if (!options->Printer.empty() &&
            !TppPrinterList::Instance().FindPrinterInfo(options->Printer)) {
            std::cerr << "korvex-cli print: Den Drucker \"" << options->Printer
                      << "\" gibt es nicht (korvex-cli printers zeigt die Drucker).\n";
            return kExitCouldNotStart;
        }
#endif
        return RunBatch(
            "print", *options, "Printer",
            [options](const std::string& file, TBatchEvents& events, const std::function<bool()>&) {
                std::string printer;
                TBatchFileResult result = RunOneFile(
                    file, events, [](TKorvexRuns& runs) { runs.PrintDirect(); },
                    [&](TppArchiveReader& reader) {
                        // After the archive's page setup became the job's, the chosen printer
                        // replaces its printer; pages then take it over with the job settings.
                        reader.OnInitializePrinterSetup = [&](TppArchiveReader& r) {
                            if (!options->Printer.empty())
                                r.PrinterSetup().FPrinterName = options->Printer;
                            // The name is recorded whether or not --printer was given, so the
                            // result names the printer the job's setup actually held.
                            printer = r.PrinterSetup().FPrinterName;
                        };
                    });
                if (result.Status == TBatchFileStatus::bsDone)
                    result.Output = printer;
                return result;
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
        if (!command->parsed())
            return -1;
        // The merge utility is reached through a reader, so owner exists only to provide it, and
        // merge is valid only while owner lives.
        TppArchiveReader owner;
        TppRAFMerge& merge = owner.MergeUtility();
        merge.SourceFiles = options->Files;
        merge.DestinationFile = options->Out;
        merge.DeleteSourceFiles = options->DeleteSources;
        try {
            // Any exception from the merge is reported with status 1. On success the destination
            // path is printed on stdout as one line.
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
