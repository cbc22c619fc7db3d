#pragma once

#include <windows.h>

#include <utility>

namespace k7 {

// Owns one handle and closes it with `Close`. Null and INVALID_HANDLE_VALUE both mean "none".
template <typename T, auto Close>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(T handle) : handle_{handle == INVALID_HANDLE_VALUE ? nullptr : handle} {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_{other.release()} {}
    UniqueHandle& operator=(UniqueHandle other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~UniqueHandle() { reset(); }

    explicit operator bool() const { return handle_ != nullptr; }
    T get() const { return handle_; }
    T release() { return std::exchange(handle_, nullptr); }

    // For the functions that hand a handle out through a pointer.
    T* put() {
        reset();
        return &handle_;
    }

    // Keeps the last error, so that a failure can still be read after its clean-up.
    void reset() {
        if (!handle_) return;
        const DWORD error = GetLastError();
        Close(release());
        SetLastError(error);
    }

private:
    T handle_ = nullptr;
};

using Handle = UniqueHandle<HANDLE, CloseHandle>;
using FindHandle = UniqueHandle<HANDLE, FindClose>;
using ModuleHandle = UniqueHandle<HMODULE, FreeLibrary>;
using RegistryKey = UniqueHandle<HKEY, RegCloseKey>;

template <typename T>
using LocalMemory = UniqueHandle<T*, LocalFree>;
template <typename T>
using GlobalMemory = UniqueHandle<T*, GlobalFree>;

}  // namespace k7
