#pragma once

#include <atomic>

#include "testbed/host/TestHost.h"

namespace k7::testbed {

// Stands in for the applet that signs the user in to an asset-drive server, which has one account.
// It replies at once, and posts the result afterwards. At first it remembers no credentials.
class SignInApplet {
public:
    static constexpr auto kSession = L"drive-session";
    static constexpr auto kUser = L"driveuser";
    static constexpr auto kPassword = L"drive-s3cr3t";

    explicit SignInApplet(TestHost& host);

    std::atomic<bool> remembersCredentials = false;

private:
    std::wstring report(const std::wstring& name, int status, int authStatus = 0);

    TestHost& host_;
};

}  // namespace k7::testbed
