#include "app/runs.h"

#include "output/file_path_variables.h"
#include "resources/messages.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace korvex {

int32_t TKorvexRuns::AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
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
    FFailedFiles = 0;
    for (size_t i = 0; i < FPickedFiles.size(); ++i) {
        if (StopRequested && StopRequested())
            break;
        const std::string& file = FPickedFiles[i];
        if (OnFileStart)
            OnFileStart(i + 1, FPickedFiles.size(), file);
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
        FReader.SetDeviceType("Screen");
        FReader.Print();
    });
}

void TKorvexRuns::PrintDirect() {
    if (!FCanPrint)
        return;
    ClearLog();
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
    FReader.SetFileDeviceThreads(Threads > 0 ? Threads : AvailableCores());
    ForEachFile([&](const std::string& file) {
        FReader.SetArchiveFileName(file);
        FReader.SetTextFileName(FOutputDir + ExtractFileName(ChangeFileExt(file, ".pdf")));
        FReader.Print();
        // Only a file that was really written is logged as written. A cancelled job leaves an
        // older file of the same name alone; an archive without pages leaves no file, so an
        // older one must not pass for its output.
        if (FReader.LastJobCancelled()) {
            AddLog(ppFormatMessage(kMsgRunCancelled, {ExtractFileName(file)}));
        } else if (FReader.ArchivePageCount() == 0) {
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
