#pragma once

#include <condition_variable>
#include <list>
#include <mutex>

#include "utils/Handle.h"
#include "utils/threads/Clock.h"

namespace k7::testbed {

// The linked library's clock for as long as this lives. It runs with the real time, so short waits
// end by themselves, and a test moves it forward over the long ones. Callable from any thread.
class TestClock : public Clock {
public:
    // Moves the time on, which ends the waits that are then over.
    void advance(Milliseconds amount);
    // Returns when some thread is in a wait with exactly this time-out; throws if none comes.
    void awaitWait(Milliseconds timeout);
    // Awaits such a wait, and moves the time on to its end.
    void skipWait(Milliseconds timeout);

    Milliseconds sinceEpoch() override;
    Milliseconds sinceBoot() override;
    DWORD wait(std::span<const HANDLE> handles, Milliseconds timeout) override;

private:
    struct Waiter {
        Milliseconds timeout;
        Milliseconds deadline;
        Handle moved;
    };

    Milliseconds deadlineOfWait(Milliseconds timeout);

    std::atomic<Milliseconds> offset_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Waiter> waiters_;
    Seam<Clock>::Override override_{*this};
};

}  // namespace k7::testbed
