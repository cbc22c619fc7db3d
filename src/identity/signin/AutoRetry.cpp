#include "identity/signin/AutoRetry.h"

#include "identity/signin/SignInLog.h"

namespace k7 {

void AutoRetry::arm(Milliseconds wait) {
    // An interruption that came too late for the last wait must not end this one.
    ResetEvnt(interrupted_);
    pendingWait_ = wait;
    if (isStarted_.exchange(true)) {
        SetEvnt(armed_);
    } else {
        isStarted_ = thread_.startThread([this] { beginAutoRetry(); });
    }
}

void AutoRetry::interrupt() {
    if (pendingWait_.load() != 0ms) {
        signInLog.info(L"Interrupting m_EventInterruptAutoRetry in auto retry thread.....");
        SetEvnt(interrupted_);
    } else {
        signInLog.info(L"Interrupting m_EventAutoRetry in auto retry thread.....");
        arm(1ms);
    }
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
    const Milliseconds wait = pendingWait_;
    if (wait == 0ms) return false;
    if (WaitforEvent(interrupted_, wait) == WaitResult::TimedOut) {
        signInLog.trace(L"m_EventInterruptAutoRetry: Retry with timeout=%ul timedout.....",
                        static_cast<uint32_t>(wait.count()));
    }
    pendingWait_ = 0ms;
    return !isStopping();
}

}  // namespace k7
