#pragma once

#include <optional>

#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

struct ServiceAccount {
    std::wstring serviceCode;
    std::wstring serviceStatus;
    std::wstring serviceLevel;
};

// The profile at one moment.
struct UserProfile {
    std::wstring name;
    std::wstring email;
    std::wstring userId;
    std::wstring qrbGuid;   // Given by the device registry.
    std::wstring userGuid;  // The user id up to its last "@".
    std::wstring firstName;
    std::wstring lastName;
    std::wstring displayName;
    std::wstring countryCode;
    std::wstring deviceToken;
    std::wstring marketingPermissionEmail;
    std::wstring marketingPermission;
    std::wstring accessToken;  // Empty while nobody is signed in.
    std::wstring refreshToken;
    std::wstring accountType;
    StringList organisationIds;
    std::vector<ServiceAccount> serviceAccounts;
    std::chrono::seconds tokenLifetime{};
    std::wstring profileJson;  // As the identity service gave it.

    // These outlast a sign-out.
    std::wstring deviceId;
    std::wstring deviceName;
    std::wstring machineId;
    bool isDefaultUser = false;  // Signed in from a stored token, without the sign-in page.
};

// Who is signed in, with their tokens and this machine's identity. Callable from any thread.
class UserProfileData {
public:
    UserProfile copy() const { return profile_.copy(); }
    std::wstring userId() const { return profile_.lock()->userId; }
    std::wstring userGuid() const { return profile_.lock()->userGuid; }
    std::wstring accessToken() const { return profile_.lock()->accessToken; }

    // For the owners of single fields: `profile.edit()->qrbGuid = guid;`
    auto edit() { return profile_.lock(); }

    // Forgets the user, and keeps what describes the machine.
    void clear();

    // A setter that fails leaves the profile as it was.
    // The identity library's record of the default user, which holds no tokens.
    bool setDefaultProfileData(const std::wstring& userDataXml);
    // Its record of a completed sign-in.
    bool setProfileData(const std::wstring& userDataXml);
    // The identity service's profile. One without an access token is refused.
    bool setProfileDataJson(const std::wstring& json);

    // The "profileData" document, with one more element for each extra. Nothing without a token.
    std::optional<std::wstring> getProfileData(const StringMap& extras = {}) const;

private:
    Guarded<UserProfile> profile_;
};

}  // namespace k7
