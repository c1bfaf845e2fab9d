#pragma once

#include "archive/archive_reader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvex {

// The figures of a run in progress, as the command line's progress line and the desktop
// program's progress dialog show them.
struct TRunProgress {
    size_t File = 0; // the file shown, from 1; no file figures while FileCount is 0
    size_t FileCount = 0;
    int32_t Page = 0; // its page and page count; no page figures while PageCount is 0
    int32_t PageCount = 0;
    double Seconds = 0;    // since the run started
    int64_t PagesDone = 0; // in the whole run
    double PagesLeft = -1; // in the whole run; negative while not known

    // "Datei 2 von 5, Seite 10 von 500, 31,5 Seiten/s, noch 0:16": the rate once half a second
    // has passed and a page is done, the time left when the pages left are known as well.
    std::string Text() const;
};

// What happens when a file of a run raises: the desktop program stops the run at that file
// (its error box shows the message); the command line goes on with the next file by default.
enum class TRunFailureMode { rfStop, rfContinue };

// The three batch runs of the main window, without a window: preview each picked archive,
// print each one directly, or write each one as a PDF file. One archive reader does the work;
// the runs only set its file names and device type and call Print once per file.
class TKorvexRuns {
public:
    explicit TKorvexRuns(TppArchiveReader& reader) : FReader(reader) {}

    // The file picker's result: the runs are enabled only after at least one file was picked.
    void SetPickedFiles(std::vector<std::string> files);
    const std::vector<std::string>& PickedFiles() const { return FPickedFiles; }
    bool CanPrint() const { return FCanPrint; }

    // The output folder of PDF runs, kept with a trailing "/"; empty at start.
    const std::string& OutputDir() const { return FOutputDir; }
    void SetOutputDir(const std::string& folder);

    // The run log: one line per file for the printing and PDF runs.
    const std::vector<std::string>& Log() const { return FLog; }
    std::function<void(const std::string& line)> OnLog;
    std::function<void()> OnLogCleared;
    // With rfContinue: told about each file that failed; the run goes on.
    std::function<void(const std::string& file, const std::string& message)> OnFileFailed;
    // Before each file: its number (from 1), the count and the name.
    std::function<void(size_t number, size_t count, const std::string& file)> OnFileStart;
    TRunFailureMode FailureMode = TRunFailureMode::rfStop;
    // Asked before each file; true ends the run there (the command line's Ctrl-C).
    std::function<bool()> StopRequested;
    // Threads each PDF file may use; 0 takes the cores this process may run on.
    int32_t Threads = 0;
    // The cores this process may run on (its CPU affinity), at least 1.
    static int32_t AvailableCores();

    // "Erst Vorschau": each file in the preview window, one after the other. Logs nothing.
    void Preview();
    // "Direkt zum Drucker": "x.raf ..Ok" per printed file; a cancelled job or an archive
    // without pages is logged as such.
    void PrintDirect();
    // "PDF-Ausgabe": "x.raf -> x.pdf" per written file; without an output folder the first
    // file's folder is taken and kept. A cancelled job or an archive without pages is logged
    // as such, never as a written file.
    void PdfOutput();

    // Files that failed in the last run (rfContinue only).
    size_t FailedFiles() const { return FFailedFiles; }

private:
    void ClearLog();
    void AddLog(const std::string& line);
    // Runs body for each picked file, applying the failure mode.
    void ForEachFile(const std::function<void(const std::string& file)>& body);

    TppArchiveReader& FReader;
    std::vector<std::string> FPickedFiles;
    bool FCanPrint = false;
    std::string FOutputDir;
    std::vector<std::string> FLog;
    size_t FFailedFiles = 0;
};

} // namespace korvex
