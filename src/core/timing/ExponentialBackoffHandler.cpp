#include "core/timing/ExponentialBackoffHandler.h"

#include <algorithm>

#include "utils/log/Log.h"
#include "utils/threads/Clock.h"

namespace k7 {
namespace {

const Log log{L"ExponentialBackoffHandler"};

constexpr int64_t kQuietSeconds = 24h / 1s;

// Not the wall clock, which may be set back and would then shut the caller out for as long.
int64_t secondsNow() {
    return millisecondsSinceBoot() / 1s;
}

}  // namespace

ExponentialBackoffHandler::ExponentialBackoffHandler(int32_t maximumLockoutSeconds)
    : lastAttempt_{secondsNow()}, maximumLockout_{maximumLockoutSeconds} {}

bool ExponentialBackoffHandler::tryAttempt() {
    if (!isLockoutElapsed()) return false;
    lastAttempt_ = secondsNow();
    increaseLockout();
    return true;
}

bool ExponentialBackoffHandler::isLockoutElapsed() {
    const int64_t elapsed = secondsNow() - lastAttempt_;
    if (elapsed <= currentLockout_) return false;
    if (elapsed > kQuietSeconds) currentLockout_ = kInitialLockout;
    return true;
}

void ExponentialBackoffHandler::increaseLockout() {
    const int64_t doubled = int64_t{currentLockout_} * 2;
    currentLockout_ =
        static_cast<int32_t>(std::clamp<int64_t>(doubled, 0, std::max(maximumLockout_, 0)));
    log.trace(L"Current Lockout is %d.", currentLockout_);
}

}  // namespace k7
