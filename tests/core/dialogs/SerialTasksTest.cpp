#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "core/dialogs/SerialTasks.h"
#include "utils/threads/Guarded.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

// A thread that hands in a task is held for that task alone, however busily others hand in
// theirs: a host whose threads all raise alerts must not find one of them serving the rest. The
// tasks still run one at a time, each once, in the order they came.
TEST(SerialTasks, AThreadRunsItsOwnTaskAndNotTheOthersThatKeepComing) {
    SerialTasks tasks;
    Guarded<std::vector<int>> ran;
    std::atomic<int> begun = 0;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    const auto task = [&](int number) {
        return [&, number] {
            overlapped = overlapped || ++running > 1;
            ++begun;
            Sleep(10);
            ran.lock()->push_back(number);
            --running;
        };
    };

    // The other thread hands in its next task while the one before it runs, so that there is
    // always one waiting, until the first thread is back or long after it would have been.
    constexpr int kMost = 200;
    std::atomic<bool> firstReturned = false;
    int handedIn = 0;
    std::thread first{[&] {
        tasks.run(task(handedIn++));
        firstReturned = true;
    }};
    while (begun == 0) Sleep(0);
    for (; handedIn < kMost && !firstReturned; ++handedIn) {
        tasks.run(task(handedIn));
        while (begun <= handedIn && !firstReturned) Sleep(0);
    }
    first.join();
    EXPECT_LT(handedIn, kMost);

    // The rest runs on its own.
    for (int tries = 0; tries < 1000 && ran.lock()->size() < size_t(handedIn); ++tries) Sleep(5);
    std::vector<int> expected(handedIn);
    for (int i = 0; i < handedIn; ++i) expected[i] = i;
    EXPECT_EQ(ran.copy(), expected);
    EXPECT_FALSE(overlapped);
}

TEST(SerialTasks, ATaskMayHandInAnother) {
    SerialTasks tasks;
    std::vector<int> ran;
    tasks.run([&] {
        tasks.run([&] { ran.push_back(2); });
        ran.push_back(1);
    });
    for (int tries = 0; tries < 1000 && ran.size() < 2; ++tries) Sleep(5);
    EXPECT_THAT(ran, testing::ElementsAre(1, 2));
}

// A stop ends the queue's own thread once its present task is done, and what still waits then runs
// on the next thread that hands in a task.
TEST(SerialTasks, AStopLeavesWhatWaitsToTheNextCaller) {
    using namespace std::chrono_literals;
    SerialTasks tasks;
    Guarded<std::vector<int>> ran;
    std::promise<void> secondBegun;
    tasks.run([&] {
        tasks.run([&] {
            secondBegun.set_value();
            // Until the stop.
            sleepFor(30s);
            ran.lock()->push_back(2);
        });
        tasks.run([&] { ran.lock()->push_back(3); });
        ran.lock()->push_back(1);
    });
    secondBegun.get_future().wait();
    tasks.stop();
    EXPECT_THAT(ran.copy(), testing::ElementsAre(1, 2));

    tasks.run([&] { ran.lock()->push_back(4); });
    for (int tries = 0; tries < 1000 && ran.lock()->size() < 4; ++tries) Sleep(5);
    EXPECT_THAT(ran.copy(), testing::ElementsAre(1, 2, 3, 4));
}

}  // namespace
}  // namespace k7
