#pragma once

#include <gmock/gmock.h>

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

    testbed::TestClock clock;
    testbed::World world{testbed::Library::linked()};
    testbed::TestHost& host = world.host;
};

}  // namespace k7
