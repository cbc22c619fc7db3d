#pragma once

#include <gmock/gmock.h>

#include "testbed/host/TestClock.h"
#include "testbed/host/TestHost.h"

namespace k7 {

// The linked library, initialised in a host without applets. Every test also shows that no secret
// was logged and no exception was swallowed.
class HostedTest : public testing::Test {
protected:
    void SetUp() override { host.initialize(); }
    void TearDown() override {
        host.finalize();
        EXPECT_THAT(host.faults(), testing::IsEmpty());
    }

    testbed::TestClock clock;
    testbed::TestHost host{testbed::Library::linked()};
};

}  // namespace k7
