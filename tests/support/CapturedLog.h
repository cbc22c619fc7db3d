#pragma once

#include "testbed/host/TestHost.h"

namespace k7 {

// Takes what goes to the host's log while it lives, for code that needs no application context.
class CapturedLog : public testbed::TestHost {
public:
    CapturedLog();
};

}  // namespace k7
