/*
 * Sends output notices to one process-wide handler guarded by a mutex; setting swaps a new one in
 * and returns the old.
 */
#include "output/notices.h"

#include "resources/messages.h"

#include <mutex>
#include <utility>

namespace korvex {

namespace {

std::mutex& HandlerLock() {
    static std::mutex lock;
    return lock;
}

TOutputNoticeHandler& Handler() {
    static TOutputNoticeHandler handler;
    return handler;
}

} // namespace

TOutputNoticeHandler SetOutputNoticeHandler(TOutputNoticeHandler handler) {
    std::lock_guard guard(HandlerLock());
    std::swap(Handler(), handler);
    return handler;
}

void NotifyOutputNotice(int32_t page, const std::string& source, const std::string& reason) {
    std::string message;
    // A page of 0 or less drops the page prefix.
    if (page > 0)
        message = ppFormatMessage(kMsgNoticePage, {std::to_string(page)}) + ": ";
    if (!source.empty())
        message += source + ": ";
    message += reason;
    TOutputNoticeHandler handler;
    {
        std::lock_guard guard(HandlerLock());
        // The handler is copied under the lock and called outside it, so it may replace itself
        // without deadlock.
        handler = Handler();
    }
    if (handler)
        handler(message);
}

} // namespace korvex
