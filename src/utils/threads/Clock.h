#pragma once

#include <windows.h>

#include <span>

#include "utils/Seam.h"
#include "utils/Types.h"

namespace k7 {

constexpr Milliseconds kNoTimeLimit{-1};

// The time, and every wait that takes time. Reached through Seam<Clock>, from any thread.
class Clock {
public:
    virtual ~Clock() = default;

    virtual Milliseconds sinceEpoch();
    // Never goes back.
    virtual Milliseconds sinceBoot();
    // WaitForMultipleObjects, for any one of the handles.
    virtual DWORD wait(std::span<const HANDLE> handles, Milliseconds timeout);
};

inline Milliseconds millisecondsSinceEpoch() {
    return Seam<Clock>::get().sinceEpoch();
}

inline int64_t secondsSinceEpoch() {
    return millisecondsSinceEpoch() / 1s;
}

inline Milliseconds millisecondsSinceBoot() {
    return Seam<Clock>::get().sinceBoot();
}

}  // namespace k7
