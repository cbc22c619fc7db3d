#pragma once

#include <windows.h>

#include <objbase.h>

namespace k7 {

// Keeps COM initialised on one thread. Destroy it on that thread.
class ComApartment {
public:
    explicit ComApartment(COINIT model) : result_{CoInitializeEx(nullptr, model)} {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    // Balancing a refused call would undo the host's own.
    ~ComApartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }

    // A thread that the host has put into the other model serves as well.
    explicit operator bool() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

}  // namespace k7
