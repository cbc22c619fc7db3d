#pragma once

#include <utility>

#include "utils/threads/LockObject.h"

namespace k7 {

// A value that can only be reached with its lock held. Callable from any thread.
template <typename T>
class Guarded {
public:
    // Points at the value and holds the lock for as long as it lives.
    template <typename Value>
    class [[nodiscard]] Access {
    public:
        Access(LockObject& lock, Value& value) : lock_{lock}, value_{value} {}
        Value* operator->() const { return &value_; }
        Value& operator*() const { return value_; }

    private:
        ScopedLock lock_;
        Value& value_;
    };

    Guarded() = default;
    explicit Guarded(T value, std::wstring_view lockId = {})
        : lock_{lockId}, value_{std::move(value)} {}

    Access<T> lock() { return {lock_, value_}; }
    Access<const T> lock() const { return {lock_, value_}; }

    T copy() const { return *lock(); }
    T exchange(T value) { return std::exchange(*lock(), std::move(value)); }
    // The old value is destroyed outside the lock.
    void set(T value) { exchange(std::move(value)); }

private:
    mutable LockObject lock_;
    T value_{};
};

}  // namespace k7
