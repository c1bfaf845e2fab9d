#pragma once

#include <functional>

namespace korvex {

// How the preview's worker thread reaches the user-interface thread. The preview core never
// calls a toolkit: the desktop program implements this with the toolkit's queued calls, tests
// with a plain queue that they drain themselves.
class UiDispatcher {
public:
    virtual ~UiDispatcher() = default;
    // Queues the task to run on the user-interface thread and returns at once. Tasks run in the
    // order they were posted.
    virtual void Post(std::function<void()> task) = 0;
    // Whether the calling thread is the user-interface thread.
    virtual bool IsUiThread() const = 0;
    // Runs the task on the user-interface thread and returns when it has run (directly when
    // called there). Exceptions of the task are raised again in the caller.
    void RunSync(const std::function<void()>& task);
};

} // namespace korvex
