// A lock and a condition that hold no handle, however many threads contend for them. The
// compiler's std::mutex creates an event the first time two threads meet in it and keeps it while
// it lives, so a transcript that many threads log to would show up in the handle counts of the
// very tests that look for the library's leaks.
#pragma once

#include <windows.h>

#include <chrono>
#include <mutex>

namespace k7::testbed {

// Not recursive. Works with std::lock_guard and std::unique_lock.
class SlimLock {
public:
    SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;

    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }

private:
    friend class SlimCondition;

    SRWLOCK lock_ = SRWLOCK_INIT;
};

class SlimCondition {
public:
    SlimCondition() = default;
    SlimCondition(const SlimCondition&) = delete;
    SlimCondition& operator=(const SlimCondition&) = delete;

    void notify_all() { WakeAllConditionVariable(&condition_); }

    // False when the time ran out before the predicate held.
    template <typename Predicate>
    bool wait_for(std::unique_lock<SlimLock>& lock, std::chrono::milliseconds patience,
                  Predicate predicate) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!predicate()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= std::chrono::milliseconds::zero()) return false;
            SleepConditionVariableSRW(&condition_, &lock.mutex()->lock_,
                                      static_cast<DWORD>(left.count()), 0);
        }
        return true;
    }

private:
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

}  // namespace k7::testbed
