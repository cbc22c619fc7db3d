#include "identity/AvatarManager.h"

#include <cstdlib>

#include "core/clients/Localization.h"
#include "core/context/ApplicationContext.h"
#include "identity/UserCacheFolder.h"
#include "identity/UserProfileData.h"
#include "utils/CheckedDataFile.h"
#include "utils/Deployment.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/http/HTTPConnector.h"
#include "utils/json/JsonUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"AvatarManager"};

constexpr int32_t kNormalDensitySize = 64;
constexpr int32_t kDoubleDensitySize = 128;
constexpr int32_t kTimeoutSeconds = 80;
constexpr int32_t kNotModified = 304;
constexpr auto kNoETag = L"0";

// A user's last answer, with its ETag beside it. Without a folder it keeps nothing.
class AnswerCache {
public:
    explicit AnswerCache(const std::wstring& userId)
        : folder_{userCacheFolder(L"Avatar", userId)} {}

    std::wstring read() const { return folder_ ? CheckedDataFile{*folder_}.read() : L""; }

    std::wstring readETag() const {
        const std::wstring etag = FileUtils::readFileUTF8(getETagFilePath()).value_or(L"");
        return etag.empty() ? kNoETag : etag;
    }

    void write(const std::wstring& answer, const std::wstring& etag) const {
        if (!folder_) return;
        CheckedDataFile{*folder_}.write(answer);
        FileUtils::writeFile(getETagFilePath(), etag);
    }

private:
    std::wstring getETagFilePath() const {
        return FileUtils::appendPath(folder_.value_or(L""), L"cookie");
    }

    const std::optional<std::wstring> folder_;
};

std::wstring etagOf(const HttpResponse& response) {
    for (const auto& [name, value] : response.headers) {
        if (StringUtils::equalsIgnoringCase(name, L"ETag")) {
            return value.substr(value.starts_with(L' ') ? 1 : 0);
        }
    }
    return {};
}

// A text gives itself and null the empty text; anything else gives nothing.
std::optional<std::wstring> textOf(const Json::Value& value) {
    if (value.isString()) return jsonText(value);
    if (value.isNull()) return std::wstring{};
    return std::nullopt;
}

// Member names count without regard to case, as in every lookup of the JSON type. The path of a
// member is its parents' names, each after a dot, from the top or from the nearest array, since the
// service may list a user, or a user's pictures, as an array of whole answers.
void readUsers(const Json::Value& value, const std::wstring& path, Avatar& avatar) {
    if (value.isArray()) {
        for (const Json::Value& element : value) readUsers(element, L"", avatar);
        return;
    }
    if (!value.isObject()) return;
    for (auto member = value.begin(); member != value.end(); ++member) {
        const std::wstring memberPath =
            path + L"." + StringUtils::toLower(StringUtils::UTF8StringToWide(member.name()));
        if (memberPath == L".user" || memberPath == L".user.images") {
            readUsers(*member, memberPath, avatar);
        } else if (memberPath == L".user.first_name") {
            if (const auto name = textOf(*member)) avatar.userName = *name;
        } else if (memberPath.find(L".user.images.") != std::wstring::npos) {
            // A name that is no number is size 0.
            const int32_t size = std::strtol(member.name().c_str(), nullptr, 10);
            if (const auto url = textOf(*member)) avatar.urlsBySize.emplace(size, *url);
        }
    }
}

}  // namespace

Avatar Avatar::parseImagefromMarblethProfile(const std::wstring& answer) {
    Avatar avatar;
    if (const auto json = parseJson(answer)) {
        readUsers(*json, L"", avatar);
    } else {
        log.warn(L"parseImagefromMarblethProfile: Not able to parse json payload");
    }
    return avatar;
}

Avatar::PictureUrls Avatar::getProfilePicUrls() const {
    if (urlsBySize.empty()) return {};
    const std::wstring& largest = urlsBySize.rbegin()->second;
    const auto normal = urlsBySize.lower_bound(kNormalDensitySize);
    if (normal == urlsBySize.end()) return {.normalDensity = largest};
    const auto doubled = urlsBySize.lower_bound(kDoubleDensitySize);
    return {normal->second, doubled == urlsBySize.end() ? largest : doubled->second};
}

void AvatarManager::fetchUserProfileData() {
    log.info(L"Inside fetchUserProfileData");
    if (!context_.isUserSignedIn()) {
        log.info(L"Current user access token is invalid. Showing the default image");
        return;
    }
    const UserProfileData& profile = context_.getUserProfileData();
    const UserProfile user = profile.copy();
    const auto answer = fetchAnswer(user);
    // The user may have signed out during the request.
    if (answer && profile.userId() == user.userId) {
        avatar_.set(Avatar::parseImagefromMarblethProfile(*answer));
    }
}

std::wstring AvatarManager::getUserProfileData() const {
    log.info(L"getUserProfileData");
    const UserProfile user = context_.getUserProfileData().copy();
    const Avatar avatar = avatar_.copy();
    const Avatar::PictureUrls urls = avatar.getProfilePicUrls();
    const ExternalGateway& gateway = context_.getExternalGateway();
    return xmlOf(L"config",
                 {{L"userId", user.email},
                  {L"userName", avatar.userName.empty() ? user.firstName : avatar.userName},
                  {L"isSignOutEnable", context_.session.signOutEnabled.load()},
                  {L"signOutText", localizeString(gateway, L"$$$/OQZK/Signout")},
                  {L"manageAccountText", localizeString(gateway, L"$$$/OQZK/ManageAccount")},
                  {L"profilePicUrl_1x", urls.normalDensity},
                  {L"profilePicUrl_2x", urls.doubleDensity}});
}

std::optional<std::wstring> AvatarManager::serviceUrl() const {
    if (context_.getConfigValue(L"IVX_ENV") != L"STG")
        return Deployment::require(L"portfolioService.url");

    log.info(L"Fetch user profile from stage server");
    std::wstring url = context_.getConfigValue(L"AvatarURL");
    if (url.empty()) {
        log.warn(L"AvatarURL is not present in stage config file hence showing default pic");
        return std::nullopt;
    }
    return url;
}

std::optional<std::wstring> AvatarManager::fetchAnswer(const UserProfile& user) const {
    const AnswerCache cache{user.userId};
    const std::wstring cached = cache.read();
    const auto url = serviceUrl();
    if (!url) return std::nullopt;

    HTTPConnector connector;
    const ProxyCredentials proxy = context_.getProxyCredentials();
    connector.setProxyCredentials(proxy.user, proxy.password);
    const HttpResponse response = connector.HttpSend(
        {.host = *url,
         .path = L"/marbleth/v2/users/" + user.userId,
         .verb = L"GET",
         .headers = {{L"Authorization", L"Bearer " + user.accessToken},
                     {L"If-None-Match", cached.empty() ? kNoETag : cache.readETag()}},
         .timeout = kTimeoutSeconds});
    log.info(L"httpResponseCode %d", response.status);
    if (!response.ok()) {
        log.warn(L"UpdateUserProfilePic: HTTP Request Failure");
        return std::nullopt;
    }

    if (response.status == kNotModified) return cached;
    cache.write(response.body, etagOf(response));
    return response.body;
}

}  // namespace k7
