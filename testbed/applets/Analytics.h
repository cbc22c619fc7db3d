#pragma once

#include "testbed/host/TestHost.h"

namespace k7::testbed {

struct TrackedEvent {
    std::wstring code;
    std::wstring subCode;
    std::wstring userGuid;
    StringMap parameters;
};

// Stands in for the analytics applet, which only listens.
class Analytics {
public:
    explicit Analytics(TestHost& host) : host_{host} {}

    // Waits for the next tracking event of that name.
    TrackedEvent awaitEvent(const std::wstring& code);
    std::vector<TrackedEvent> events(const std::wstring& code) const;

private:
    TestHost& host_;
};

}  // namespace k7::testbed
