#include "identity/UserProfileData.h"

#include <span>

#include "utils/StringUtils.h"
#include "utils/json/JsonUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"UserProfileData"};

struct Field {
    std::wstring UserProfile::*text;
    const wchar_t* inXml;
    const char* inJson;
};

constexpr Field kPersonalFields[] = {
    {&UserProfile::name, L"//profileData/UserData/Name", "name"},
    {&UserProfile::email, L"//profileData/UserData/Email", "email"},
    {&UserProfile::userId, L"//profileData/UserData/UserID", "userId"},
    {&UserProfile::firstName, L"//profileData/UserData/FirstName", "first_name"},
    {&UserProfile::lastName, L"//profileData/UserData/LastName", "last_name"},
    {&UserProfile::displayName, L"//profileData/UserData/DisplayName", "displayName"},
    {&UserProfile::countryCode, L"//profileData/UserData/CountryCode", "countryCode"},
    {&UserProfile::marketingPermissionEmail, L"//profileData/UserData/MrktPermEmail",
     "mrktPermEmail"},
    {&UserProfile::marketingPermission, L"//profileData/UserData/MrktPerm", "mrktPerm"},
};
constexpr Field kSignInFields[] = {
    {&UserProfile::accessToken, L"//profileData/UserData/AccessToken", "access_token"},
    {&UserProfile::refreshToken, L"//profileData/UserData/RefreshToken", "refresh_token"},
    {&UserProfile::accountType, L"//profileData/UserData/AccountType", "account_type"},
};

// An element that is missing leaves its field as it was.
void read(UserProfile& profile, std::span<const Field> fields, const XMLParser& xml) {
    for (const Field& field : fields)
        profile.*field.text = xml.valueOf(field.inXml, profile.*field.text);
}

void read(UserProfile& profile, std::span<const Field> fields, const Json::Value& json) {
    for (const Field& field : fields) profile.*field.text = jsonText(json, field.inJson);
}

void deriveUserGuid(UserProfile& profile) {
    const size_t at = profile.userId.rfind(L'@');
    if (at != std::wstring::npos) profile.userGuid = profile.userId.substr(0, at);
}

// The identity service counts a token's life in milliseconds.
std::chrono::seconds lifetimeOf(const std::wstring& expiresIn) {
    return std::chrono::seconds{std::max<int64_t>(StringUtils::toInt64(expiresIn), 0) / 1000};
}

std::vector<ServiceAccount> serviceAccountsIn(const Json::Value& json) {
    const Json::Value& list = jsonMember(json, "serviceAccounts");
    if (!list.isArray() && !list.isNull()) {
        log.info(
            L"Exception in setProfileDataJson while reading service accounts and ignoring it and going forward with user profile");
    }
    std::vector<ServiceAccount> accounts;
    for (const Json::Value& account : jsonArray(list)) {
        accounts.push_back({jsonText(account, "serviceCode"), jsonText(account, "serviceStatus"),
                            jsonText(account, "serviceLevel")});
    }
    return accounts;
}

XMLParser loadUserData(const std::wstring& text) {
    XMLParser xml{text};
    if (!xml) log.error(L"Failed while parsing response received - setProfileData");
    return xml;
}

void addOrganisations(XmlElement& root, const StringList& ids) {
    if (ids.empty()) return;
    XmlElement list{L"OrgIDs"};
    for (const std::wstring& id : ids) list.add(L"OrgID", id);
    root.add(list);
}

void addServiceAccounts(XmlElement& root, const std::vector<ServiceAccount>& accounts) {
    if (accounts.empty()) return;
    XmlElement list{L"serviceAccounts"};
    for (const ServiceAccount& account : accounts) {
        list.add({L"serviceAccount",
                  {{L"serviceCode", account.serviceCode},
                   {L"serviceStatus", account.serviceStatus},
                   {L"serviceLevel", account.serviceLevel}}});
    }
    root.add(list);
}

}  // namespace

void UserProfileData::clear() {
    const auto profile = profile_.lock();
    *profile = {.deviceId = profile->deviceId,
                .deviceName = profile->deviceName,
                .machineId = profile->machineId,
                .isDefaultUser = profile->isDefaultUser};
}

bool UserProfileData::setDefaultProfileData(const std::wstring& userDataXml) {
    log.info(L"Set Default User Profile Data...");
    const XMLParser xml = loadUserData(userDataXml);
    if (!xml) return false;

    const auto profile = profile_.lock();
    read(*profile, kPersonalFields, xml);
    deriveUserGuid(*profile);
    return true;
}

bool UserProfileData::setProfileData(const std::wstring& userDataXml) {
    log.info(L"Set Profile Data...");
    const XMLParser xml = loadUserData(userDataXml);
    if (!xml) return false;

    constexpr auto kJson = L"//profileData/UserData/IVXProfile";
    if (const std::wstring json = xml.valueOf(kJson); !json.empty())
        return setProfileDataJson(json);

    const auto profile = profile_.lock();
    if (xml.nodeExistsXQuery(kJson)) profile->profileJson.clear();
    read(*profile, kPersonalFields, xml);
    read(*profile, kSignInFields, xml);
    const std::wstring expiresIn = xml.valueOf(L"//profileData/UserData/Expires_In");
    if (!expiresIn.empty()) profile->tokenLifetime = lifetimeOf(expiresIn);
    deriveUserGuid(*profile);
    return true;
}

bool UserProfileData::setProfileDataJson(const std::wstring& text) {
    log.info(L"Set Profile Data from JSON...");
    const auto json = parseJson(text);
    if (!json || jsonText(*json, "access_token").empty()) return false;
    auto serviceAccounts = serviceAccountsIn(*json);

    const auto profile = profile_.lock();
    profile->profileJson = text;
    read(*profile, kPersonalFields, *json);
    read(*profile, kSignInFields, *json);
    profile->tokenLifetime = lifetimeOf(jsonText(*json, "expires_in"));
    profile->serviceAccounts = std::move(serviceAccounts);
    deriveUserGuid(*profile);
    return true;
}

std::optional<std::wstring> UserProfileData::getProfileData(const StringMap& extras) const {
    log.info(L"Get Profile Data...");
    const UserProfile profile = copy();
    if (profile.accessToken.empty()) {
        log.warn(L"User Profile Data not present!");
        return std::nullopt;
    }

    XmlElement root{L"profileData",
                    {{L"Name", profile.name},
                     {L"Email", profile.email},
                     {L"UserID", profile.userId},
                     {L"QRBGuid", profile.qrbGuid},
                     {L"UserGuid", profile.userGuid},
                     {L"FirstName", profile.firstName},
                     {L"LastName", profile.lastName},
                     {L"DisplayName", profile.displayName},
                     {L"CountryCode", profile.countryCode},
                     {L"MrktPermEmail", profile.marketingPermissionEmail},
                     {L"MrktPerm", profile.marketingPermission},
                     {L"AccessToken", profile.accessToken},
                     {L"DeviceID", profile.deviceId},
                     {L"DeviceName", profile.deviceName},
                     {L"AccountType", profile.accountType},
                     {L"MachineID", profile.machineId}}};
    addOrganisations(root, profile.organisationIds);
    addServiceAccounts(root, profile.serviceAccounts);
    return root.addAll(extras).toString();
}

}  // namespace k7
