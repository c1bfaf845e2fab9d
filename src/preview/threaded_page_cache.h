#pragma once

#include "preview/page_cache_file.h"
#include "preview/ui_dispatcher.h"

#include "output/device.h"
#include "output/page_request.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace korvex {

class TppProducer;
class TppThreadedPageCache;

// The background thread that runs a producer's page generation for the preview. It is started
// by the first request and then waits for the next one. Every page the producer publishes to
// the thread's own device is handed to the user-interface thread synchronously: the thread
// waits until the page is stored, or until it is terminated.
class TppPageRequestThread {
public:
    TppPageRequestThread(TppThreadedPageCache& cache, UiDispatcher& dispatcher);
    // Cancels, terminates and waits for the thread.
    ~TppPageRequestThread();
    TppPageRequestThread(const TppPageRequestThread&) = delete;
    TppPageRequestThread& operator=(const TppPageRequestThread&) = delete;

    bool UseBackgroundThread = true;
    // Runs the current request for the producer: on the thread, or at once on the caller's
    // thread without the background thread. Nothing without a producer. False when the request
    // only replaced one that was still waiting for the thread (no run of its own).
    bool GeneratePages(TppProducer* report, const TppPageRequest& request);
    void Cancel() { FCancelled = true; }
    void CancelAndTerminate();
    bool Started() const { return FThread.joinable(); }
    // A request is under way; job events that reach other devices of the producer's publisher
    // meanwhile belong to it.
    bool RequestRunning() const { return FRequestRunning; }

private:
    class TWorkerDevice final : public TppDevice {
    public:
        explicit TWorkerDevice(TppPageRequestThread& thread);
        std::string DeviceName() const override { return "PageRequest"; }
        void ReceivePage(TppPage& page) override;

    private:
        TppPageRequestThread& FThread;
    };
    // What the user-interface thread runs for one hand-over; Alive turns false when the
    // thread object is destroyed, so that tasks still queued then do nothing.
    struct TToken {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Alive = true;
    };

    void Execute();
    void RunRequest();
    // Runs the task on the user-interface thread and waits for it; false when the thread was
    // terminated before it ran. Exceptions of the task are raised again here.
    bool HandOver(const std::function<void()>& task);

    TppThreadedPageCache& FCache;
    UiDispatcher& FDispatcher;
    TWorkerDevice FDevice;
    TppProducer* FReport = nullptr;
    std::shared_ptr<TToken> FToken = std::make_shared<TToken>();
    std::thread FThread;
    std::mutex FRequestLock;
    std::condition_variable FRequestEvent;
    bool FPendingRequest = false;
    TppPageRequest FNextRequest; // guarded by FRequestLock
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FRequestRunning{false};
};

// The preview's page cache: pages generated on the request thread are stored in a
// TppPageCacheFile on the user-interface thread and read back from there. All calls are made
// on the user-interface thread; the lock guards the file cache against readers elsewhere.
//
// A failure of the producer ends that generation: OnGenerateCancel fires, and the exception
// is handed to OnGenerateError from a task posted afterwards, outside any handler.
class TppThreadedPageCache {
public:
    explicit TppThreadedPageCache(UiDispatcher& dispatcher, std::string directory = {});
    // Terminates the request thread (waiting for it) and deletes the cache files.
    ~TppThreadedPageCache();
    TppThreadedPageCache(const TppThreadedPageCache&) = delete;
    TppThreadedPageCache& operator=(const TppThreadedPageCache&) = delete;

    // All remaining pages.
    void GeneratePages(TppProducer& producer);
    // The next increment pages (all remaining for 0).
    void GeneratePages(TppProducer& producer, int32_t pageIncrement);
    // Drill-down: the next pages with the expansion key and click index of the clicked command.
    void GeneratePages(TppProducer& producer, int32_t pageIncrement,
                       const std::string& expansionKey, int32_t clickIndex);
    void Cancel();
    // Ends the request thread and waits for it. The thread may hold the producer's publisher
    // while it hands a page over, so this comes before anything else touches the publisher.
    void Terminate() { FPageRequestThread.reset(); }
    void Clear();
    void ClearFromPageNo(int32_t pageNo);
    // A page read from the cache files (owned by the caller), or null.
    std::unique_ptr<TppPage> GetPage(int32_t pageNo);
    int32_t PageCount();

    bool Busy() const { return FBusy; }
    bool LastPageReceived() const { return FLastPageReceived; }
    bool RequestRunning() const {
        return FPageRequestThread && FPageRequestThread->RequestRunning();
    }
    bool UseBackgroundThread = true;
    bool FinalPagesOnly() const { return FPageCache.FinalPagesOnly(); }
    void SetFinalPagesOnly(bool value) { FPageCache.SetFinalPagesOnly(value); }
    TppPageCacheFile& PageCacheFile() { return FPageCache; }
    // How many requests the cache has started (tests and the status line use it).
    int32_t RequestCount() const { return FRequestCount; }
    const TppPageRequest& LastRequest() const { return FLastRequest; }

    std::function<void()> OnGenerateStart;
    std::function<void()> OnGenerateComplete;
    std::function<void()> OnGenerateCancel;
    std::function<void(TppPage&)> OnPageReceive;
    std::function<void(std::exception_ptr)> OnGenerateError;

private:
    friend class TppPageRequestThread;
    void Generate(TppProducer& producer, const TppPageRequest& request);
    // User-interface thread side of the request thread.
    void StorePage(TppPage& page);
    void GenerationStarted();
    void GenerationEnded(std::exception_ptr failure);

    UiDispatcher& FDispatcher;
    std::mutex FLock;
    TppPageCacheFile FPageCache;
    std::unique_ptr<TppPageRequestThread> FPageRequestThread;
    bool FBusy = false;
    bool FLastPageReceived = false;
    int32_t FOpenRequests = 0;
    int32_t FRequestCount = 0;
    TppPageRequest FLastRequest;
    // Tasks posted for later check it: false once the cache is destroyed.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

} // namespace korvex
