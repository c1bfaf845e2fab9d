#pragma once

#include "preview/ui_dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korvex {

// The user-interface thread of a test: tasks posted from any thread wait in a queue until the
// test's own thread runs them.
class TQueueDispatcher final : public UiDispatcher {
public:
    void Post(std::function<void()> task) override {
        std::lock_guard lock(FLock);
        FTasks.push_back(std::move(task));
        FChanged.notify_all();
    }
    bool IsUiThread() const override { return std::this_thread::get_id() == FUiThread; }

    // Runs queued tasks until done() holds; false when the time ran out first.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(FLock);
                if (!FChanged.wait_until(lock, end, [&] { return !FTasks.empty(); }))
                    return done();
                task = std::move(FTasks.front());
                FTasks.pop_front();
            }
            task();
        }
        return true;
    }
    // Runs what is queued now and what those tasks queue, until the queue stays empty for a
    // short while.
    void RunPending(std::chrono::milliseconds quiet = std::chrono::milliseconds(200)) {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(FLock);
                if (!FChanged.wait_for(lock, quiet, [&] { return !FTasks.empty(); }))
                    return;
                task = std::move(FTasks.front());
                FTasks.pop_front();
            }
            task();
        }
    }

private:
    std::thread::id FUiThread = std::this_thread::get_id();
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::function<void()>> FTasks;
};

} // namespace korvex
