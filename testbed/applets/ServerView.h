#pragma once

#include <atomic>

#include "testbed/applets/Preferences.h"

namespace k7::testbed {

// Stands in for the view host and for the script container that runs in its hidden view.
class ServerView {
public:
    // The configured page.
    static constexpr auto kPage = L"https://views.test/host.html";

    ServerView(TestHost& host, Preferences& preferences);

    bool exists() const { return exists_; }
    // The script container says that its panels are there.
    void reportLoaded();

    // Whether it says so as soon as the view is created.
    std::atomic<bool> loadsByItself = true;
    // Its answer to the initial configuration.
    Guarded<std::wstring> initConfigResponse{L"<data><shouldReload>false</shouldReload></data>"};

private:
    TestHost& host_;
    std::atomic<bool> exists_ = false;
};

}  // namespace k7::testbed
