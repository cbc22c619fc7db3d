#include <gmock/gmock.h>

#include "testbed/host/TestClock.h"
#include "tests/support/CapturedLog.h"
#include "utils/threads/Event.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {
namespace {

TEST(Event, EachSignalEndsOneWait) {
    const Event event = CreateEvnt();
    SetEvnt(event);
    EXPECT_EQ(WaitforEvent(event, 0ms), WaitResult::Signalled);
    EXPECT_EQ(WaitforEvent(event, 1ms), WaitResult::TimedOut);
    EXPECT_EQ(WaitforEvent(nullptr), WaitResult::Failed);
    EXPECT_FALSE(SetEvnt(nullptr));
    EXPECT_EQ(DestroyEvent(nullptr), -1);
}

TEST(ThreadUtils, AStopEndsOnlyThatThreadsWaits) {
    testbed::TestClock clock;
    std::atomic<int> finishedSleeps = 0;
    ThreadUtils stopped, other;
    stopped.startThread([&] { finishedSleeps += 10 * sleepFor(1h); });
    other.startThread([&] { finishedSleeps += sleepFor(2h); });
    EXPECT_FALSE(stopped.startThread({}));
    stopped.stop();
    EXPECT_TRUE(other.isRunning());
    clock.skipWait(2h);
    EXPECT_TRUE(other.waitForThread());
    EXPECT_EQ(finishedSleeps, 1);
}

TEST(ThreadUtils, AShutdownEndsEveryWaitAndStartsNothing) {
    WaitResult result{};
    ThreadUtils thread;
    thread.startThread([&] { result = WaitforEvent(CreateEvnt()); });
    {
        const Shutdown shutdown;
        thread.waitForThread();
        EXPECT_FALSE(sleepFor(1h));
        EXPECT_FALSE(thread.startThread([] {}));
    }
    EXPECT_EQ(result, WaitResult::Stopped);
    EXPECT_TRUE(thread.startThread([] {}));
}

TEST(ThreadUtils, AnExceptionIsLoggedAndAThreadCannotWaitForItself) {
    CapturedLog log;
    ThreadUtils thread;
    thread.startThread([&] {
        if (!thread.waitForThread() && !thread.startThread([] {})) throw std::runtime_error{"oops"};
    });
    log.waitForLog(L"Caught an exception in a thread: oops");
}

}  // namespace
}  // namespace k7
