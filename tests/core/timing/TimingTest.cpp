#include <gmock/gmock.h>

#include <future>

#include "core/timing/CounterUtil.h"
#include "core/timing/ExponentialBackoffHandler.h"
#include "tests/support/CapturedLog.h"
#include "utils/threads/Clock.h"

namespace k7 {
namespace {

using testing::ElementsAre;

// The time stands still until the test moves it, so that whole seconds cannot tick over between
// two readings.
class StillClock : public Clock {
public:
    Milliseconds sinceEpoch() override { return now_.load() - setBack_.load(); }
    Milliseconds sinceBoot() override { return now_; }
    void advance(Milliseconds amount) { now_ = now_.load() + amount; }
    // As the user or a time service may do to the wall clock, and to nothing else.
    void setBack(Milliseconds amount) { setBack_ = setBack_.load() + amount; }

private:
    std::atomic<Milliseconds> now_{1'800'000'000'000ms};
    std::atomic<Milliseconds> setBack_{};
    Seam<Clock>::Override override_{*this};
};

class Timers : public testing::Test {
protected:
    // One letter per pass for the given signal: "x" when its callback ran, "." when not.
    std::string passes(
        int count, const std::function<void()>& betweenPasses = [] {}) {
        std::string story;
        while (count-- > 0) {
            ran.clear();
            counter.runDueSignals();
            for (const int32_t id : watched) story += std::ranges::count(ran, id) ? 'x' : '.';
            story += ' ';
            betweenPasses();
        }
        story.pop_back();
        return story;
    }

    PeriodicSignal::Callback recorder() {
        return [this](PeriodicSignal& signal) { ran.push_back(signal.id()); };
    }
    void add(Milliseconds period, int32_t id) {
        counter.addSignal(period, recorder(), id);
        if (std::ranges::count(watched, id) == 0) watched.push_back(id);
    }

    CapturedLog log;
    StillClock clock;
    CounterUtil counter;
    std::vector<int32_t> watched;
    std::vector<int32_t> ran;
};

TEST_F(Timers, AnEntryIsDueByItsTicksOrByTheClock) {
    add(30s, 1);
    add(10s, 2);
    add(24h, 3);
    EXPECT_EQ(passes(4), ".x. xx. .x. xx.");
    clock.advance(24h);
    EXPECT_EQ(passes(1), "xx.");
    clock.advance(1s);
    EXPECT_EQ(passes(2), ".xx xx.");
}

TEST_F(Timers, ARetryHoldsTheEntryBackUntilItsTimeAndThenRunsIt) {
    bool retried = false;
    counter.addSignal(
        10s,
        [&](PeriodicSignal& signal) {
            ran.push_back(signal.id());
            if (!std::exchange(retried, true)) signal.setRetryAfter(10s);
        },
        7);
    watched = {7};
    EXPECT_EQ(passes(3, [&] { clock.advance(4s); }), "x . .");
    EXPECT_FALSE(log.logged(L"Retrying"));
    EXPECT_EQ(passes(2), "x x");
    const testbed::LogLine line = log.waitForLog(L"Retrying periodic signal-> 7 again");
    EXPECT_EQ(line.level, 20);
    EXPECT_EQ(line.component, L"CounterUtil");
}

TEST_F(Timers, EachDisableTakesTheFirstEntryOfTheIdThatIsStillEnabled) {
    std::vector<std::wstring> order;
    for (const auto* name : {L"first", L"second", L"third"}) {
        counter.addSignal(
            10s, [&order, name](PeriodicSignal&) { order.push_back(name); }, 7);
    }
    counter.disableSignal(7);
    counter.disableSignal(7);
    counter.disableSignal(8);
    counter.runDueSignals();
    counter.runDueSignals();
    EXPECT_THAT(order, ElementsAre(L"third", L"third"));
}

TEST_F(Timers, ThreadsThatReplaceAnEntryAtOnceLeaveOneOfIt) {
    add(10s, 7);
    std::vector<std::future<void>> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.push_back(std::async(std::launch::async, [&] {
            for (int round = 0; round < 200; ++round) counter.replaceSignal(10s, recorder(), 7);
        }));
    }
    for (auto& thread : threads) thread.get();
    counter.disableSignal(7);
    EXPECT_EQ(passes(2), ". .");
}

TEST_F(Timers, AForcedEntryRunsOnTheNextPassEvenWhenDisabledAndStartsItsPeriodAgain) {
    add(30s, signalId::kContextData);
    EXPECT_EQ(passes(1), ".");
    counter.forceSignal3();
    EXPECT_EQ(passes(3), "x . x");

    counter.forceSignal3();
    counter.disableSignal(signalId::kContextData);
    EXPECT_EQ(passes(2), "x .");
}

TEST_F(Timers, CallbacksMayChangeTheTableFromTheirOwnAndFromOtherThreads) {
    counter.addSignal(
        10s,
        [&](PeriodicSignal& signal) {
            ran.push_back(signal.id());
            counter.addSignal(10s, recorder(), 2);
            // Another thread must not wait for the pass to end.
            std::async(std::launch::async, [&] { counter.disableSignal(1); }).get();
        },
        1);
    watched = {1, 2};
    EXPECT_EQ(passes(1), "xx");
    EXPECT_EQ(passes(1), ".x");
}

TEST(Backoff, DoublesTheLockOutUpToTheMaximumAndForgetsItAfterAQuietDay) {
    CapturedLog log;
    StillClock clock;
    ExponentialBackoffHandler backoff{8};
    std::string story;
    // Second by second; "x" for an attempt that may go ahead.
    for (int second = 1; second <= 20; ++second) {
        clock.advance(1s);
        story += backoff.tryAttempt() ? 'x' : '.';
    }
    EXPECT_EQ(story, ".x..x....x........x.");
    StringList lockouts;
    for (const testbed::LogLine& line : log.logLines()) lockouts.push_back(line.text);
    EXPECT_THAT(lockouts, ElementsAre(L"Current Lockout is 2.", L"Current Lockout is 4.",
                                      L"Current Lockout is 8.", L"Current Lockout is 8."));
    EXPECT_EQ(log.logLines().front().level, 10);

    clock.advance(24h + 1s);
    EXPECT_TRUE(backoff.tryAttempt());
    EXPECT_EQ(log.logLines().back().text, L"Current Lockout is 2.");
}

// Otherwise a caller would be shut out for as long as the clock went back.
TEST(Backoff, CountsTheTimeThatHasPassedWhateverTheClockSays) {
    StillClock clock;
    ExponentialBackoffHandler backoff{8};
    clock.advance(2s);
    EXPECT_TRUE(backoff.tryAttempt());
    clock.setBack(1h);
    clock.advance(1s);
    EXPECT_FALSE(backoff.tryAttempt());
    clock.advance(2s);
    EXPECT_TRUE(backoff.tryAttempt());
}

}  // namespace
}  // namespace k7
