#include "archive/page_read_ahead.h"

#include "model/page.h"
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
    explicit TFileAtPosition(const TFileStream& file) : FFile(file), FSize(file.Size()) {}
    size_t Read(void* buffer, size_t count) override {
        const size_t done = FFile.ReadAt(FPosition, buffer, count);
        FPosition += int64_t(done);
        return done;
    }
    void Write(const void*, size_t) override { throw EWriteError("Stream-Schreibfehler"); }
    int64_t Size() const override { return FSize; }
    int64_t Position() const override { return FPosition; }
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
    FThread = std::thread([this] { Run(); });
}

TPageReadAhead::~TPageReadAhead() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TPageReadAhead::WaitIdle(std::unique_lock<std::mutex>& lock) {
    FChanged.wait(lock, [this] { return !FRequested; });
}

void TPageReadAhead::Start(int32_t pageNo, int64_t position) {
    {
        std::unique_lock<std::mutex> lock(FLock);
        WaitIdle(lock);
        FPage.reset();
        FError = nullptr;
        FPageNo = pageNo;
        FPosition = position;
        FRequested = true;
    }
    FChanged.notify_all();
}

std::unique_ptr<TppPage> TPageReadAhead::Take(int32_t pageNo, int64_t position) {
    std::unique_lock<std::mutex> lock(FLock);
    WaitIdle(lock);
    const bool match = FPageNo == pageNo && FPosition == position && (FPage || FError);
    std::unique_ptr<TppPage> page = std::move(FPage);
    std::exception_ptr error = std::exchange(FError, nullptr);
    FPageNo = 0;
    if (!match)
        return nullptr;
    if (error)
        std::rethrow_exception(error);
    return page;
}

void TPageReadAhead::Recycle(std::unique_ptr<TppPage> page) {
    // A page handed over before and not yet freed there is freed here, outside the lock.
    std::unique_ptr<TppPage> older;
    {
        std::lock_guard<std::mutex> lock(FLock);
        older = std::exchange(FRecycled, std::move(page));
    }
}

void TPageReadAhead::Run() {
    std::unique_lock<std::mutex> lock(FLock);
    while (true) {
        FChanged.wait(lock, [this] { return FStopping || FRequested; });
        if (FStopping)
            return;
        const int64_t position = FPosition;
        std::unique_ptr<TppPage> recycled = std::move(FRecycled);
        lock.unlock();
        recycled.reset();
        std::unique_ptr<TppPage> page;
        std::exception_ptr error;
        try {
            page = std::make_unique<TppPage>();
            FWindow->SetPosition(position);
            ReadComponentFromStream(*FWindow, *page);
        } catch (...) {
            page.reset();
            error = std::current_exception();
        }
        lock.lock();
        FPage = std::move(page);
        FError = error;
        FRequested = false;
        FChanged.notify_all();
    }
}

} // namespace korvex
