#include "utils/threads/Wait.h"

#include <algorithm>
#include <array>

namespace k7 {
namespace {

// A slot of our own, because the compiler's thread_local does not give its slot back on unload.
class ThreadSignalSlot {
public:
    ~ThreadSignalSlot() { TlsFree(index_); }

    void set(StopSignal* signal) const { TlsSetValue(index_, signal); }
    StopSignal* get() const {
        const DWORD error = GetLastError();
        auto* signal = static_cast<StopSignal*>(TlsGetValue(index_));
        SetLastError(error);
        return signal;
    }

private:
    DWORD index_ = TlsAlloc();
};

const ThreadSignalSlot threadSignal;
StopSignal shutdownSignal;

}  // namespace

WaitResult waitForAny(std::span<const HANDLE> handles, Milliseconds timeout, size_t& index) {
    std::array<HANDLE, MAXIMUM_WAIT_OBJECTS> all;
    if (handles.size() + 2 > all.size()) return WaitResult::Failed;
    auto end = std::copy(handles.begin(), handles.end(), all.begin());
    *end++ = shutdownSignal.event();
    if (const StopSignal* own = threadSignal.get()) *end++ = own->event();

    const std::span<const HANDLE> awaited{all.begin(), end};
    const DWORD result = Seam<Clock>::get().wait(awaited, timeout);
    if (result == WAIT_TIMEOUT) return WaitResult::TimedOut;
    if (result >= awaited.size()) return WaitResult::Failed;
    if (result >= handles.size()) return WaitResult::Stopped;
    index = result;
    return WaitResult::Signalled;
}

WaitResult waitForHandle(HANDLE handle, Milliseconds timeout) {
    size_t index = 0;
    return waitForAny({&handle, 1}, timeout, index);
}

bool sleepFor(Milliseconds duration) {
    size_t index = 0;
    return waitForAny({}, std::max(duration, 0ms), index) == WaitResult::TimedOut;
}

bool isStopping() {
    const StopSignal* own = threadSignal.get();
    return shutdownSignal.isRaised() || (own && own->isRaised());
}

StopSignal::StopSignal() : event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)} {}

void StopSignal::raise() {
    raised_ = true;
    SetEvent(event_.get());
}

void StopSignal::clear() {
    ResetEvent(event_.get());
    raised_ = false;
}

void StopSignal::bindToThisThread() {
    threadSignal.set(this);
}

Shutdown::Shutdown() {
    shutdownSignal.raise();
}

Shutdown::~Shutdown() {
    shutdownSignal.clear();
}

bool Shutdown::isUnderWay() {
    return shutdownSignal.isRaised();
}

}  // namespace k7
