#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

// The time between two passes of the periodic thread.
constexpr auto kTickInterval = 15s;

// The ids of the library's own signals. Those of the watched processes are 1 and 2.
namespace signalId {

constexpr int32_t kContextData = 3;
constexpr int32_t kAutoRefresh = 4;
constexpr int32_t kAccessToken = 5;
constexpr int32_t kDailyRefresh = 6;

}  // namespace signalId

// One entry of the CounterUtil, as its callback sees it.
class PeriodicSignal {
public:
    using Callback = std::function<void(PeriodicSignal&)>;

    PeriodicSignal(Milliseconds period, Callback callback, int32_t id);

    int32_t id() const { return id_; }
    // Whether the run under way was asked for, rather than due.
    bool isForced() const { return isForcedRun_; }
    // Runs it on the first pass after the delay, and not before, whatever its period.
    void setRetryAfter(std::chrono::seconds delay);

private:
    friend class CounterUtil;

    void runIfDue();
    bool becomesDue();
    void restartPeriod();

    const Milliseconds period_;
    const Callback callback_;
    const int32_t id_;
    // Only the passes touch these three.
    int64_t lastRun_;
    int64_t tickCount_ = 0;
    bool isForcedRun_ = false;
    std::atomic<int64_t> retryAt_ = 0;
    std::atomic<bool> forced_ = false;
    std::atomic<bool> enabled_ = true;
};

// The library's timers. One thread makes the passes; the rest is callable from any thread.
// Callbacks run with no lock held, so one may still be running when disableSignal returns.
class CounterUtil {
public:
    // Ids need not be unique.
    void addSignal(Milliseconds period, PeriodicSignal::Callback callback, int32_t id);
    // The first signal of that id that is still enabled.
    void disableSignal(int32_t id);
    // Disables as above and adds the new signal in one step, so that two threads that start the
    // same timer again at once leave one of it.
    void replaceSignal(Milliseconds period, PeriodicSignal::Callback callback, int32_t id);
    // Has the context-data fetch run on the next pass.
    void forceSignal3();
    void runDueSignals();

private:
    std::shared_ptr<PeriodicSignal> signalAt(size_t position) const;
    std::shared_ptr<PeriodicSignal> firstEnabled(int32_t id) const;

    Guarded<std::vector<std::shared_ptr<PeriodicSignal>>> signals_{
        {}, L"OQZK.CONTAINER.BL.COUNTER.LOCK.ID"};
};

}  // namespace k7
