#pragma once

#include <windows.h>

namespace k7 {

// Lets the host's calls in while the library is initialised, and lets `finalize` wait for those
// that are still inside. Callable from any thread.
class CallGate {
public:
    // One call's stay. False when the gate was closed.
    class Pass {
    public:
        explicit Pass(CallGate& gate);
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass();

        explicit operator bool() const { return admitted_; }

    private:
        CallGate& gate_;
        bool admitted_;
    };

    void open();
    void close();
    void waitUntilEmpty();

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE emptied_ = CONDITION_VARIABLE_INIT;
    bool isOpen_ = false;
    int callsInside_ = 0;
};

}  // namespace k7
