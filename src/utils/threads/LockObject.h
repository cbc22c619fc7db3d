#pragma once

#include <windows.h>

#include <string_view>
#include <utility>

namespace k7 {

// A lock that its holder may enter again. The id, a literal, only labels it for a debugger.
class LockObject {
public:
    explicit LockObject(std::wstring_view id = {}) : id_{id} {
        InitializeCriticalSection(&section_);
    }
    LockObject(const LockObject&) = delete;
    LockObject& operator=(const LockObject&) = delete;
    ~LockObject() { DeleteCriticalSection(&section_); }

private:
    friend class ScopedLock;

    std::wstring_view id_;
    CRITICAL_SECTION section_;
};

// Holds a LockObject until it is released or destroyed.
class [[nodiscard]] ScopedLock {
public:
    explicit ScopedLock(LockObject& lock) : lock_{&lock} { EnterCriticalSection(&lock.section_); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    ~ScopedLock() { release(); }

    void release() {
        if (lock_) LeaveCriticalSection(&std::exchange(lock_, nullptr)->section_);
    }

private:
    LockObject* lock_;
};

}  // namespace k7
