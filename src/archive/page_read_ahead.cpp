/*
 * Runs a thread that decodes archive pages ahead of the caller. Request appends pages to a queue
 * under FLock, Run decodes them in order through its own positioned view of the file, and Take
 * hands back the front page, waiting on FReady while it is not done. A Take for any other page or
 * position drops the whole queue. Pages passed to Recycle, and pages dropped mid-decode, are freed
 * on the thread with the lock let go. Once every queued page is decoded, the thread runs lent
 * spare work before it waits on FWork.
 */
#include "archive/page_read_ahead.h"

#include "model/page.h"
#include "model/page_storage.h"
#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "stream/object_reader.h"

#include <algorithm>
#include <utility>

namespace korvex {

namespace {
// A file read at a position of its own, through the file's positional reads.
class TFileAtPosition final : public TStream {
public:
    // The size is taken once, when this stream is made.
    explicit TFileAtPosition(const TFileStream& file) : FFile(file), FSize(file.Size()) {}
    size_t Read(void* buffer, size_t count) override {
        const size_t done = FFile.ReadAt(FPosition, buffer, count);
        FPosition += int64_t(done);
        return done;
    }
    void Write(const void*, size_t) override { throw EWriteError("Stream-Schreibfehler"); }
    int64_t Size() const override { return FSize; }
    int64_t Position() const override { return FPosition; }
    // Negative positions clamp to 0; positions past the end are kept and left to ReadAt.
    void SetPosition(int64_t position) override { FPosition = std::max<int64_t>(0, position); }

private:
    const TFileStream& FFile;
    int64_t FSize;
    int64_t FPosition = 0;
};
} // namespace

TPageReadAhead::TPageReadAhead(const TFileStream& file) {
    FFile = std::make_unique<TFileAtPosition>(file);
    FWindow = std::make_unique<TReadWindowStream>(*FFile);
    // The thread starts last, so FFile and FWindow exist before Run can touch them.
    FThread = std::thread([this] { Run(); });
}

TPageReadAhead::~TPageReadAhead() {
    // The wake callback is cleared first, so the lent work is not left holding a callback into an
    // object being destroyed.
    if (FSpareWork)
        FSpareWork->SetWake(nullptr);
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStopping = true;
    }
    FWork.notify_all();
    // Run frees recycled pages before it checks FStopping, so FRecycled is emptied before the join
    // returns.
    FThread.join();
}

void TPageReadAhead::Request(int32_t pageNo, int64_t position) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(FLock);
        TItem item;
        // The serial lets Run find its item again after letting go of the lock, since Take may pop
        // or drop items meanwhile.
        item.Serial = FNextSerial++;
        item.PageNo = pageNo;
        item.Position = position;
        FItems.push_back(std::move(item));
        FLastRequested = pageNo;
        // One wake-up for a run of requests: the flag is cleared by whoever wakes the thread.
        wake = std::exchange(FReaderWaiting, false);
    }
    if (wake)
        FWork.notify_one();
}

size_t TPageReadAhead::Outstanding() {
    std::lock_guard<std::mutex> lock(FLock);
    return FItems.size();
}

int32_t TPageReadAhead::LastRequested() {
    std::lock_guard<std::mutex> lock(FLock);
    return FLastRequested;
}

std::unique_ptr<TppPage> TPageReadAhead::Take(int32_t pageNo, int64_t position) {
    std::unique_lock<std::mutex> lock(FLock);
    if (FItems.empty() || FItems.front().PageNo != pageNo || FItems.front().Position != position) {
        // Not the order asked for: everything ahead is dropped. A page being decoded is
        // dropped by the thread when it is done.
        for (TItem& item : FItems)
            if (item.Page)
                FRecycled.push_back(std::move(item.Page));
        FItems.clear();
        // With FDecoded back at 0, the next Request is decoded from scratch. A page that Run is
        // decoding is no longer found by its serial and is freed.
        FDecoded = 0;
        FLastRequested = 0;
        return nullptr;
    }
    // The loop re-checks Done after every wake-up. For example, page 5 is at the front but still
    // being decoded: the caller waits until Run marks it Done and notifies.
    while (!FItems.front().Done) {
        FCallerWaiting = true;
        FReady.wait(lock);
        FCallerWaiting = false;
    }
    TItem item = std::move(FItems.front());
    FItems.pop_front();
    // FDecoded counts items from the front, so popping the front item lowers it by one; after a
    // drop it is already 0.
    if (FDecoded > 0)
        --FDecoded;
    lock.unlock();
    // The error is rethrown after the lock is released, so the caller's handler never runs holding
    // FLock.
    if (item.Error)
        std::rethrow_exception(item.Error);
    return std::move(item.Page);
}

void TPageReadAhead::Recycle(std::unique_ptr<TppPage> page) {
    if (!page)
        return;
    std::lock_guard<std::mutex> lock(FLock);
    FRecycled.push_back(std::move(page));
}

void TPageReadAhead::Lend(std::shared_ptr<TSpareWork> work) {
    if (!work)
        return;
    // The spare work calls this when it gets new tasks. FSpareWorkAdded makes Run look again even
    // when it is just about to sleep.
    work->SetWake([this] {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(FLock);
            FSpareWorkAdded = true;
            wake = std::exchange(FReaderWaiting, false);
        }
        if (wake)
            FWork.notify_one();
    });
    std::lock_guard<std::mutex> lock(FLock);
    FSpareWork = std::move(work);
    FSpareWorkAdded = true;
    if (std::exchange(FReaderWaiting, false))
        FWork.notify_one();
}

void TPageReadAhead::Run() {
    std::unique_lock<std::mutex> lock(FLock);
    while (true) {
        if (!FRecycled.empty()) {
            std::vector<std::unique_ptr<TppPage>> recycled = std::move(FRecycled);
            FRecycled.clear();
            lock.unlock();
            // Freeing happens with the lock let go, so Request and Take are not held up while
            // memory is released.
            recycled.clear();
            lock.lock();
            continue;
        }
        if (FStopping)
            return;
        // Equal counts mean every page asked for is decoded or being decoded.
        if (FDecoded >= FItems.size()) {
            // Pages come first; lent work only when none waits to be decoded. Whatever came
            // while the lock was let go for it (pages, lent work, pages to free, the stop) is
            // looked at before the thread sleeps: nobody wakes a thread that is not waiting.
            if (FSpareWork) {
                FSpareWorkAdded = false;
                const std::shared_ptr<TSpareWork> work = FSpareWork;
                lock.unlock();
                const bool ran = work->RunOne();
                lock.lock();
                if (ran || FSpareWorkAdded || FStopping || !FRecycled.empty() ||
                    FDecoded < FItems.size())
                    continue;
            }
            FReaderWaiting = true;
            // Request, Lend and the wake callback notify only when this flag is set, and they
            // clear it, so one notify serves a run of requests.
            FWork.wait(lock);
            FReaderWaiting = false;
            continue;
        }
        // FDecoded is advanced under the lock, marking the item as in progress. The reference is
        // read only before unlocking, because the deque may change afterwards.
        const TItem& next = FItems[FDecoded++];
        const uint64_t serial = next.Serial;
        const int64_t position = next.Position;
        lock.unlock();
        std::unique_ptr<TppPage> page;
        std::exception_ptr error;
        try {
            const TPageStorage::TScope storage;
            page = std::make_unique<TppPage>();
            FWindow->SetPosition(position);
            ReadComponentFromStream(*FWindow, *page);
        } catch (...) {
            page.reset();
            // A failed decode is stored on the item for Take to rethrow, so the thread keeps
            // running.
            error = std::current_exception();
        }
        lock.lock();
        const auto item = std::find_if(FItems.begin(), FItems.end(),
                                       [serial](const TItem& i) { return i.Serial == serial; });
        if (item == FItems.end()) {
            // Dropped while it was being decoded.
            lock.unlock();
            page.reset();
            lock.lock();
            continue;
        }
        item->Page = std::move(page);
        item->Error = error;
        item->Done = true;
        // Only a caller blocked in Take is notified; otherwise Take finds the item Done when it
        // comes.
        if (FCallerWaiting) {
            FCallerWaiting = false;
            FReady.notify_one();
        }
    }
}

} // namespace korvex
