#include "messages/assetdrive/KvdSessions.h"

#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/SignInAppBLManager.h"
#include "identity/UserProfileData.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7::assetdrive {
namespace {

const Log log{L"VandrelMessageHandler"};

constexpr auto kArguments = L"pwaArgs";

SignInAppBLManager signInApplet() {
    return SignInAppBLManager{ApplicationContext::getInstance()};
}

std::wstring userId() {
    return ApplicationContext::getInstance().getUserProfileData().userId();
}

}  // namespace

std::optional<std::wstring> openSession() {
    log.trace(L"openSession");
    const ExternalGateway& gateway = ApplicationContext::getInstance().getExternalGateway();
    const XMLParser reply{signInApplet().openSession(
        xmlOf(kArguments, {{L"callerID", applet::kLibrary},
                           {L"callerType", targetType::kApplet},
                           {L"callerVersion", applet::kVersion},
                           {L"callerInstanceID", gateway.appletInstanceID()},
                           {L"userAgent", L"HX"},
                           {L"sessionType", 1}}))};
    if (!reply) return std::nullopt;
    return reply.valueOf(L"//result/sessionID");
}

void closeKvdSession(const std::wstring& session) {
    signInApplet().closeSession(xmlOf(kArguments, {{L"sessionID", session}}));
}

void fetchKvdCredentials(const std::wstring& session, const std::wstring& url) {
    if (session.empty()) return;
    const std::wstring reply = signInApplet().fetchUserCredentials(
        xmlOf(kArguments, {{L"sessionID", session}, {L"kvdURL", url}, {L"userGUID", userId()}}));
    log.warn(L"FetchUserCredentials returned with %s", reply);
}

void authorizeKvdUser(const std::wstring& session, const std::wstring& url,
                      const std::wstring& userName, const std::wstring& password) {
    signInApplet().authorizeKVDUser(xmlOf(kArguments, {{L"kvdURL", url},
                                                       {L"sessionID", session},
                                                       {L"userGUID", userId()},
                                                       {L"userName", userName},
                                                       {L"password", password}}));
}

void signOutOfKvdSession(const std::wstring& session) {
    signInApplet().signOutUser(
        xmlOf(kArguments, {{L"sessionID", session}, {L"userGUID", userId()}}));
}

}  // namespace k7::assetdrive
