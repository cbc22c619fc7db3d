#pragma once

#include <string>

namespace k7 {

class ApplicationContext;
class UserProfileData;

// The sign-in's pages, scrims and alerts. Stateless; callable from any thread.
class SignInUIHelper {
public:
    SignInUIHelper(ApplicationContext& context, const UserProfileData& profile)
        : context_{context}, profile_{profile} {}

    void loadSignInPage() const;
    void loadUrlInSignInView(const std::wstring& url) const;
    void showSignInView() const;
    void loadType3Page(const std::wstring& url) const;
    void hideType3View() const;

    // Each of these takes the place of the sign-in view.
    void showProxyScrim() const;
    void showNetworkErrorScrim() const;
    void showHttpErrorAlert() const;
    void showIdentityErrorDialog(const std::wstring& errorCode) const;

    void hideNoNetworkAlert() const;
    void hideIdentityErrorDialog() const;

private:
    ApplicationContext& context_;
    const UserProfileData& profile_;
};

}  // namespace k7
