#include "utils/threads/Clock.h"

#include <algorithm>

namespace k7 {

Milliseconds Clock::sinceEpoch() {
    return duration_cast<Milliseconds>(std::chrono::system_clock::now().time_since_epoch());
}

Milliseconds Clock::sinceBoot() {
    // The tick count moves in steps of about 16 ms, too coarse for the download rounds.
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    const auto [seconds, rest] = std::lldiv(count.QuadPart, frequency.QuadPart);
    return Milliseconds{seconds * 1000 + rest * 1000 / frequency.QuadPart};
}

DWORD Clock::wait(std::span<const HANDLE> handles, Milliseconds timeout) {
    const DWORD limit =
        timeout == kNoTimeLimit
            ? INFINITE
            : static_cast<DWORD>(std::clamp<int64_t>(timeout.count(), 0, INFINITE - 1));
    return WaitForMultipleObjects(handles.size(), handles.data(), FALSE, limit);
}

}  // namespace k7
