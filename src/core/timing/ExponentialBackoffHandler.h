#pragma once

#include <cstdint>

namespace k7 {

// Spaces out one caller's requests: each allowed attempt doubles the lock-out, and a quiet day
// resets it. Its owner guards it.
class ExponentialBackoffHandler {
public:
    // Counts as the first attempt.
    explicit ExponentialBackoffHandler(int32_t maximumLockoutSeconds);

    // Whether a request may go ahead now. If so, it counts as an attempt.
    bool tryAttempt();

private:
    static constexpr int32_t kInitialLockout = 1;

    bool isLockoutElapsed();
    void increaseLockout();

    int64_t lastAttempt_;  // Seconds since the machine started.
    int32_t maximumLockout_;
    int32_t currentLockout_ = kInitialLockout;
};

}  // namespace k7
