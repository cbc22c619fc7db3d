#pragma once

#include "testbed/host/TestHost.h"
#include "testbed/services/IdentityService.h"

namespace k7::testbed {

// Stands in for the native UI's sign-in views, the pages in them and the user in front of them.
class SignInPage {
public:
    static constexpr auto kRedirectUri = L"https://www.test/";

    SignInPage(TestHost& host, IdentityService& service);

    // Waits until the view is shown next, and returns the address that it was given last.
    std::wstring awaitShown();
    // The user signs in, and the page redirects with their device token.
    void signIn(const TestUser& user = kAda);

    // The view reports that it has reached the redirect URI with this tail.
    void redirect(const std::wstring& tail);
    void failToLoad(const std::wstring& errorMessage);
    // Such as "login".
    void switchTo(const std::wstring& screen);

    // While it is false, the pages that the library asks for never finish loading.
    std::atomic<bool> loads = true;

private:
    TestHost& host_;
    IdentityService& service_;
    Guarded<std::wstring> address_;
};

}  // namespace k7::testbed
