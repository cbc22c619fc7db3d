#include "identity/signin/AutoRetry.h"

#include "identity/signin/SignInLog.h"

namespace k7 {

void AutoRetry::arm(Milliseconds wait) {
    {
        const auto pending = pending_.lock();
        // An interruption that came too late for the last wait must not end this one.
        *pending = {.wait = wait, .arming = pending->arming + 1};
    }
    if (isStarted_.exchange(true)) {
        SetEvnt(armed_);
        SetEvnt(interrupted_);
    } else {
        isStarted_ = thread_.startThread([this] { beginAutoRetry(); });
    }
}

void AutoRetry::interrupt() {
    if (const auto pending = pending_.lock(); pending->wait != 0ms) {
        signInLog.info(L"Interrupting m_EventInterruptAutoRetry in auto retry thread.....");
        pending->isInterrupted = true;
        SetEvnt(interrupted_);
        return;
    }
    signInLog.info(L"Interrupting m_EventAutoRetry in auto retry thread.....");
    arm(1ms);
}

void AutoRetry::beginAutoRetry() {
    signInLog.info(L"beginAutoRetry thread started.....");
    while (!isStopping()) {
        if (awaitPendingRetry()) retry_();
        if (WaitforEvent(armed_) != WaitResult::Signalled) break;
        signInLog.trace(L"m_EventAutoRetry: Event signalled.....");
    }
    signInLog.info(L"beginAutoRetry thread terminated.....");
}

bool AutoRetry::awaitPendingRetry() {
    for (;;) {
        const Pending awaited = pending_.copy();
        if (awaited.wait == 0ms) return false;
        const WaitResult woke = WaitforEvent(interrupted_, awaited.wait);
        if (woke == WaitResult::TimedOut) {
            signInLog.trace(L"m_EventInterruptAutoRetry: Retry with timeout=%ul timedout.....",
                            static_cast<uint32_t>(awaited.wait.count()));
        }

        const auto pending = pending_.lock();
        // Armed again meanwhile, or woken for that: the new wait counts from then.
        const bool waitsAnew = !pending->isInterrupted &&
                               (pending->arming != awaited.arming || woke == WaitResult::Signalled);
        if (waitsAnew && !isStopping()) continue;
        pending->wait = 0ms;
        return !isStopping();
    }
}

}  // namespace k7
