// Waits that a stop can end. A thread is stopping when its owner has asked it to
// (ThreadUtils::requestStop) or while the library shuts down (Shutdown), so blocking code needs no
// token passed down to it.
#pragma once

#include "utils/Handle.h"
#include "utils/threads/Clock.h"

namespace k7 {

enum class WaitResult { Signalled = 0, TimedOut = 1, Failed = 2, Stopped = 3 };

// A signalled handle wins over a stop.
WaitResult waitForHandle(HANDLE handle, Milliseconds timeout = kNoTimeLimit);
// The same for any one of several handles. `index` tells which was signalled.
WaitResult waitForAny(std::span<const HANDLE> handles, Milliseconds timeout, size_t& index);
// False when a stop ended the sleep.
bool sleepFor(Milliseconds duration);
bool isStopping();

// A request to stop, raised by one thread and seen by others.
class StopSignal {
public:
    StopSignal();

    void raise();
    void clear();
    bool isRaised() const { return raised_; }
    HANDLE event() const { return event_.get(); }

    // Makes this the signal that ends the calling thread's waits, for the rest of its life.
    void bindToThisThread();

private:
    Handle event_;
    std::atomic<bool> raised_ = false;
};

// While one exists, every thread inside the library is stopping, the host's included.
class Shutdown {
public:
    Shutdown();
    Shutdown(const Shutdown&) = delete;
    Shutdown& operator=(const Shutdown&) = delete;
    ~Shutdown();

    static bool isUnderWay();
};

}  // namespace k7
