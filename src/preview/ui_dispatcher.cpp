/*
 * Implements the blocking call on top of the two virtual hooks. On the user-interface thread the
 * task runs in place. Elsewhere it is posted, and the caller waits for a flag set under a mutex,
 * then raises again any exception the task threw.
 */
#include "preview/ui_dispatcher.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace korvex {

void UiDispatcher::RunSync(const std::function<void()>& task) {
    if (IsUiThread()) {
        task();
        return;
    }
    struct TState {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        std::exception_ptr Failure;
    };
    auto state = std::make_shared<TState>();
    Post([state, &task] {
        try {
            task();
        } catch (...) {
            state->Failure = std::current_exception();
        }
        std::lock_guard lock(state->Lock);
        state->Finished = true;
        state->Done.notify_all();
    });
    std::unique_lock lock(state->Lock);
    // The predicate covers spurious wakeups and a task that finished before the wait began.
    state->Done.wait(lock, [&] { return state->Finished; });
    if (state->Failure)
        std::rethrow_exception(state->Failure);
}

} // namespace korvex
