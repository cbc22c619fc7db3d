#pragma once

#include <atomic>
#include <functional>

#include "utils/threads/Event.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {

// Runs a retry after a wait, on a thread that the first `arm` starts. Callable from any thread.
class AutoRetry {
public:
    explicit AutoRetry(std::function<void()> retry) : retry_{std::move(retry)} {}

    void arm(Milliseconds wait);
    // Runs the pending retry now, or else one more.
    void interrupt();
    void stop() { thread_.stop(); }

private:
    void beginAutoRetry();
    bool awaitPendingRetry();

    const std::function<void()> retry_;
    std::atomic<Milliseconds> pendingWait_{};  // Zero when no retry is pending.
    std::atomic<bool> isStarted_ = false;
    const Event armed_ = CreateEvnt();
    const Event interrupted_ = CreateEvnt();
    ThreadUtils thread_;
};

}  // namespace k7
