#pragma once

#include <atomic>
#include <set>

#include "testbed/host/TestHost.h"
#include "utils/threads/Guarded.h"

namespace k7::testbed {

// Stands in for the host core: it loads applets, and knows the installed versions and whether the
// machine is online.
class HostCore {
public:
    explicit HostCore(TestHost& host);

    bool isLoaded(const std::wstring& appletID) const { return loaded_.lock()->contains(appletID); }
    // Loading that applet fails from now on.
    void refuse(const std::wstring& appletID) { refused_.lock()->insert(appletID); }
    static std::wstring instanceOf(const std::wstring& appletID) { return appletID + L"-1"; }

    std::atomic<bool> online = true;
    Guarded<std::wstring> version{L"4.6.0.391"};
    // Each applet to the applet that it is a panel of.
    Guarded<StringMap> parents;

private:
    std::wstring load(const std::wstring& appletID);

    Guarded<std::set<std::wstring>> loaded_;
    Guarded<std::set<std::wstring>> refused_;
};

}  // namespace k7::testbed
