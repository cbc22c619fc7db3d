// The identity library's operations on users and their tokens, and its late answers to them.
#include "core/Environment.h"
#include "core/context/ApplicationContext.h"
#include "identity/IVXLibHelper.h"
#include "identity/IdentityErrors.h"
#include "identity/UserProfileData.h"
#include "store/CryptEngine.h"
#include "store/MessageHandler.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"IVXLibHelper"};

constexpr auto kCannotFetchToken = L"Unable to fetch access token";
constexpr auto kInvalidTokenReply = L"Received empty or invalid response during fetchAccessToken!";
constexpr auto kCannotStoreToken = L"Unable to store device token";

enum class Receipt { Taken, Refused, Unreadable };

// The log lines of a reply that says whether a request was taken, each a whole text as the host
// receives it.
struct ReceiptTexts {
    LogFormat<std::wstring> refused;
    LogFormat<> unreadable;
};

constexpr ReceiptTexts kStoreReceipt{
    L"storeDeviceToken did not return success tag. Return value is %s", kCannotStoreToken};
constexpr ReceiptTexts kStoreWithProfileReceipt{
    L"storeDeviceTokenAndUserProfile did not return success tag. Return value is %s",
    L"Unable to store device token and user profile"};
constexpr ReceiptTexts kLogOutReceipt{
    L"logOutForClient did not return success tag. Return value is %s",
    L"Unable to logout user for client"};

Receipt receiptIn(const std::wstring& reply, const ReceiptTexts& texts) {
    const XMLParser xml{reply};
    if (!xml) {
        log.error(texts.unreadable);
        return Receipt::Unreadable;
    }
    if (xml.nodeExistsXQuery(L"//success")) return Receipt::Taken;
    log.error(texts.refused, reply);
    return Receipt::Refused;
}

// The log lines of a late answer that is not a success.
struct RefusalTexts {
    LogFormat<std::wstring> proxy;
    LogFormat<> other;
};

constexpr RefusalTexts kTokenRefusal{L"fetchAccessToken returns %s",
                                     L"fetchAccessToken did not return success"};
constexpr RefusalTexts kStoreRefusal{L"storeDeviceToken returns %s",
                                     L"storeDeviceToken did not return success"};

void logRefusal(const RefusalTexts& texts, const std::wstring& code) {
    if (isProxyAuthError(code)) {
        log.warn(texts.proxy, code);
    } else {
        log.info(texts.other);
    }
}

// The identity library keeps a record for each user under the digest of the user id.
bool readStoredDeviceToken(UserProfileData& profile) {
    const auto digest = CryptEngine::getHashStringForType(
        HashType::Md5, StringUtils::wideToUTF8String(profile.userId()));
    if (!digest) {
        log.warn(L"Failed in generating hash of user GUID while fetching DeviceToken");
        return false;
    }
    const std::string key =
        StringUtils::wideToUTF8String(StringUtils::toLower(StringUtils::UTF8StringToWide(*digest)));

    std::string record;
    XMLParser xml;
    if (!MessageHandler{}.ZPSGetValueForKey("IVXLib", "SignInUsers", key, record) ||
        !xml.initWithXMLString(record)) {
        log.trace(L"No readable device token is stored for the default user");
        return false;
    }
    profile.edit()->deviceToken = xml.valueOf(L"/UserData/DeviceToken");
    return true;
}

}  // namespace

bool IVXLibHelper::loadDefaultUser(const std::wstring& environment, UserProfileData& profile,
                                   Also also) {
    const auto key = sessionFor(environment);
    if (!key) return false;
    const Session session{*key, environment};
    if (!getDefaultUserForClientId(session, profile)) return false;

    if (also == Also::FetchAccessToken) return fetchAccessToken(session, profile.userId());
    if (also == Also::ReadDeviceToken) return readStoredDeviceToken(profile);
    return true;
}

bool IVXLibHelper::getDefaultUserForClientId(const Session& session,
                                             UserProfileData& profile) const {
    log.info(L"Fetching default user profile for requested ClientID...");
    const XMLParser xml{sendMessageToProvisioningNative(
        L"pwa_getDefaultUserForClientId",
        {{L"session", session.key}, {L"clientId", Environment::clientId(session.environment)}})};
    if (!xml) {
        log.error(L"Unable to fetch default UserProfile");
    } else if (!xml.nodeExistsXQuery(L"//result")) {
        log.error(L"No default user present on the machine for the requested clientID");
    } else if (!profile.setDefaultProfileData(
                   xml.getNodeForXQuery(L"//result/profileData").xml())) {
        log.error(L"Unable to parse response properly while fetching default user profile!");
    } else {
        log.info(L"Retrieved default user profile successfully");
        return true;
    }
    return false;
}

bool IVXLibHelper::fetchAccessTokenForCurrentUser(const UserProfileData& profile) const {
    return fetchAccessToken(session_.copy(), profile.userId());
}

bool IVXLibHelper::fetchAccessToken(const Session& session, const std::wstring& userId) const {
    log.info(L"Performing fetchAccessToken...");
    const XMLParser xml{sendMessageToProvisioningNative(
        L"pwa_fetchAccessToken", {{L"session", session.key},
                                  {L"clientId", Environment::clientId(session.environment)},
                                  {L"clientSecret", Environment::clientSecret(session.environment)},
                                  {L"scope", Environment::scopes(session.environment)},
                                  {L"userGUID", userId},
                                  {L"saoGUID", L""},
                                  {L"locale", context_.launch.locale.copy()}})};
    if (!xml) {
        log.error(kCannotFetchToken);
        return false;
    }
    if (!xml.nodeExistsXQuery(L"//success")) {
        log.error(kInvalidTokenReply);
        return false;
    }
    log.info(L"FetchAccessToken call successful, waiting for its response...");
    return true;
}

IdentityAnswer IVXLibHelper::fetchAccessTokenCallback(const std::wstring& payload,
                                                      UserProfileData& profile) {
    log.trace(L">>> Inside fetchAccessTokenCallback >>>");
    const XMLParser xml{payload};
    if (!xml) return {kCannotFetchToken};
    if (!xml.nodeExistsXQuery(L"//result")) return {kInvalidTokenReply};
    if (!xml.nodeExistsXQuery(L"//result/responseCode")) {
        return {L"Unable to get responseCode from fetchAccessToken callback!"};
    }

    IdentityAnswer answer{xml.valueOf(L"//result/responseCode"), xml.valueOf(L"//result/response")};
    if (answer.code != IdentityAnswer::kTokenFetched) {
        logRefusal(kTokenRefusal, answer.code);
        return answer;
    }
    log.info(L"fetchAccessToken successful");
    if (!profile.setProfileDataJson(answer.data)) answer.code.clear();
    return answer;
}

bool IVXLibHelper::storeDeviceToken(const std::wstring& environment, const std::wstring& deviceId,
                                    const std::wstring& deviceToken) {
    const auto key = sessionFor(environment);
    if (!key) return false;

    log.info(L"Performing storeDeviceToken...");
    const std::wstring reply = sendMessageToProvisioningNative(
        L"pwa_storeDeviceToken", {{L"session", *key},
                                  {L"clientId", Environment::clientId(environment)},
                                  {L"clientSecret", Environment::clientSecret(environment)},
                                  {L"scope", Environment::scopes(environment)},
                                  {L"deviceId", deviceId},
                                  {L"deviceToken", deviceToken},
                                  {L"vorlixId", L""},
                                  {L"callerId", L""},
                                  {L"userGUID", L""},
                                  {L"saoGUID", L""}});
    return receiptIn(reply, kStoreReceipt) == Receipt::Taken;
}

bool IVXLibHelper::storeDeviceTokenAndUserProfile(const std::wstring& environment,
                                                  const std::wstring& deviceId,
                                                  const std::wstring& deviceToken,
                                                  const std::wstring& profileJson) {
    const auto key = sessionFor(environment);
    if (!key) return false;

    log.info(L"Performing storeDeviceToken...");
    const std::wstring reply = sendMessageToProvisioningNative(
        L"pwa_storeDeviceTokenAndUserProfile", {{L"session", *key},
                                                {L"clientId", Environment::clientId(environment)},
                                                {L"deviceId", deviceId},
                                                {L"deviceToken", deviceToken},
                                                {L"userProfileData", profileJson}});
    const Receipt receipt = receiptIn(reply, kStoreWithProfileReceipt);
    if (receipt == Receipt::Refused) return storeDeviceToken(environment, deviceId, deviceToken);
    return receipt == Receipt::Taken;
}

IdentityAnswer IVXLibHelper::storeDeviceTokenCallback(const std::wstring& payload,
                                                      UserProfileData& profile) {
    constexpr auto kStatus = L"//result/IVXLibData/response/responseStatus";
    constexpr auto kData = L"//result/IVXLibData/response/responseData";

    log.trace(L">>> Inside storeDeviceTokenCallback >>>");
    const XMLParser xml{payload};
    if (!xml) {
        log.error(kCannotStoreToken);
        return {};
    }
    if (!xml.nodeExistsXQuery(L"//result")) {
        log.error(L"Received empty or invalid response during StoreDeviceToken!");
        return {};
    }
    if (!xml.nodeExistsXQuery(kStatus)) {
        log.error(L"Error while fetching user profile!");
        return {};
    }
    if (!xml.nodeExistsXQuery(kData)) log.info(L"Extra Response Data Not available");

    IdentityAnswer answer{xml.valueOf(kStatus), xml.valueOf(kData)};
    if (answer.code != IdentityAnswer::kTokenStored) {
        logRefusal(kStoreRefusal, answer.code);
        return answer;
    }
    log.info(L"Device token saved successfully");
    if (profile.setProfileData(xml.getNodeForXQuery(L"//result/IVXLibData/profileData").xml())) {
        log.info(L"Retrieved user profile successfully");
    } else {
        log.error(L"Unable to parse response properly while fetching user profile!");
        answer.code.clear();
    }
    return answer;
}

bool IVXLibHelper::logOutCurrentUser(const UserProfileData& profile) const {
    const Session session = session_.copy();
    return !session.key.empty() && logOutForClient(session, profile.userId());
}

bool IVXLibHelper::logOutForClient(const Session& session, const std::wstring& userId) const {
    log.info(L"Performing logOutForClient...");
    const std::wstring reply = sendMessageToProvisioningNative(
        L"pwa_logOutUserForClient", {{L"session", session.key},
                                     {L"clientId", Environment::clientId(session.environment)},
                                     {L"clientSecret", L" "},
                                     {L"userGUID", userId}});
    return receiptIn(reply, kLogOutReceipt) == Receipt::Taken;
}

bool IVXLibHelper::logOutUserForClientCallback(const std::wstring& payload) {
    log.info(L">>> Inside logOutUserForClientCallback >>>");
    const XMLParser xml{payload};
    if (!xml) {
        log.error(L"Unable to log out user for client");
    } else if (!xml.nodeExistsXQuery(L"//result")) {
        log.error(L"Unable to get result response from RevokeDeviceToken callback!");
    } else if (!xml.nodeExistsXQuery(L"//result/response")) {
        log.error(L"Error while while parsing response of RevokeDeviceTokenCallback!");
    } else if (xml.valueOf(L"//result/response") == L"success") {
        log.info(L"User log out for client successful");
        return true;
    }
    return false;
}

}  // namespace k7
