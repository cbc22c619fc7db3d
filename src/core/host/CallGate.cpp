/*
 * Counts the admitted calls under one lock, so that a shutdown can close the gate, which refuses
 * newcomers, and then wait for the count to reach zero.
 */
#include "core/host/CallGate.h"

#include <memory>

namespace k7 {
namespace {

[[nodiscard]] auto hold(SRWLOCK& lock) {
    AcquireSRWLockExclusive(&lock);
    constexpr auto release = [](SRWLOCK* held) { ReleaseSRWLockExclusive(held); };
    return std::unique_ptr<SRWLOCK, decltype(release)>{&lock, release};
}

}  // namespace

CallGate::Pass::Pass(CallGate& gate) : gate_{gate} {
    const auto held = hold(gate_.lock_);
    admitted_ = gate_.isOpen_;
    if (admitted_) ++gate_.callsInside_;
}

CallGate::Pass::~Pass() {
    if (!admitted_) return;
    const auto held = hold(gate_.lock_);
    if (--gate_.callsInside_ == 0 && !gate_.isOpen_) WakeAllConditionVariable(&gate_.emptied_);
}

void CallGate::open() {
    const auto held = hold(lock_);
    isOpen_ = true;
}

void CallGate::close() {
    const auto held = hold(lock_);
    isOpen_ = false;
}

// Call `close` first, since the last pass to leave an open gate wakes nobody. A thread that holds
// an admitted pass would wait for itself.
void CallGate::waitUntilEmpty() {
    const auto held = hold(lock_);
    while (callsInside_ != 0) SleepConditionVariableSRW(&emptied_, &lock_, INFINITE, 0);
}

}  // namespace k7
