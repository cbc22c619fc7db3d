#pragma once

#include <gmock/gmock.h>

#include "core/context/ApplicationContext.h"
#include "core/timing/CounterUtil.h"
#include "testbed/World.h"
#include "testbed/host/TestClock.h"

namespace k7 {

// The linked library among all its stand-ins, not yet initialised, so that a test can arrange them
// first. Every test also shows that no secret was logged and no exception was swallowed.
class ClientTest : public testing::Test {
protected:
    void TearDown() override {
        host.finalize();
        EXPECT_THAT(host.faults(), testing::IsEmpty());
    }

    // Passes of the periodic thread: each ends the wait it is in and awaits its next one.
    void tick(int passes = 1) {
        for (int pass = 0; pass < passes; ++pass) {
            clock.skipWait(kTickInterval);
            clock.awaitWait(kTickInterval);
        }
        host.settle();
    }

    // False when it still runs after the patience. A quit ends it without waiting for it.
    static bool periodicThreadEnds() {
        const auto& thread = ApplicationContext::getInstance().periodicThread;
        for (auto waited = 0ms; thread.isRunning(); waited += 10ms) {
            if (waited > testbed::kPatience) return false;
            Sleep(10);
        }
        return true;
    }

    testbed::TestClock clock;
    testbed::World world{testbed::Library::linked(), &clock};
    testbed::TestHost& host = world.host;
};

}  // namespace k7
