#pragma once

#include <optional>

#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class ApplicationContext;
struct UserProfile;

// What the portfolio service knows of a user.
struct Avatar {
    struct PictureUrls {
        std::wstring normalDensity;
        std::wstring doubleDensity;
    };

    // Empty when the answer is not JSON.
    static Avatar parseImagefromMarblethProfile(const std::wstring& answer);
    PictureUrls getProfilePicUrls() const;

    std::wstring userName;
    std::map<int32_t, std::wstring> urlsBySize;
};

// Keeps the signed-in user's name and picture for the profile card. Callable from any thread.
class AvatarManager {
public:
    explicit AvatarManager(ApplicationContext& context) : context_{context} {}

    // Asks the portfolio service. A failure keeps what was known.
    void fetchUserProfileData();
    // The profile card, which is the payload of "ShowUserProfilePic".
    std::wstring getUserProfileData() const;
    // At sign-out.
    void clear() { avatar_.set({}); }

private:
    std::optional<std::wstring> serviceUrl() const;
    std::optional<std::wstring> fetchAnswer(const UserProfile& user) const;

    ApplicationContext& context_;
    Guarded<Avatar> avatar_;
};

}  // namespace k7
