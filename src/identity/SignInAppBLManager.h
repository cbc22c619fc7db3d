#pragma once

#include <string>

namespace k7 {

class ApplicationContext;
class UserProfileData;

// The client of the applet that signs the user in to asset-drive servers. It also announces changes
// of the user's profile. Stateless; callable from any thread.
class SignInAppBLManager {
public:
    explicit SignInAppBLManager(ApplicationContext& context) : context_{context} {}

    void loadApplet() const;

    // Each takes a "pwaArgs" document and returns the applet's reply.
    std::wstring openSession(const std::wstring& arguments) const;
    std::wstring closeSession(const std::wstring& arguments) const;
    std::wstring signOutUser(const std::wstring& arguments) const;
    std::wstring fetchUserCredentials(const std::wstring& arguments) const;
    std::wstring authorizeKVDUser(const std::wstring& arguments) const;

    // The access token was renewed, or lost.
    void updateUserProfile(const UserProfileData& profile) const;
    void invalidateUserProfile() const;

private:
    std::wstring request(const wchar_t* name, const std::wstring& arguments) const;

    ApplicationContext& context_;
};

}  // namespace k7
