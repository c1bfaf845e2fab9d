#include "cli/batch.h"

#include "app/runs.h"
#include "cli/large_page_heap.h"

#include "barcode/linear/validation.h"
#include "output/forms.h"
#include "output/notices.h"

#include "platform/core/errors.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>

namespace korvex {

namespace {

using TClock = std::chrono::steady_clock;

std::atomic<bool> gInterrupted{false};
TBatchEvents* gCurrentEvents = nullptr;

void OnInterrupt(int) {
    gInterrupted.store(true);
}

// The command line's progress role: the device's texts go to the running file's events, and
// Ctrl-C cancels the job after the current page (so no partial file is left).
class TBatchProgressDialog final : public TppCustomCancelDialog {
public:
    void ShowModal(const std::function<void()>& shown) override { shown(); }
    void PrintProgress(const std::string& text) override {
        FText = text;
        if (gCurrentEvents)
            gCurrentEvents->PageText(text);
        if (gInterrupted.load() && OnCancel)
            OnCancel();
    }
    std::string ProgressText() const override { return FText; }

private:
    std::string FText;
};

const char* StatusName(TBatchFileStatus status) {
    switch (status) {
    case TBatchFileStatus::bsDone:
        return "done";
    case TBatchFileStatus::bsEmpty:
        return "empty";
    case TBatchFileStatus::bsCancelled:
        return "cancelled";
    case TBatchFileStatus::bsFailed:
        return "failed";
    }
    return "failed";
}

// Puts what the files report into file order on stdout and stderr, keeps the progress line and
// writes the summary. Only the file whose turn it is writes at once; later files are held back
// until every earlier file has finished.
class TBatchReport {
public:
    TBatchReport(const std::vector<std::string>& files, const TBatchOptions& options)
        : FFiles(files), FOptions(options), FStart(TClock::now()),
          FTerminal(!options.Quiet && ::isatty(STDERR_FILENO) == 1) {
        if (FOptions.Summary == TSummaryFormat::sfJson)
            std::cout << "{\"files\": [" << std::flush;
    }

    void FileStarted(size_t index) {
        TSlot& slot = FSlots[index];
        slot.Start = TClock::now();
        slot.Started = true;
        FLastStarted = std::max(FLastStarted, index + 1);
        if (!FOptions.Quiet && !FTerminal)
            Emit(index, kStderr,
                 "Datei " + std::to_string(index + 1) + " von " + std::to_string(FFiles.size()) +
                     ": " + FFiles[index]);
        DrawProgress(true);
    }

    void Progress(size_t index, int32_t page, int32_t pageCount) {
        TSlot& slot = FSlots[index];
        const bool first = slot.Page == 0;
        if (page > slot.Page)
            FPagesDone += page - slot.Page;
        slot.Page = page;
        slot.PageCount = pageCount;
        DrawProgress(first); // the first page at once, then ten times a second
    }

    void PageText(size_t index, const std::string& text) {
        if (FOptions.Verbose && !FOptions.Quiet)
            Emit(index, kStderr, "  " + text);
    }

    void Log(size_t index, const std::string& line) {
        if (FOptions.Summary == TSummaryFormat::sfJson)
            FSlots[index].LogLines.push_back(line);
        else
            Emit(index, kStdout, line);
    }

    void Error(size_t index, const std::string& text) { Emit(index, kStderr, text); }

    // `seconds`: how long the file took, when it ran elsewhere; else since it started.
    void FileFinished(size_t index, TBatchFileResult result, std::optional<double> seconds = {}) {
        TSlot& slot = FSlots[index];
        if (result.Status == TBatchFileStatus::bsFailed)
            Emit(index, kStderr, FFiles[index] + ": " + result.Message);
        slot.Seconds =
            seconds ? *seconds : std::chrono::duration<double>(TClock::now() - slot.Start).count();
        if (result.Pages > slot.Page)
            FPagesDone += result.Pages - slot.Page;
        slot.Result = std::move(result);
        slot.Finished = true;
        ++FFilesFinished;
        FPagesOfFinished += std::max(slot.PageCount, slot.Result.Pages);
        ++FCounts[size_t(slot.Result.Status)];
        if (index == FNext)
            Advance();
        DrawProgress(true);
    }

    void Interrupted() {
        if (!FOptions.Quiet)
            WriteNow(kStderr, "Abbruch angefordert: die laufenden Dateien enden nach ihrer Seite.");
    }

    // Closes the progress line and the summary.
    void Finish() {
        ClearProgress();
        if (FOptions.Summary == TSummaryFormat::sfJson) {
            std::cout << (FEntries > 0 ? "\n" : "") << "], \"done\": " << FCounts[0]
                      << ", \"empty\": " << FCounts[1] << ", \"cancelled\": " << FCounts[2]
                      << ", \"failed\": " << FCounts[3] << "}" << std::endl;
        }
    }

    size_t FailedFiles() const { return FCounts[size_t(TBatchFileStatus::bsFailed)]; }
    // The first file whose output is not all written yet.
    size_t NextToWrite() const { return FNext; }

private:
    enum TChannel { kStdout, kStderr };
    struct TSlot {
        bool Started = false;
        bool Finished = false;
        TClock::time_point Start;
        int32_t Page = 0;
        int32_t PageCount = 0;
        double Seconds = 0;
        TBatchFileResult Result;
        std::vector<std::pair<TChannel, std::string>> Held;
        std::vector<std::string> LogLines;
    };

    void Emit(size_t index, TChannel channel, const std::string& text) {
        if (index == FNext)
            WriteNow(channel, text);
        else
            FSlots[index].Held.emplace_back(channel, text);
    }

    void WriteNow(TChannel channel, const std::string& text) {
        ClearProgress();
        if (channel == kStdout)
            std::cout << text << std::endl;
        else
            std::cerr << text << '\n' << std::flush;
    }

    // The file whose turn it was has finished: its summary entry, then every following file
    // that has finished too, then the held output of the next one still running.
    void Advance() {
        while (true) {
            auto it = FSlots.find(FNext);
            if (it == FSlots.end())
                return;
            TSlot& slot = it->second;
            for (const auto& [channel, text] : slot.Held)
                WriteNow(channel, text);
            slot.Held.clear();
            if (!slot.Finished)
                return;
            WriteSummaryEntry(FNext, slot);
            FSlots.erase(it);
            ++FNext;
        }
    }

    void WriteSummaryEntry(size_t index, const TSlot& slot) {
        if (FOptions.Summary != TSummaryFormat::sfJson)
            return;
        nlohmann::json entry;
        entry["file"] = FFiles[index];
        entry["status"] = StatusName(slot.Result.Status);
        entry["pages"] = slot.Result.Pages;
        entry["seconds"] = std::round(slot.Seconds * 1000.0) / 1000.0;
        if (slot.Result.Output.empty())
            entry["output"] = nullptr;
        else
            entry["output"] = slot.Result.Output;
        if (slot.Result.Status == TBatchFileStatus::bsFailed)
            entry["message"] = slot.Result.Message;
        entry["log"] = slot.LogLines;
        // File names need not be UTF-8; such bytes are replaced rather than ending the run.
        std::cout << (FEntries++ > 0 ? ",\n" : "\n")
                  << entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                  << std::flush;
    }

    void ClearProgress() {
        if (FProgressShown) {
            std::cerr << "\r\033[K" << std::flush;
            FProgressShown = false;
        }
    }

    // One line, rewritten in place: file i of n, page p of N of the oldest running file, the
    // page rate of the whole run and the time left at that rate.
    void DrawProgress(bool force) {
        if (!FTerminal)
            return;
        const TClock::time_point now = TClock::now();
        if (!force && now - FLastDraw < std::chrono::milliseconds(100))
            return;
        FLastDraw = now;
        auto it = FSlots.find(FNext);
        while (it != FSlots.end() && it->second.Finished)
            ++it;
        if (it == FSlots.end())
            return;
        const TSlot& slot = it->second;
        TRunProgress progress;
        progress.File = it->first + 1;
        progress.FileCount = FFiles.size();
        progress.Page = slot.Page;
        progress.PageCount = slot.PageCount;
        progress.Seconds = std::chrono::duration<double>(now - FStart).count();
        progress.PagesDone = FPagesDone;
        // Pages still to come: the rest of the running files and, for the files not yet
        // started, as many as the finished files had on average.
        if (FFilesFinished > 0 || FLastStarted == FFiles.size()) {
            double remaining = 0;
            for (const auto& [index, running] : FSlots)
                if (running.Started && !running.Finished)
                    remaining += std::max(0, running.PageCount - running.Page);
            if (FFilesFinished > 0)
                remaining += double(FFiles.size() - FLastStarted) * double(FPagesOfFinished) /
                             double(FFilesFinished);
            progress.PagesLeft = remaining;
        }
        const std::string line = progress.Text();
        std::cerr << "\r\033[K" << line << std::flush;
        FProgressShown = true;
    }

    const std::vector<std::string>& FFiles;
    const TBatchOptions& FOptions;
    TClock::time_point FStart;
    TClock::time_point FLastDraw;
    bool FTerminal;
    bool FProgressShown = false;
    std::map<size_t, TSlot> FSlots; // files started and not yet written out
    size_t FNext = 0;               // the file whose output goes out now
    size_t FLastStarted = 0;
    size_t FFilesFinished = 0;
    int64_t FPagesDone = 0;
    int64_t FPagesOfFinished = 0;
    size_t FCounts[4] = {0, 0, 0, 0};
    size_t FEntries = 0;
};

// Events of a file that runs in this process.
class TDirectEvents final : public TBatchEvents {
public:
    TDirectEvents(TBatchReport& report, size_t index) : FReport(report), FIndex(index) {}
    void Progress(int32_t page, int32_t pageCount) override {
        FReport.Progress(FIndex, page, pageCount);
    }
    void PageText(const std::string& text) override { FReport.PageText(FIndex, text); }
    void Log(const std::string& line) override { FReport.Log(FIndex, line); }
    void Error(const std::string& text) override { FReport.Error(FIndex, text); }

private:
    TBatchReport& FReport;
    size_t FIndex;
};

// A worker's report travels as records: one kind byte, a 4-byte length, the text.
enum : char {
    kRecordStart = 'S',
    kRecordProgress = 'P',
    kRecordPageText = 'T',
    kRecordLog = 'L',
    kRecordError = 'E',
    kRecordOutput = 'O',
    kRecordMessage = 'M',
    kRecordResult = 'R',
};
constexpr size_t kRecordHeader = 5;
// While one slow file holds up the output, the others run ahead by at most this many files, so
// that what is held back stays small however long the list.
constexpr size_t kMaxFilesHeld = 4096;
// A worker's texts are lines and file names; anything longer is a broken worker.
constexpr uint32_t kMaxRecord = 1u << 24;
// -j takes at most this many workers.
constexpr size_t kMaxJobs = 256;
// While files are still to be taken, the batch reads its workers' reports this often rather
// than on every file: waking it costs a worker its core for a moment each time.
constexpr int kCollectEveryMs = 20;

// The worker's side of the result pipe. A file's records are held back and go out together
// with its result, so that a file of a few pages costs one write instead of one per page; on a
// long file they go out at least ten times a second. Of the progress only the latest counts.
// Page texts travel only when they are shown (--verbose), and then at once, as does an error,
// so that neither is lost or late if the worker ends in the middle of the file.
class TPipeEvents final : public TBatchEvents {
public:
    TPipeEvents(int fd, bool pageTexts) : FFd(fd), FPageTexts(pageTexts) {}
    // The records that follow are of this file.
    void Start(size_t index) { Append(FStart, kRecordStart, std::to_string(index)); }
    void Progress(int32_t page, int32_t pageCount) override {
        FProgress.clear();
        Append(FProgress, kRecordProgress, std::to_string(page) + " " + std::to_string(pageCount));
        SendWhenDue();
    }
    void PageText(const std::string& text) override {
        if (!FPageTexts)
            return;
        Append(FHeld, kRecordPageText, text);
        Send();
    }
    void Log(const std::string& line) override {
        Append(FHeld, kRecordLog, line);
        SendWhenDue();
    }
    void Error(const std::string& text) override {
        Append(FHeld, kRecordError, text);
        Send();
    }
    // The result and how long the file took, in microseconds. The pages it reached are in the
    // result, so no progress goes with it.
    void Result(const TBatchFileResult& result, int64_t micros) {
        FProgress.clear();
        Append(FHeld, kRecordOutput, result.Output);
        Append(FHeld, kRecordMessage, result.Message);
        Append(FHeld, kRecordResult,
               std::to_string(int(result.Status)) + " " + std::to_string(result.Pages) + " " +
                   std::to_string(micros));
        Send();
    }

private:
    static void Append(std::string& out, char kind, const std::string& text) {
        const std::string_view body(text.data(), std::min<size_t>(text.size(), kMaxRecord));
        const uint32_t size = uint32_t(body.size());
        out += kind;
        for (int shift = 0; shift < 32; shift += 8)
            out += char((size >> shift) & 0xFF);
        out += body;
    }
    void SendWhenDue() {
        if (std::chrono::steady_clock::now() - FLastSent >= std::chrono::milliseconds(100))
            Send();
    }
    // Writes the file's start (once), the latest progress, then the held records.
    void Send() {
        std::string all = std::move(FStart);
        all += FProgress;
        all += FHeld;
        FStart.clear();
        FProgress.clear();
        FHeld.clear();
        FLastSent = std::chrono::steady_clock::now();
        size_t written = 0;
        while (written < all.size()) {
            const ssize_t n = ::write(FFd, all.data() + written, all.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ::_exit(3); // the batch has gone; nothing left to tell
            written += size_t(n);
        }
    }
    int FFd;
    bool FPageTexts;
    std::string FStart;
    std::string FProgress;
    std::string FHeld;
    std::chrono::steady_clock::time_point FLastSent{};
};

TBatchFileResult RunJob(const TBatchJob& job, const std::string& file, TBatchEvents& events) {
    gCurrentEvents = &events;
    TBatchFileResult result;
    try {
        result = job(file, events, [] { return gInterrupted.load(); });
    } catch (const std::exception& e) {
        result = TBatchFileResult{};
        result.Status = TBatchFileStatus::bsFailed;
        result.Message = e.what();
    }
    gCurrentEvents = nullptr;
    return result;
}

// What the batch and its workers share, in memory mapped into all of them: the workers take
// the next file themselves, so that none waits for the batch to hand one over and the batch
// need not wake for each file.
struct TShared {
    std::atomic<uint64_t> Next{0};  // the next file to be taken
    std::atomic<uint64_t> Limit{0}; // files from here on wait until the output has caught up
    std::atomic<bool> Stop{false};  // no further file begins (Ctrl-C, --stop-on-error)
    // The file each worker holds, by its slot; -1: none. A worker that ends without its
    // result leaves here which file failed with it.
    std::atomic<int64_t> Current[kMaxJobs];
};
static_assert(std::atomic<uint64_t>::is_always_lock_free &&
                  std::atomic<int64_t>::is_always_lock_free,
              "shared between processes");

// The shared block, mapped before the workers are made and unmapped after the batch.
class TSharedMapping {
public:
    TSharedMapping() {
        void* memory = ::mmap(nullptr, sizeof(TShared), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw EKorvexError("Kein gemeinsamer Speicher für die Arbeitsprozesse: " +
                               std::string(std::strerror(errno)));
        FShared = new (memory) TShared;
        for (auto& current : FShared->Current)
            current.store(-1);
    }
    ~TSharedMapping() {
        FShared->~TShared();
        ::munmap(FShared, sizeof(TShared));
    }
    TSharedMapping(const TSharedMapping&) = delete;
    TSharedMapping& operator=(const TSharedMapping&) = delete;
    TShared& operator*() const { return *FShared; }

private:
    TShared* FShared;
};

// A worker process: it takes file after file from the shared counter and answers with the
// records of each on its result pipe. It starts once per slot, so the program's one-time set-up
// (fonts, registries) is paid once per worker rather than once per file.
struct TWorker {
    pid_t Pid = -1;
    size_t Slot = 0;
    int CommandFd = -1; // closed: the batch takes no further file; the worker ends
    int ResultFd = -1;  // closed once the worker has ended
    // The file whose records come now, from its start record; -1 between files.
    int64_t Index = -1;
    int64_t LastFinished = -1;
    std::string Buffer;
    TBatchFileResult Result;
};

// Hands the complete records in the worker's buffer to the report.
void DispatchRecords(TWorker& worker, size_t fileCount, TBatchReport& report) {
    size_t at = 0;
    while (worker.Buffer.size() - at >= kRecordHeader) {
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= uint32_t(uint8_t(worker.Buffer[at + 1 + i])) << (8 * i);
        const char kind = worker.Buffer[at];
        if (size > kMaxRecord || (kind != kRecordStart && worker.Index < 0)) {
            // A broken worker, or one that speaks of no file.
            worker.Buffer.clear();
            ::kill(worker.Pid, SIGKILL);
            return;
        }
        if (worker.Buffer.size() - at - kRecordHeader < size)
            break;
        const std::string text = worker.Buffer.substr(at + kRecordHeader, size);
        at += kRecordHeader + size;
        switch (kind) {
        case kRecordStart: {
            char* end = nullptr;
            const unsigned long long index = std::strtoull(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || index >= fileCount || worker.Index >= 0) {
                worker.Buffer.clear();
                ::kill(worker.Pid, SIGKILL);
                return;
            }
            worker.Index = int64_t(index);
            report.FileStarted(size_t(index));
            break;
        }
        case kRecordProgress: {
            int32_t page = 0, count = 0;
            std::istringstream(text) >> page >> count;
            report.Progress(size_t(worker.Index), page, count);
            break;
        }
        case kRecordPageText:
            report.PageText(size_t(worker.Index), text);
            break;
        case kRecordLog:
            report.Log(size_t(worker.Index), text);
            break;
        case kRecordError:
            report.Error(size_t(worker.Index), text);
            break;
        case kRecordOutput:
            worker.Result.Output = text;
            break;
        case kRecordMessage:
            worker.Result.Message = text;
            break;
        case kRecordResult: {
            int status = 0;
            int64_t micros = 0;
            std::istringstream(text) >> status >> worker.Result.Pages >> micros;
            worker.Result.Status = TBatchFileStatus(std::clamp(status, 0, 3));
            TBatchFileResult result = std::move(worker.Result);
            worker.Result = TBatchFileResult{};
            const size_t index = size_t(worker.Index);
            worker.LastFinished = worker.Index;
            worker.Index = -1;
            report.FileFinished(index, std::move(result),
                                double(std::max<int64_t>(micros, 0)) / 1e6);
            break;
        }
        default:
            break;
        }
    }
    worker.Buffer.erase(0, at);
}

// A worker that ended without its result: how it ended, as the file's failure.
std::string WorkerEndMessage(int waitStatus) {
    if (WIFSIGNALED(waitStatus))
        return "Verarbeitung abgebrochen (Signal " + std::to_string(WTERMSIG(waitStatus)) + ")";
    return "Verarbeitung ohne Ergebnis beendet (Status " +
           std::to_string(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1) + ")";
}

// Waits while file `index` is too far ahead of the output. False: the batch is ending.
bool WaitForTurn(const TShared& shared, uint64_t index, int commandFd) {
    while (index >= shared.Limit.load()) {
        if (gInterrupted.load() || shared.Stop.load())
            return false;
        pollfd command{commandFd, POLLIN, 0};
        if (::poll(&command, 1, 50) > 0) {
            char byte;
            if (::read(commandFd, &byte, 1) <= 0)
                return false;
        }
    }
    return true;
}

// The worker's side: file after file until none is left, the batch stops or its command pipe
// closes. The batch has given it its first file, so that every worker begins at once.
[[noreturn]] void WorkerMain(const TBatchJob& job, const std::vector<std::string>& files,
                             const TBatchOptions& options, TShared& shared, size_t slot,
                             uint64_t first, int commandFd, int resultFd) {
    TakeOwnLargePage();
    TPipeEvents events(resultFd, options.Verbose && !options.Quiet);
    std::atomic<int64_t>& current = shared.Current[slot];
    for (uint64_t index = first;;) {
        events.Start(index);
        const TClock::time_point begun = TClock::now();
        const TBatchFileResult result = RunJob(job, files[index], events);
        // Before the result goes out, so that no worker begins a file after the failure.
        if (result.Status == TBatchFileStatus::bsFailed && options.StopOnError)
            shared.Stop.store(true);
        events.Result(
            result,
            std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - begun).count());
        current.store(-1);
        // After Ctrl-C or a failure with --stop-on-error no further file begins; a file taken
        // just as that happened is given up before it begins.
        if (gInterrupted.load() || shared.Stop.load())
            break;
        index = shared.Next.fetch_add(1);
        if (index >= files.size())
            break;
        current.store(int64_t(index));
        if (gInterrupted.load() || shared.Stop.load() || !WaitForTurn(shared, index, commandFd)) {
            current.store(-1);
            break;
        }
    }
    // The batch learns at once that this worker is done; giving back its memory follows.
    ::close(resultFd);
    // No exit handlers: they belong to the batch, which is still running.
    ::_exit(0);
}

bool StartWorker(const TBatchJob& job, const std::vector<std::string>& files,
                 const TBatchOptions& options, TShared& shared, size_t slot, uint64_t first,
                 std::vector<TWorker>& workers) {
    int commands[2], results[2];
    if (::pipe(commands) != 0)
        return false;
    if (::pipe(results) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        return false;
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    shared.Current[slot].store(int64_t(first));
    const pid_t pid = ::fork();
    if (pid < 0) {
        shared.Current[slot].store(-1);
        for (int fd : {commands[0], commands[1], results[0], results[1]})
            ::close(fd);
        return false;
    }
    if (pid == 0) {
        ::close(commands[1]);
        ::close(results[0]);
        for (const TWorker& other : workers) {
            if (other.CommandFd >= 0)
                ::close(other.CommandFd);
            if (other.ResultFd >= 0)
                ::close(other.ResultFd);
        }
        WorkerMain(job, files, options, shared, slot, first, commands[0], results[1]);
    }
    ::close(commands[0]);
    ::close(results[1]);
    TWorker worker;
    worker.Pid = pid;
    worker.Slot = slot;
    worker.CommandFd = commands[1];
    worker.ResultFd = results[0];
    workers.push_back(std::move(worker));
    return true;
}

void Retire(TWorker& worker) {
    if (worker.CommandFd >= 0)
        ::close(worker.CommandFd);
    worker.CommandFd = -1;
}

void RunInProcess(const std::vector<std::string>& files, const TBatchOptions& options,
                  const TBatchJob& job, TBatchReport& report) {
    for (size_t i = 0; i < files.size(); ++i) {
        if (gInterrupted.load())
            break;
        report.FileStarted(i);
        TDirectEvents events(report, i);
        TBatchFileResult result = RunJob(job, files[i], events);
        const bool failed = result.Status == TBatchFileStatus::bsFailed;
        report.FileFinished(i, std::move(result));
        if (failed && options.StopOnError)
            break;
    }
    if (gInterrupted.load())
        report.Interrupted();
}

void RunInWorkers(const std::vector<std::string>& files, const TBatchOptions& options,
                  const TBatchJob& job, TBatchReport& report) {
    // A worker that has gone must not end the batch when its command pipe is closed.
    auto previousPipe = std::signal(SIGPIPE, SIG_IGN);
    const TSharedMapping mapping;
    TShared& shared = *mapping;
    shared.Limit.store(kMaxFilesHeld);
    std::vector<TWorker> workers;
    std::vector<size_t> freeSlots;
    for (size_t slot = std::min<size_t>(options.Jobs, kMaxJobs); slot-- > 0;)
        freeSlots.push_back(slot);
    bool startMore = true; // no further worker after a failed start or one that ended idle
    bool interruptPassedOn = false;
    bool firstRound = true;
    std::vector<pid_t> ending; // workers that had closed their pipes to end
    const auto failFile = [&](size_t index, const std::string& message) {
        TBatchFileResult failed;
        failed.Status = TBatchFileStatus::bsFailed;
        failed.Message = message;
        report.FileFinished(index, std::move(failed));
        if (options.StopOnError)
            shared.Stop.store(true);
    };
    const auto filesLeft = [&] {
        return shared.Next.load() < files.size() && !shared.Stop.load() && !gInterrupted.load();
    };
    while (true) {
        // A worker for each free slot while files are left; each is given its first file. The
        // first workers all start, whatever the first of them has met meanwhile: with -j N the
        // first N files begin together, also with --stop-on-error.
        while (startMore && !freeSlots.empty() &&
               (filesLeft() ||
                (firstRound && shared.Next.load() < files.size() && !gInterrupted.load()))) {
            const uint64_t first = shared.Next.fetch_add(1);
            if (first >= files.size())
                break;
            if (!StartWorker(job, files, options, shared, freeSlots.back(), first, workers)) {
                report.FileStarted(first);
                failFile(first,
                         "Kein weiterer Prozess möglich: " + std::string(std::strerror(errno)));
                startMore = false;
                if (workers.empty())
                    shared.Stop.store(true);
                break;
            }
            freeSlots.pop_back();
        }
        firstRound = false;
        if (workers.empty())
            break;
        if (gInterrupted.load() && !interruptPassedOn) {
            // A Ctrl-C on the terminal reaches the workers by itself; a SIGINT sent to the batch
            // alone is passed on, so that they too end after their current page.
            interruptPassedOn = true;
            shared.Stop.store(true);
            for (TWorker& worker : workers) {
                ::kill(worker.Pid, SIGINT);
                Retire(worker);
            }
            report.Interrupted();
        }
        std::vector<pollfd> polls;
        for (const TWorker& worker : workers)
            polls.push_back(pollfd{worker.ResultFd, POLLIN, 0});
        if (::poll(polls.data(), polls.size(), 250) < 0) {
            if (errno == EINTR)
                continue;
            throw EKorvexError("poll: " + std::string(std::strerror(errno)));
        }
        for (size_t i = 0; i < polls.size(); ++i) {
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            TWorker& worker = workers[i];
            char buffer[65536];
            const ssize_t n = ::read(worker.ResultFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                worker.Buffer.append(buffer, size_t(n));
                DispatchRecords(worker, files.size(), report);
                continue;
            }
            // The worker has ended, in the middle of a file, or it is ending: a worker with
            // nothing left closes its pipe before it gives back its memory.
            ::close(worker.ResultFd);
            worker.ResultFd = -1;
            Retire(worker);
            // The file it held, if its result did not come: from its records, or, if none came
            // yet, from the shared block.
            int64_t held = worker.Index;
            if (held < 0) {
                held = shared.Current[worker.Slot].load();
                if (held >= 0 && held != worker.LastFinished)
                    report.FileStarted(size_t(held));
                else
                    held = -1;
            }
            shared.Current[worker.Slot].store(-1);
            freeSlots.push_back(worker.Slot);
            // How it ended matters only for a file it held. A worker that is still giving back
            // its memory is reaped after the batch, so that the others' reports go on meanwhile.
            int waitStatus = 0;
            pid_t reaped;
            while ((reaped = ::waitpid(worker.Pid, &waitStatus, held >= 0 ? 0 : WNOHANG)) < 0 &&
                   errno == EINTR) {
            }
            if (reaped == 0)
                ending.push_back(worker.Pid);
            if (held >= 0)
                failFile(size_t(held), WorkerEndMessage(waitStatus));
            else if (filesLeft())
                startMore = false; // ended idle while files were left: not for want of work
        }
        std::erase_if(workers, [](const TWorker& worker) { return worker.ResultFd < 0; });
        shared.Limit.store(report.NextToWrite() + kMaxFilesHeld);
        // While files are still to be taken, the workers need nothing from the batch: their
        // reports wait in the pipes and are read together a moment later. A worker that ends
        // (a pipe closed: reported whatever was asked) cuts the wait short.
        if (filesLeft()) {
            std::vector<pollfd> ends;
            for (const TWorker& worker : workers)
                ends.push_back(pollfd{worker.ResultFd, 0, 0});
            ::poll(ends.data(), ends.size(), kCollectEveryMs);
        }
    }
    for (const pid_t pid : ending)
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    std::signal(SIGPIPE, previousPipe);
}

std::vector<std::string> SplitList(const std::string& text) {
    const char separator = text.find('\0') != std::string::npos ? '\0' : '\n';
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        std::string name = text.substr(start, end - start);
        if (separator == '\n' && !name.empty() && name.back() == '\r')
            name.pop_back();
        if (!name.empty())
            names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

} // namespace

void AddBatchOptions(CLI::App* command, TBatchOptions& options) {
    command
        ->add_option("-j,--jobs", options.Jobs,
                     "So viele Dateien gleichzeitig bearbeiten (Vorgabe: 1)")
        ->option_text("N")
        ->check(CLI::Range(1u, 256u));
    command
        ->add_option("--files-from", options.FilesFrom,
                     "Weitere Archivdateien aus dieser Liste lesen, eine je Zeile oder durch "
                     "NUL getrennt; - liest von der Standardeingabe")
        ->option_text("LISTE");
    command
        ->add_option("--summary", options.Summary,
                     "Am Ende eine Zusammenfassung ausgeben: json (je Datei Status, Seiten, "
                     "Sekunden, Ausgabe) statt der Zeilen je Datei auf stdout")
        ->option_text("FORMAT")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, TSummaryFormat>{{"json", TSummaryFormat::sfJson}}));
    command->add_flag("--quiet", options.Quiet, "Keinen Fortschritt auf stderr ausgeben");
    command->add_flag("--verbose", options.Verbose,
                      "Den Fortschritt jeder Seite als eigene Zeile auf stderr ausgeben");
    command->add_flag("--stop-on-error", options.StopOnError,
                      "Beim ersten Fehler keine weitere Datei beginnen (wie das Desktop-Programm)");
    command->add_option("DATEI", options.Files, "Archivdateien (.raf)")->option_text("...");
}

std::vector<std::string> CollectBatchFiles(const TBatchOptions& options) {
    std::vector<std::string> files = options.Files;
    if (options.FilesFrom.empty())
        return files;
    std::string text;
    if (options.FilesFrom == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(options.FilesFrom, std::ios::binary);
        if (!in)
            throw EKorvexError("Die Dateiliste " + options.FilesFrom + " ist nicht zu öffnen.");
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (std::string& name : SplitList(text))
        files.push_back(std::move(name));
    return files;
}

int RunBatchFiles(const std::vector<std::string>& files, const TBatchOptions& options,
                  const TBatchJob& job) {
    gInterrupted.store(false);
    auto previousInterrupt = std::signal(SIGINT, OnInterrupt);
    TppFormRegistry::Instance().RegisterCancelDialog(
        [] { return std::make_unique<TBatchProgressDialog>(); });
    // Warnings belong to the file they arose in, so they keep its place in the output.
    auto warn = [](const std::string& message) {
        if (gCurrentEvents)
            gCurrentEvents->Error("Warnung: " + message);
        else
            std::cerr << "Warnung: " << message << '\n';
    };
    auto previousBarCodeHandler = SetBarCodeMessageHandler(warn);
    auto previousNoticeHandler = SetOutputNoticeHandler(warn);

    TBatchReport report(files, options);
    if (options.Jobs <= 1 || files.size() <= 1)
        RunInProcess(files, options, job, report);
    else
        RunInWorkers(files, options, job, report);
    report.Finish();

    SetOutputNoticeHandler(previousNoticeHandler);
    SetBarCodeMessageHandler(previousBarCodeHandler);
    TppFormRegistry::Instance().RegisterCancelDialog(nullptr);
    std::signal(SIGINT, previousInterrupt);
    if (gInterrupted.load())
        return kExitInterrupted;
    return report.FailedFiles() > 0 ? kExitSomeFailed : kExitAllDone;
}

} // namespace korvex
