#pragma once

#include <atomic>
#include <functional>

#include "utils/threads/Event.h"
#include "utils/threads/Guarded.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {

// Runs a retry after a wait, on a thread that the first `arm` starts. Callable from any thread.
class AutoRetry {
public:
    explicit AutoRetry(std::function<void()> retry) : retry_{std::move(retry)} {}

    // Replaces a wait under way: the new one counts from now.
    void arm(Milliseconds wait);
    // Runs the pending retry now, or else one more.
    void interrupt();
    void stop() { thread_.stop(); }

private:
    struct Pending {
        Milliseconds wait{};  // Zero when no retry is pending.
        unsigned arming = 0;
        bool isInterrupted = false;
    };

    void beginAutoRetry();
    bool awaitPendingRetry();

    const std::function<void()> retry_;
    Guarded<Pending> pending_;
    std::atomic<bool> isStarted_ = false;
    const Event armed_ = CreateEvnt();
    // Ends the wait for a pending retry, which then runs or, when armed again, waits anew.
    const Event interrupted_ = CreateEvnt();
    ThreadUtils thread_;
};

}  // namespace k7
