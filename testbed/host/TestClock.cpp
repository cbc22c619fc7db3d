/*
 * Adds an offset to the real clock, and wakes the waits under way when it grows. A wait with a
 * positive time-out lists a Waiter with its deadline and also waits on that waiter's event, which
 * advance signals. awaitWait and skipWait look a wait up in the same list by its time-out.
 */
#include "testbed/host/TestClock.h"

#include <algorithm>
#include <stdexcept>

#include "testbed/host/Transcript.h"

namespace k7::testbed {

void TestClock::advance(Milliseconds amount) {
    const std::lock_guard lock{mutex_};
    // A negative amount counts as zero, as when the deadline passes before skipWait gets here.
    offset_ = offset_.load() + std::max(amount, 0ms);
    for (const Waiter& waiter : waiters_) SetEvent(waiter.moved.get());
}

void TestClock::awaitWait(Milliseconds timeout) {
    deadlineOfWait(timeout);
}

void TestClock::skipWait(Milliseconds timeout) {
    const Milliseconds deadline = deadlineOfWait(timeout);
    advance(deadline - sinceBoot());
}

Milliseconds TestClock::sinceEpoch() {
    return Clock::sinceEpoch() + offset_.load();
}

Milliseconds TestClock::sinceBoot() {
    return Clock::sinceBoot() + offset_.load();
}

DWORD TestClock::wait(std::span<const HANDLE> handles, Milliseconds timeout) {
    if (timeout <= 0ms) return Clock::wait(handles, timeout);

    std::unique_lock lock{mutex_};
    const auto waiter = waiters_.insert(
        waiters_.end(),
        {timeout, sinceBoot() + timeout, Handle{CreateEventW(nullptr, FALSE, FALSE, nullptr)}});
    changed_.notify_all();
    lock.unlock();

    std::vector<HANDLE> all{handles.begin(), handles.end()};
    all.push_back(waiter->moved.get());
    DWORD result;
    // Index handles.size() is the appended event: the time has moved, so the rest is worked out
    // anew. After an advance of 45000 ms, a wait of 60000 ms has at most 15000 ms left.
    do {
        result = Clock::wait(all, std::max(waiter->deadline - sinceBoot(), 0ms));
    } while (result == handles.size());

    lock.lock();
    waiters_.erase(waiter);
    return result;
}

Milliseconds TestClock::deadlineOfWait(Milliseconds timeout) {
    std::unique_lock lock{mutex_};
    auto found = waiters_.end();
    const bool came = changed_.wait_for(lock, kPatience, [&] {
        found = std::ranges::find_if(waiters_, [&](const Waiter& waiter) {
            // A wait that is over stays listed until its thread erases it, and must not match
            // again.
            return waiter.timeout == timeout && waiter.deadline > sinceBoot();
        });
        return found != waiters_.end();
    });
    if (!came)
        throw std::runtime_error{"nothing waits for " + std::to_string(timeout.count()) + " ms"};
    return found->deadline;
}

}  // namespace k7::testbed
