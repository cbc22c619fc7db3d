#include "core/timing/CounterUtil.h"

#include "utils/log/Log.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

const Log log{L"CounterUtil"};

}  // namespace

PeriodicSignal::PeriodicSignal(Milliseconds period, Callback callback, int32_t id)
    : period_{period}, callback_{std::move(callback)}, id_{id}, lastRun_{secondsSinceEpoch()} {}

void PeriodicSignal::setRetryAfter(std::chrono::seconds delay) {
    retryAt_ = secondsSinceEpoch() + delay.count();
}

void PeriodicSignal::runIfDue() {
    // Taken before the callback runs, so that a request made meanwhile is kept for the next pass.
    const bool forced = forced_.exchange(false);
    if (!forced && !becomesDue()) return;
    isForcedRun_ = forced;
    if (callback_) log.catching(L"periodic signal", [this] { callback_(*this); });
    isForcedRun_ = false;
    if (forced) restartPeriod();
}

bool PeriodicSignal::becomesDue() {
    if (!enabled_) return false;
    ++tickCount_;
    const int64_t now = secondsSinceEpoch();
    if (retryAt_ != 0) {
        if (now < retryAt_) return false;
        log.debug(L"Retrying periodic signal-> %d again", id_);
        retryAt_ = 0;
    } else {
        // The clock catches up after the machine slept, and the ticks when the clock was set back.
        const bool isOver = now - lastRun_ > period_ / 1s || tickCount_ >= period_ / kTickInterval;
        if (!isOver) return false;
    }
    restartPeriod();
    return true;
}

void PeriodicSignal::restartPeriod() {
    lastRun_ = secondsSinceEpoch();
    tickCount_ = 0;
}

void CounterUtil::addSignal(Milliseconds period, PeriodicSignal::Callback callback, int32_t id) {
    signals_.lock()->push_back(std::make_shared<PeriodicSignal>(period, std::move(callback), id));
}

void CounterUtil::disableSignal(int32_t id) {
    const auto oneAtATime = signals_.lock();
    if (const auto signal = firstEnabled(id)) signal->enabled_ = false;
}

void CounterUtil::replaceSignal(Milliseconds period, PeriodicSignal::Callback callback,
                                int32_t id) {
    const auto oneAtATime = signals_.lock();
    disableSignal(id);
    addSignal(period, std::move(callback), id);
}

void CounterUtil::forceSignal3() {
    if (const auto signal = firstEnabled(signalId::kContextData)) signal->forced_ = true;
}

void CounterUtil::runDueSignals() {
    // By position, so that the signals that a callback adds take part in the same pass.
    for (size_t position = 0; const auto signal = signalAt(position); ++position) {
        if (isStopping()) return;
        signal->runIfDue();
    }
    std::erase_if(*signals_.lock(), [](const auto& signal) { return !signal->enabled_; });
}

std::shared_ptr<PeriodicSignal> CounterUtil::signalAt(size_t position) const {
    const auto signals = signals_.lock();
    return position < signals->size() ? (*signals)[position] : nullptr;
}

std::shared_ptr<PeriodicSignal> CounterUtil::firstEnabled(int32_t id) const {
    const auto signals = signals_.lock();
    for (const auto& signal : *signals) {
        if (signal->id_ == id && signal->enabled_) return signal;
    }
    return nullptr;
}

}  // namespace k7
