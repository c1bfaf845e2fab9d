/*
 * Generates preview pages on a worker thread and stores them on the user-interface thread.
 * TppThreadedPageCache builds a request, counts it as open and passes it to TppPageRequestThread,
 * which runs the producer against its own device. Each page that device receives is handed over
 * through UiDispatcher, and the worker waits until StorePage has put it into the file cache. The
 * start and end of each run are handed over the same way, and GenerationEnded closes the open
 * request and fires the complete, cancel or error callbacks. A shared token and the cache's alive
 * flag let tasks still queued on the dispatcher notice that their owner is gone.
 */
#include "preview/threaded_page_cache.h"

#include "model/page.h"
#include "output/producer.h"
#include "output/publisher.h"

namespace korvex {

// ---- TppPageRequestThread ---------------------------------------------------------------

TppPageRequestThread::TWorkerDevice::TWorkerDevice(TppPageRequestThread& thread) : FThread(thread) {
    // Pages that are not final are kept too, and the request asks for pages in increments.
    SetFinalPagesOnly(false);
    PageRequest().FPageSetting = TppPageSettingType::psIncremental;
    PageRequest().FPreviewPageCount = 10;
}

void TppPageRequestThread::TWorkerDevice::ReceivePage(TppPage& page) {
    TppDevice::ReceivePage(page);
    // Calculation pages reach the cache only when they are the page asked for.
    if (page.FCalculation && !IsRequestedPage())
        return;
    // Once the thread is cancelled or terminated, the page is dropped and the producer is told to
    // stop.
    if (FThread.FTerminated || FThread.FCancelled) {
        if (FThread.FReport)
            FThread.FReport->Cancel();
        return;
    }
    // HandOver waits until the store has run, so the producer goes on only after the page is in
    // the cache.
    FThread.HandOver([&] { FThread.FCache.StorePage(page); });
}

TppPageRequestThread::TppPageRequestThread(TppThreadedPageCache& cache, UiDispatcher& dispatcher)
    : FCache(cache), FDispatcher(dispatcher), FDevice(*this) {}

TppPageRequestThread::~TppPageRequestThread() {
    // Cancelling first wakes the thread's waits, so the join does not block on an idle thread.
    CancelAndTerminate();
    if (FThread.joinable())
        FThread.join();
    {
        // Alive turns false only after the join, when no hand-over is waiting any more; tasks
        // still queued see this under the lock and return without running.
        std::lock_guard lock(FToken->Lock);
        FToken->Alive = false;
    }
    FDevice.SetPublisher(nullptr);
}

void TppPageRequestThread::CancelAndTerminate() {
    FCancelled = true;
    FTerminated = true;
    {
        // Notifying under each wait's own mutex means a waiter that has just checked its condition
        // is already waiting, so the wake-up is not lost.
        std::lock_guard lock(FRequestLock);
        FRequestEvent.notify_all();
    }
    std::lock_guard lock(FToken->Lock);
    FToken->Changed.notify_all();
}

bool TppPageRequestThread::GeneratePages(TppProducer* report, const TppPageRequest& request) {
    if (!report)
        return false;
    // A producer that is printing while no request of this thread runs is cancelled first.
    if (report->Printing() && !FRequestRunning)
        report->Cancel();
    FReport = report;
    {
        std::lock_guard lock(FRequestLock);
        // The request is copied under the lock because RunRequest reads it on the worker thread.
        FNextRequest.Assign(request);
    }
    if (!UseBackgroundThread) {
        // The run happens here and now; HandOver then runs its tasks directly when the caller is
        // the user-interface thread.
        RunRequest();
        return true;
    }
    bool newRun = false;
    {
        std::lock_guard lock(FRequestLock);
        // When a request was still pending, this one replaces it and reports false, because it
        // gets no run of its own.
        newRun = !FPendingRequest;
        FPendingRequest = true;
        FRequestEvent.notify_all();
    }
    if (!FThread.joinable())
        FThread = std::thread([this] { Execute(); });
    return newRun;
}

void TppPageRequestThread::Execute() {
    while (!FTerminated) {
        {
            std::unique_lock lock(FRequestLock);
            // The flag is cleared before the run, so a request arriving during the run causes one
            // more pass.
            FRequestEvent.wait(lock, [&] { return FPendingRequest || FTerminated; });
            if (FTerminated)
                break;
            FPendingRequest = false;
        }
        RunRequest();
    }
}

bool TppPageRequestThread::HandOver(const std::function<void()>& task) {
    // On the user-interface thread the task runs directly, because posting it and waiting would
    // mean waiting for itself.
    if (FDispatcher.IsUiThread()) {
        task();
        return true;
    }
    struct TCall {
        bool Done = false;
        std::exception_ptr Failure;
    };
    // The call state and the token are shared with the posted task, so they outlive whichever side
    // finishes first. The task itself is captured by reference and is used only while this method
    // waits.
    auto call = std::make_shared<TCall>();
    std::shared_ptr<TToken> token = FToken;
    FDispatcher.Post([token, call, &task] {
        {
            std::lock_guard lock(token->Lock);
            if (!token->Alive || call->Done)
                return;
        }
        // Alive only turns false on this thread, so the thread object is still there.
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(token->Lock);
        call->Failure = failure;
        call->Done = true;
        token->Changed.notify_all();
    });
    std::unique_lock lock(token->Lock);
    // The wait ends when the task has run or the thread is terminated.
    token->Changed.wait(lock, [&] { return call->Done || FTerminated; });
    if (!call->Done) {
        call->Done = true; // the task will not run any more
        return false;
    }
    // A failure of the task is raised again on this thread.
    if (call->Failure)
        std::rethrow_exception(call->Failure);
    return true;
}

void TppPageRequestThread::RunRequest() {
    {
        std::lock_guard lock(FRequestLock);
        // The device takes the request pending at this moment; a later one waits for the next
        // pass.
        FDevice.SetPageRequest(FNextRequest);
    }
    // A cancel aimed at an earlier run does not carry over into this one.
    FCancelled = false;
    FRequestRunning = true;
    HandOver([this] { FCache.GenerationStarted(); });
    std::exception_ptr failure;
    TppProducer& report = *FReport;
    const bool messageProcessing = report.MessageProcessing;
    // The producer's message processing is off during the run, and its earlier value is restored
    // afterwards, also after a failure.
    report.MessageProcessing = false;
    try {
        FDevice.SetPublisher(&report.Publisher());
        FDevice.MakePageRequest();
    } catch (...) {
        // The failure is caught so that the publisher is detached and the flags are restored
        // before it is passed on to GenerationEnded.
        failure = std::current_exception();
    }
    FDevice.SetPublisher(nullptr);
    report.MessageProcessing = messageProcessing;
    FRequestRunning = false;
    HandOver([this, failure] { FCache.GenerationEnded(failure); });
}

// ---- TppThreadedPageCache ---------------------------------------------------------------

TppThreadedPageCache::TppThreadedPageCache(UiDispatcher& dispatcher, std::string directory)
    : FDispatcher(dispatcher), FPageCache(std::move(directory)) {
    FPageCache.SetFinalPagesOnly(false);
}

TppThreadedPageCache::~TppThreadedPageCache() {
    *FAlive = false;
    // Destroying the request thread waits for it, so the file cache is cleared only once nothing
    // stores pages any more.
    FPageRequestThread.reset();
    std::lock_guard lock(FLock);
    FPageCache.Clear();
}

void TppThreadedPageCache::GeneratePages(TppProducer& producer) {
    TppPageRequest request;
    request.FPageSetting = TppPageSettingType::psAll;
    // -1 with psAll asks for all remaining pages.
    request.FPageIncrement = -1;
    Generate(producer, request);
}

void TppThreadedPageCache::GeneratePages(TppProducer& producer, int32_t pageIncrement) {
    GeneratePages(producer, pageIncrement, {}, -1);
}

void TppThreadedPageCache::GeneratePages(TppProducer& producer, int32_t pageIncrement,
                                         const std::string& expansionKey, int32_t clickIndex) {
    if (pageIncrement <= 0) {
        GeneratePages(producer);
        return;
    }
    TppPageRequest request;
    request.FPageSetting = TppPageSettingType::psIncremental;
    request.FPageIncrement = pageIncrement;
    request.FExpansionKey = expansionKey;
    request.FDrawCommandClickIndex = clickIndex;
    Generate(producer, request);
}

void TppThreadedPageCache::Generate(TppProducer& producer, const TppPageRequest& request) {
    // Once the last page has arrived, nothing more is generated until Clear or ClearFromPageNo
    // resets the flag.
    if (FLastPageReceived)
        return;
    if (!FPageRequestThread)
        FPageRequestThread = std::make_unique<TppPageRequestThread>(*this, FDispatcher);
    // A run in progress is cancelled, and the new request follows it.
    FPageRequestThread->Cancel();
    FPageRequestThread->UseBackgroundThread = UseBackgroundThread;
    FLastRequest.Assign(request);
    // The request starts after the cached pages: with 12 pages cached it asks for page 13.
    FLastRequest.FPageRequested = PageCount() + 1;
    FBusy = true;
    ++FOpenRequests;
    ++FRequestCount;
    // A request that only replaced a pending one gets no GenerationEnded, so its count is taken
    // back. For example, run A is open (1) and B is waiting (2); C replaces B and the count stays
    // 2. A's end leaves 1 and the cache busy, and the run of C brings it to 0 and completes.
    if (!FPageRequestThread->GeneratePages(&producer, FLastRequest) && FOpenRequests > 0)
        --FOpenRequests;
}

void TppThreadedPageCache::Cancel() {
    if (FPageRequestThread)
        FPageRequestThread->Cancel();
}

void TppThreadedPageCache::Clear() {
    std::lock_guard lock(FLock);
    FPageCache.Clear();
    // Clearing the flag lets Generate ask for pages again.
    FLastPageReceived = false;
}

void TppThreadedPageCache::ClearFromPageNo(int32_t pageNo) {
    std::lock_guard lock(FLock);
    FPageCache.ClearFromPageNo(pageNo);
    FLastPageReceived = false;
}

std::unique_ptr<TppPage> TppThreadedPageCache::GetPage(int32_t pageNo) {
    std::lock_guard lock(FLock);
    return FPageCache.GetPageForPageNo(pageNo);
}

int32_t TppThreadedPageCache::PageCount() {
    std::lock_guard lock(FLock);
    return FPageCache.Count();
}

void TppThreadedPageCache::StorePage(TppPage& page) {
    // With final pages only, unfinished pages are not stored.
    if (FPageCache.FinalPagesOnly() && !page.FFinal)
        return;
    {
        std::lock_guard lock(FLock);
        FPageCache.AddPage(page);
        FLastPageReceived = page.FLastPage;
    }
    // The handler is called after the lock is released, so it can call GetPage or PageCount
    // without blocking on the same mutex.
    if (OnPageReceive)
        OnPageReceive(page);
}

void TppThreadedPageCache::GenerationStarted() {
    if (OnGenerateStart)
        OnGenerateStart();
}

void TppThreadedPageCache::GenerationEnded(std::exception_ptr failure) {
    // A request that replaced a cancelled one keeps the cache busy.
    if (FOpenRequests > 0)
        --FOpenRequests;
    // Busy stays set while any counted request has not ended.
    FBusy = FOpenRequests > 0;
    if (failure) {
        if (OnGenerateCancel)
            OnGenerateCancel();
        // Raised outside this handler, as a task of its own.
        FDispatcher.Post([this, failure, alive = FAlive] {
            if (*alive && OnGenerateError)
                OnGenerateError(failure);
        });
        return;
    }
    // Completion fires only when the last open request has ended.
    if (!FBusy && OnGenerateComplete)
        OnGenerateComplete();
}

} // namespace korvex
