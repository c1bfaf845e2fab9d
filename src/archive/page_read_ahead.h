#pragma once

#include "platform/core/spare_work.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvex {

class TppPage;
class TFileStream;
class TStream;

// Decodes the next pages of an archive file on a thread of its own while the caller outputs
// the page before them. The thread reads the file at positions of its own, so the caller's
// reads are not disturbed. Pages are asked for a few at a time and the threads wake each
// other only when one of them has to wait: a hand-over per page costs more than decoding a
// short page on some machines. A thread that has caught up with the pages asked for runs
// work lent to it (Lend) before it sleeps.
class TPageReadAhead {
public:
    // At most this many pages are asked for and not yet taken.
    static constexpr size_t kDepth = 8;

    // file must outlive this.
    explicit TPageReadAhead(const TFileStream& file);
    ~TPageReadAhead();
    TPageReadAhead(const TPageReadAhead&) = delete;
    TPageReadAhead& operator=(const TPageReadAhead&) = delete;

    // Asks for the page stored at position, after those asked for before.
    void Request(int32_t pageNo, int64_t position);
    // Pages asked for and not yet taken, and the number of the last of them (0: none).
    size_t Outstanding();
    int32_t LastRequested();

    // The decoded page when pageNo at position is the first one asked for, after waiting for
    // it; rethrows what decoding it raised. Otherwise every page asked for is dropped and the
    // result is nullptr.
    std::unique_ptr<TppPage> Take(int32_t pageNo, int64_t position);

    // Hands over a page that is done with, to be freed on this object's thread: its memory
    // came from there, and freeing it there is cheaper than freeing it across threads.
    void Recycle(std::unique_ptr<TppPage> page);

    // Work the thread takes on whenever it has no page to decode, until this object goes.
    void Lend(std::shared_ptr<TSpareWork> work);

private:
    struct TItem {
        uint64_t Serial = 0;
        int32_t PageNo = 0;
        int64_t Position = 0;
        bool Done = false;
        std::unique_ptr<TppPage> Page;
        std::exception_ptr Error;
    };

    void Run();

    std::unique_ptr<TStream> FFile; // the file at this thread's own position
    std::unique_ptr<TStream> FWindow;
    std::mutex FLock;
    std::condition_variable FWork;  // the reading thread waits here for pages to decode
    std::condition_variable FReady; // the caller waits here for its page
    bool FStopping = false;
    bool FReaderWaiting = false;
    bool FCallerWaiting = false;
    std::shared_ptr<TSpareWork> FSpareWork;
    bool FSpareWorkAdded = false; // since the thread last looked
    std::deque<TItem> FItems;     // asked for and not yet taken, in order
    size_t FDecoded = 0;          // how many of FItems, from the front, are decoded or being so
    uint64_t FNextSerial = 1;
    int32_t FLastRequested = 0;
    std::vector<std::unique_ptr<TppPage>> FRecycled;
    std::thread FThread;
};

} // namespace korvex
