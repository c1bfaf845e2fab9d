#pragma once

#include <functional>

namespace korvex {

// Work that a thread with time on its hands may take over: a thread that decodes pages ahead
// of the writer and has caught up runs part of the writing instead of sleeping. The lending
// thread calls RunOne while it has nothing of its own to do, and sleeps otherwise; the wake
// call tells it that new work is waiting.
class TSpareWork {
public:
    virtual ~TSpareWork() = default;
    // Runs the oldest task that no thread has started yet; false when there is none.
    virtual bool RunOne() = 0;
    // Called whenever a task is added (null: nobody). Once SetWake returns, the previous wake
    // is not called again, so its owner may go.
    virtual void SetWake(std::function<void()> wake) = 0;
};

} // namespace korvex
