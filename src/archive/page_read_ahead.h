#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace korvex {

class TppPage;
class TFileStream;
class TStream;

// Decodes the next page of an archive file on a thread of its own while the caller outputs
// the page before it. The thread reads the file at positions of its own, so the caller's
// reads are not disturbed. One page at most is decoded ahead.
class TPageReadAhead {
public:
    // file must outlive this.
    explicit TPageReadAhead(const TFileStream& file);
    ~TPageReadAhead();
    TPageReadAhead(const TPageReadAhead&) = delete;
    TPageReadAhead& operator=(const TPageReadAhead&) = delete;

    // Starts decoding the page stored at position; a page still being decoded is waited for
    // and dropped first.
    void Start(int32_t pageNo, int64_t position);
    // The decoded page when pageNo at position is the one started, after waiting for it;
    // rethrows what decoding raised. nullptr (after dropping any other page) otherwise.
    std::unique_ptr<TppPage> Take(int32_t pageNo, int64_t position);

    // Hands over a page that is done with, to be freed on this object's thread before it
    // decodes the next one: its memory came from there, and freeing it there is cheaper than
    // freeing it across threads.
    void Recycle(std::unique_ptr<TppPage> page);

private:
    void Run();
    // Waits until no page is being decoded; the lock is held.
    void WaitIdle(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<TStream> FFile; // the file at this thread's own position
    std::unique_ptr<TStream> FWindow;
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FStopping = false;
    bool FRequested = false; // a page is asked for or being decoded
    int32_t FPageNo = 0;
    int64_t FPosition = 0;
    std::unique_ptr<TppPage> FPage;
    std::unique_ptr<TppPage> FRecycled;
    std::exception_ptr FError;
    std::thread FThread;
};

} // namespace korvex
