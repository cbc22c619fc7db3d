#pragma once

#include <atomic>

#include "testbed/host/TestHost.h"
#include "utils/threads/Guarded.h"

namespace k7::testbed {

// Stands in for the elevation-manager extension. The user accepts every prompt unless told
// otherwise, and neither the helper nor the update service runs at first. It starts no program.
class ElevationManager {
public:
    explicit ElevationManager(TestHost& host);

    // A reply of the extension. An empty error type is success.
    static std::wstring reply(const std::wstring& errorType = {});

    // From now on every request that needs elevation fails so, as with "AdminPrivilegeFailed".
    void failWith(const std::wstring& errorType) { errorType_.set(errorType); }
    // Plays the update service: it gets each "sendMessageToService" while the service runs.
    void onServiceMessage(std::function<void(const Message&)> service) {
        service_.set(std::move(service));
    }

    std::atomic<bool> serviceRunning = false;
    std::atomic<bool> helperRunning = false;

private:
    std::wstring start(std::atomic<bool>& running);
    std::wstring passToService(const Message& message);

    Guarded<std::wstring> errorType_;
    Guarded<std::function<void(const Message&)>> service_;
};

}  // namespace k7::testbed
