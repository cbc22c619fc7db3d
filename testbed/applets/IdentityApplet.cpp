#include "testbed/applets/IdentityApplet.h"

#include "utils/StringUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7::testbed {
namespace {

using applet::kIdentity;

constexpr auto kSuccess = L"<result><success/></result>";
constexpr auto kRefusal = L"<error/>";
constexpr auto kSession = L"identity-session";
constexpr auto kAccessDenied = L"IVX_ERROR_ACCESS_DENIED";

XmlElement profileDataOf(const TestUser& user, const std::wstring& profileJson = {}) {
    return {L"profileData",
            {{L"UserData",
              {{L"UserID", user.id},
               {L"Email", user.email},
               {L"Name", user.displayName()},
               {L"DisplayName", user.displayName()},
               {L"FirstName", user.firstName},
               {L"LastName", user.lastName},
               {L"IVXProfile", profileJson}}}}};
}

bool isFromClient(const Message& request) {
    return request.value(L"/pwaArgs/session") == kSession &&
           !request.value(L"/pwaArgs/clientId").empty() &&
           !request.value(L"/pwaArgs/clientSecret").empty();
}

std::wstring fromBase64(const std::wstring& text) {
    std::string bytes;
    utilDecodeBase64Data(StringUtils::wideToUTF8String(text), bytes);
    return StringUtils::UTF8StringToWide(bytes);
}

}  // namespace

IdentityApplet::IdentityApplet(TestHost& host, IdentityService& service, StoreWriter& store)
    : host_{host}, service_{service}, store_{store} {
    serveSessions();
    host.on(kIdentity, L"pwa_getDefaultUserForClientId",
            [this](const Message&) { return getDefaultUser(); });
    host.on(kIdentity, L"pwa_fetchAccessToken",
            [this](const Message& request) { return fetchAccessToken(request); });
    host.on(kIdentity, L"pwa_storeDeviceToken",
            [this](const Message& request) { return storeDeviceToken(request); });
    host.on(kIdentity, L"pwa_storeDeviceTokenAndUserProfile", [this](const Message& request) {
        const auto user = service_.userOfDeviceToken(request.value(L"/pwaArgs/deviceToken"));
        if (user) setDefaultUser(*user);
        return user ? kSuccess : kRefusal;
    });
    host.on(kIdentity, L"pwa_logOutUserForClient",
            [this](const Message& request) { return logOut(request); });
    host.on(kIdentity, L"pwa_setProxyCredentialsInIVXLibSession",
            [this](const Message& request) { return setProxyCredentials(request); });
}

void IdentityApplet::setDefaultUser(const TestUser& user) {
    service_.enrol(user);
    const auto state = state_.lock();
    state->defaultUser = user;
    state->isTokenSaved = false;
}

void IdentityApplet::failNext(const std::wstring& code, const std::wstring& data, int count) {
    const auto state = state_.lock();
    state->failures.insert(state->failures.end(), count, {code, data});
}

void IdentityApplet::releaseAnswers() {
    const auto state = state_.lock();
    state->isHolding = false;
    for (const auto& [name, payload] : std::exchange(state->held, {}))
        host_.post(name, payload, kIdentity);
}

void IdentityApplet::serveSessions() {
    host_.on(kIdentity, L"pwa_openIVXLibSessionWithXMLParams",
             xmlOf(L"result", {{L"session", kSession}}));
    host_.on(kIdentity, L"pwa_openSession", xmlOf(L"result", {{L"session", L"device-session"}}));
    host_.on(kIdentity, L"pwa_getDeviceID",
             xmlOf(L"result", {{L"deviceId", kDeviceId}, {L"deviceName", kDeviceName}}));
    host_.on(kIdentity, L"pwa_getMachineHashedID", xmlOf(L"result", {{L"machineId", kMachineId}}));
    for (const auto command : {L"pwa_registerClientToGroup", L"pwa_setLicenseAgreementInformation",
                               L"pwa_closeIVXLibSession", L"pwa_closeSession"}) {
        host_.on(kIdentity, command, kSuccess);
    }
}

std::wstring IdentityApplet::getDefaultUser() {
    const auto state = state_.lock();
    const auto& user = state->defaultUser;
    if (!user) return kRefusal;
    if (!std::exchange(state->isTokenSaved, true))
        store_.saveDeviceToken(user->id, user->deviceToken());
    return xmlOf(L"result", {profileDataOf(*user)});
}

std::wstring IdentityApplet::fetchAccessToken(const Message& request) {
    if (!isFromClient(request)) return kRefusal;
    const auto user = defaultUser();
    Outcome outcome{kAccessDenied};
    if (const auto failure = nextFailure()) {
        outcome = *failure;
    } else if (user && user->id == request.value(L"/pwaArgs/userGUID")) {
        outcome = {L"success", service_.issueProfile(*user)};
    }
    return report(L"pwaui_fetchAccessTokenStatus",
                  xmlOf(L"result", {{L"responseCode", outcome.code}, {L"response", outcome.data}}));
}

std::wstring IdentityApplet::storeDeviceToken(const Message& request) {
    if (!isFromClient(request)) return kRefusal;
    const auto user = service_.userOfDeviceToken(request.value(L"/pwaArgs/deviceToken"));
    XmlElement data{L"IVXLibData"};
    Outcome outcome{kAccessDenied};
    if (const auto failure = nextFailure()) {
        outcome = *failure;
    } else if (user) {
        setDefaultUser(*user);
        outcome = {L"USER_AUTH_SUCCESS"};
        data.add(profileDataOf(*user, service_.issueProfile(*user)));
    }
    data.add({L"response", {{L"responseStatus", outcome.code}, {L"responseData", outcome.data}}});
    return report(L"pwaui_storeDeviceTokenResponse", xmlOf(L"result", {data}));
}

std::wstring IdentityApplet::logOut(const Message& request) {
    if (const auto user = defaultUser(); user && user->id == request.value(L"/pwaArgs/userGUID")) {
        state_.lock()->defaultUser.reset();
    }
    return report(L"pwaui_logOutUserForClientStatus",
                  xmlOf(L"result", {{L"response", L"success"}}));
}

std::wstring IdentityApplet::setProxyCredentials(const Message& request) {
    if (request.value(L"/pwaArgs/saveOnDisk") == L"true") {
        store_.saveProxyCredentials(fromBase64(request.value(L"/pwaArgs/userName")),
                                    fromBase64(request.value(L"/pwaArgs/userPassword")));
    }
    return kSuccess;
}

std::optional<IdentityApplet::Outcome> IdentityApplet::nextFailure() {
    const auto state = state_.lock();
    if (state->failures.empty()) return std::nullopt;
    Outcome failure = state->failures.front();
    state->failures.pop_front();
    return failure;
}

std::wstring IdentityApplet::report(const std::wstring& name, const std::wstring& payload) {
    const auto state = state_.lock();
    if (state->isHolding) {
        state->held.emplace_back(name, payload);
    } else {
        host_.post(name, payload, kIdentity);
    }
    return kSuccess;
}

}  // namespace k7::testbed
