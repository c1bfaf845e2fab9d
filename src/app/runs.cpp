/*
 * Batch runs over the picked archives with one shared archive reader, plus the text of a run's
 * progress line. ForEachFile is the common loop: it checks for a stop, reports the file, passes
 * the run-file numbers to the reader and then runs the body. The failure mode decides whether an
 * exception ends the run or is counted and skipped. Each run sets the reader's device type and
 * file names and calls Print once per file. PrintDirect and PdfOutput clear the log first and add
 * one line per file.
 */
#include "app/runs.h"

#include "output/file_path_variables.h"
#include "resources/messages.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace korvex {

namespace {

// "12,5": one decimal with a German decimal comma.
std::string GermanDecimal(double value) {
    char text[32];
    // One decimal, then the point is swapped: 12.46 becomes "12.5", then "12,5".
    std::snprintf(text, sizeof text, "%.1f", value);
    for (char* c = text; *c; ++c)
        if (*c == '.')
            *c = ',';
    return text;
}

// "m:ss", from an hour on "h:mm:ss".
std::string Duration(double seconds) {
    // Rounded to whole seconds: 75.4 gives "1:15", and 3725 gives "1:02:05".
    const long total = long(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

} // namespace

std::string TRunProgress::Text() const {
    std::string line;
    if (FileCount > 0)
        line = "Datei " + std::to_string(File) + " von " + std::to_string(FileCount);
    if (PageCount > 0)
        line += std::string(line.empty() ? "" : ", ") + "Seite " + std::to_string(Page) + " von " +
                std::to_string(PageCount);
    // Both conditions keep the rate away from a division by zero and from a jumpy first figure.
    if (Seconds > 0.5 && PagesDone > 0) {
        const double rate = double(PagesDone) / Seconds;
        line += std::string(line.empty() ? "" : ", ") + GermanDecimal(rate) + " Seiten/s";
        if (PagesLeft >= 0)
            line += ", noch " + Duration(PagesLeft / rate);
    }
    return line;
}

int32_t TKorvexRuns::AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the CPUs in this process's affinity mask. If that fails it falls back to
    // hardware_concurrency, which may report 0, hence the floor of 1.
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int32_t(std::max(1u, std::thread::hardware_concurrency()));
}

void TKorvexRuns::SetPickedFiles(std::vector<std::string> files) {
    FPickedFiles = std::move(files);
    FCanPrint = !FPickedFiles.empty();
}

void TKorvexRuns::SetOutputDir(const std::string& folder) {
    FOutputDir = folder;
    if (!FOutputDir.empty() && FOutputDir.back() != '/')
        FOutputDir += '/';
}

void TKorvexRuns::ClearLog() {
    FLog.clear();
    if (OnLogCleared)
        OnLogCleared();
}

void TKorvexRuns::AddLog(const std::string& line) {
    FLog.push_back(line);
    if (OnLog)
        OnLog(line);
}

void TKorvexRuns::ForEachFile(const std::function<void(const std::string& file)>& body) {
    // Reset on every run, so FailedFiles speaks only of the last one.
    FFailedFiles = 0;
    for (size_t i = 0; i < FPickedFiles.size(); ++i) {
        // Checked only between files: a file already started always finishes.
        if (StopRequested && StopRequested())
            break;
        const std::string& file = FPickedFiles[i];
        if (OnFileStart)
            OnFileStart(i + 1, FPickedFiles.size(), file);
        FReader.SetRunFile(i + 1, FPickedFiles.size());
        // With rfStop an exception from the body leaves ForEachFile, ending the run at this file
        // with FFailedFiles still 0.
        if (FailureMode == TRunFailureMode::rfStop) {
            body(file);
            continue;
        }
        try {
            body(file);
        } catch (const std::exception& e) {
            ++FFailedFiles;
            if (OnFileFailed)
                OnFileFailed(file, e.what());
        }
    }
}

void TKorvexRuns::Preview() {
    if (!FCanPrint)
        return;
    ForEachFile([&](const std::string& file) {
        FReader.SetArchiveFileName(file);
        // The screen device is set inside the loop, per file, after the file name.
        FReader.SetDeviceType("Screen");
        FReader.Print();
    });
}

void TKorvexRuns::PrintDirect() {
    if (!FCanPrint)
        return;
    ClearLog();
    // Device and dialog setting are made once, before the loop, and hold for every file.
    FReader.SetDeviceType("Printer");
    FReader.ShowPrintDialog = false;
    ForEachFile([&](const std::string& file) {
        FReader.SetArchiveFileName(file);
        FReader.Print();
        if (FReader.LastJobCancelled())
            AddLog(ppFormatMessage(kMsgRunPrintCancelled, {ExtractFileName(file)}));
        else if (FReader.ArchivePageCount() == 0)
            AddLog(ppFormatMessage(kMsgRunNoPages, {ExtractFileName(file)}));
        else
            AddLog(ExtractFileName(file) + " ..Ok");
    });
}

void TKorvexRuns::PdfOutput() {
    if (!FCanPrint)
        return;
    if (FOutputDir.empty())
        SetOutputDir(ExtractFileDir(FPickedFiles.front()));
    if (FOutputDir == "/" && ExtractFileDir(FPickedFiles.front()).empty())
        FOutputDir.clear();
    ClearLog();
    FReader.ShowPrintDialog = false;
    FReader.SetDeviceType("PDF");
    // A Threads value of 0 or less takes every core this process may run on.
    FReader.SetFileDeviceThreads(Threads > 0 ? Threads : AvailableCores());
    ForEachFile([&](const std::string& file) {
        FReader.SetArchiveFileName(file);
        // The output name keeps the archive's base name in the output folder: "/in/x.raf" with
        // FOutputDir "/out/" gives "/out/x.pdf".
        FReader.SetTextFileName(FOutputDir + ExtractFileName(ChangeFileExt(file, ".pdf")));
        FReader.Print();
        // Only a file that was really written is logged as written. A cancelled job leaves an
        // older file of the same name alone; an archive without pages leaves no file, so an
        // older one must not pass for its output.
        if (FReader.LastJobCancelled()) {
            AddLog(ppFormatMessage(kMsgRunCancelled, {ExtractFileName(file)}));
        } else if (FReader.ArchivePageCount() == 0) {
            // The stored name may hold path variables, so it is resolved before the disk is
            // checked.
            const std::string target = TppFilePathVariables::Resolve(FReader.TextFileName());
            if (FileExists(target))
                DeleteFile(target);
            AddLog(ppFormatMessage(kMsgRunNoPages, {ExtractFileName(file)}));
        } else {
            AddLog(ExtractFileName(file) + " -> " + ExtractFileName(FReader.TextFileName()));
        }
    });
}

} // namespace korvex
