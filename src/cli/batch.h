#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvex {

// The outcome of one file of a batch.
enum class TBatchFileStatus { bsDone, bsEmpty, bsCancelled, bsFailed };

struct TBatchFileResult {
    TBatchFileStatus Status = TBatchFileStatus::bsDone;
    int32_t Pages = 0;   // pages handed to the device
    std::string Output;  // what was written: the PDF file, the PNG folder, the printer
    std::string Message; // why a file failed
};

// What the job of one file tells while it runs. The batch puts these in file order, whether
// the file ran in this process or in a worker.
class TBatchEvents {
public:
    virtual ~TBatchEvents() = default;
    // Page `page` of `pageCount` has been read and goes to the device.
    virtual void Progress(int32_t page, int32_t pageCount) = 0;
    // The device's own progress text for a page ("Drucke Seite ...").
    virtual void PageText(const std::string& text) = 0;
    // A line of the run log (stdout).
    virtual void Log(const std::string& line) = 0;
    // A message for stderr: a failure or a warning.
    virtual void Error(const std::string& text) = 0;
};

// The work on one file. `stopRequested` turns true when the batch was interrupted (Ctrl-C);
// the job then cancels after its current page. Exceptions count as a failed file.
using TBatchJob = std::function<TBatchFileResult(const std::string& file, TBatchEvents& events,
                                                 const std::function<bool()>& stopRequested)>;

enum class TSummaryFormat { sfNone, sfJson };

// The options that every file run of the command line shares (pdf, print, render).
struct TBatchOptions {
    std::vector<std::string> Files;
    std::string FilesFrom; // "-" = stdin
    unsigned Jobs = 1;
    bool Quiet = false;
    bool Verbose = false;
    bool StopOnError = false;
    TSummaryFormat Summary = TSummaryFormat::sfNone;
};

// Exit statuses of the file runs.
inline constexpr int kExitAllDone = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitCouldNotStart = 2;
inline constexpr int kExitInterrupted = 130;

// Adds -j, --files-from, --summary, --quiet, --verbose, --stop-on-error and the file
// arguments to a subcommand.
void AddBatchOptions(CLI::App* command, TBatchOptions& options);

// The files named on the command line followed by those of --files-from (NUL-separated when
// the list holds a NUL byte, else one per line; empty entries are skipped). Raises
// EKorvexError when the list cannot be read.
std::vector<std::string> CollectBatchFiles(const TBatchOptions& options);

// Runs `job` over the files, up to options.Jobs at a time (each further file in a worker
// process of its own, so that no file's state or failure reaches another). The run log goes to
// stdout and messages to stderr in file order, whatever order the files finish in; progress is
// one updating line when stderr is a terminal and one line per file otherwise. A failed file
// does not stop the others unless StopOnError is set (then no further file starts). Ctrl-C
// cancels every running file after its current page and starts no new one.
// Returns kExitAllDone, kExitSomeFailed or kExitInterrupted.
int RunBatchFiles(const std::vector<std::string>& files, const TBatchOptions& options,
                  const TBatchJob& job);

} // namespace korvex
