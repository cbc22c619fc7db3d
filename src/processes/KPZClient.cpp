// The messages that the library sends of its own accord.
#include "processes/KPZClient.h"

#include "core/UserProcesses.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/UserProfileData.h"
#include "processes/CommandCenterClient.h"
#include "processes/Siblings.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using Kind = KPZClient::Kind;

const Log log{L"KPZClient"};

constexpr auto kSuccess = L"success";
constexpr auto kProxySettingsChanged = L"any.oqzk.app.ProxySettingsChanged";

ApplicationContext& context() {
    return ApplicationContext::getInstance();
}

void broadcast(const std::wstring& type, const XmlElement& document) {
    context().commandCenterClient().broadcast(type, document.toString());
}

void sendToFileSync(const std::wstring& type, const XmlElement& document) {
    context().commandCenterClient().sendToFileSync(type, document.toString());
}

void sendPlain(Kind kind, const std::wstring& type, const std::wstring& processCode) {
    context().commandCenterClient().sendToCommandCenter(
        type, KPZClient::buildMessageXml(kind, type).toString(), processCode);
}

XmlElement withProxy(XmlElement parent) {
    const ProxyCredentials proxy = context().getProxyCredentials();
    return parent.add(L"proxyuser", proxy.user).add(L"proxypassword", proxy.password);
}

XmlElement proxyPreferences() {
    return withProxy(XmlElement{L"preferences"});
}

XmlElement withUser(XmlElement parent, const UserProfile& user) {
    return parent.add(L"name", user.displayName)
        .add(L"email", user.email)
        .add(L"userid", user.userId)
        .add(L"accesstoken", user.accessToken);
}

XmlElement identityProfile(const UserProfile& user) {
    std::string base64;
    if (!user.profileJson.empty()) {
        utilEncodeDataInBase64(StringUtils::wideToUTF8String(user.profileJson), base64);
    }
    return {L"ivxprofile", StringUtils::UTF8StringToWide(base64)};
}

void sendUserIdToFileSync(const std::wstring& type, const std::wstring& userId) {
    sendToFileSync(type, KPZClient::buildMessageXml(Kind::Message, type).add(L"userid", userId));
}

std::wstring requestIdOf(const std::wstring& initiatorContext) {
    return XMLParser{initiatorContext}.valueOf(L"/initiatorContext/requestID");
}

}  // namespace

XmlElement KPZClient::buildMessageXml(Kind kind, const std::wstring& type,
                                      const std::wstring& status, bool includeProxy,
                                      const std::wstring& requestId) {
    XmlElement document{kind == Kind::Request   ? L"request"
                        : kind == Kind::Message ? L"message"
                                                : L"response"};
    if (!status.empty()) document.add(L"status", status);
    document.add(L"type", type);
    document.add(L"requestid", requestId.empty() ? StringUtils::generateGUIDString() : requestId);
    if (includeProxy) document.add(proxyPreferences());
    return document;
}

void KPZClient::sendMessageToTarget(const std::wstring& type, const std::wstring& processCode) {
    sendPlain(Kind::Message, type, processCode);
}

void KPZClient::sendRequestToTarget(const std::wstring& type, const std::wstring& processCode) {
    sendPlain(Kind::Request, type, processCode);
}

void KPZClient::sendPing(const std::wstring& processCode, const std::wstring& pingMessage) {
    sendMessageToTarget(pingMessage, processCode);
}

void KPZClient::requestProcessTermination(int waitSeconds, const std::wstring& processCode,
                                          const std::wstring& exeName,
                                          const std::wstring& messageType) {
    sendRequestToTarget(messageType, processCode);
    KillAllUserProcessInstances(waitSeconds, exeName);
}

void KPZClient::requestQznTermination() {
    requestProcessTermination(5, kQzn.processCode, kQzn.exeName,
                              L"qznprocess.TerminateServiceRequest");
}

std::wstring KPZClient::requestFileSyncShutdown(bool isUpdate) {
    constexpr auto type = L"sync.in.request.app.shutdown";
    const XmlElement document =
        buildMessageXml(Kind::Message, type).add(L"reason", isUpdate ? L"update" : L"quit");
    sendToFileSync(type, document);
    return document.toString();
}

void KPZClient::broadcastMessage(const std::wstring& type, const std::wstring& status) {
    broadcast(type, buildMessageXml(Kind::Message, type, status));
}

void KPZClient::broadcastStartedUp() {
    broadcastMessage(L"any.zrws.app.StartedUp", kSuccess);
}

void KPZClient::broadcastLaunched() {
    broadcastMessage(L"any.zrws.app.Launched", kSuccess);
}

void KPZClient::broadcastShuttingDown() {
    broadcastMessage(L"any.oqzk.app.ShuttingDown", kSuccess);
}

void KPZClient::broadcastSignedIn() {
    constexpr auto type = L"any.zrws.app.SignedIn";
    const UserProfile user = context().getUserProfileData().copy();
    broadcast(type, withUser(buildMessageXml(Kind::Message, type, kSuccess), user)
                        .add(identityProfile(user))
                        .add(proxyPreferences()));
}

void KPZClient::requestAuthGrant() {
    constexpr auto type = L"sync.in.request.auth.grant";
    const UserProfile user = context().getUserProfileData().copy();
    sendToFileSync(
        type,
        withProxy(withUser(buildMessageXml(Kind::Message, type), user)).add(identityProfile(user)));
}

void KPZClient::requestAuthUpdate() {
    log.info(L"Message from tessaly to pellora to update accessToken");
    constexpr auto type = L"sync.in.request.auth.update";
    const UserProfile user = context().getUserProfileData().copy();
    sendToFileSync(type,
                   withUser(buildMessageXml(Kind::Message, type), user).add(identityProfile(user)));
}

void KPZClient::requestAuthInvalidate() {
    log.info(L"Message from tessaly to pellora to invalidate AccessToken");
    sendUserIdToFileSync(L"sync.in.request.auth.invalidate",
                         context().getUserProfileData().userId());
}

void KPZClient::requestAuthRevoke(const std::wstring& userId) {
    log.info(L"Message from tessaly to pellora to revoke authorization");
    sendUserIdToFileSync(L"sync.in.request.auth.revoke", userId);
}

void KPZClient::sendProxySettingsChanged() {
    broadcast(kProxySettingsChanged,
              buildMessageXml(Kind::Message, kProxySettingsChanged, kSuccess, true));

    log.info(L"Message from tessaly to pellora to update ProxyCredentials");
    constexpr auto type = L"sync.in.notify.proxy.update";
    sendToFileSync(type, withProxy(buildMessageXml(Kind::Message, type)));
}

void KPZClient::onProxyInputCancelled(const std::wstring& initiatorContext) {
    broadcast(kProxySettingsChanged,
              buildMessageXml(Kind::Message, kProxySettingsChanged, L"cancelled", false,
                              requestIdOf(initiatorContext)));
}

void KPZClient::ackPromptProxySettings(const std::wstring& initiatorContext) {
    // The peer expects the acknowledgement under the request's own name.
    constexpr auto type = L"oqzk.app.PromptProxySettingsRequest";
    sendToFileSync(type, buildMessageXml(Kind::Response, type, kSuccess, false,
                                         requestIdOf(initiatorContext)));
}

void KPZClient::sendToPXREngine(const std::wstring& name, const std::wstring& payload) {
    context().getExternalGateway().sendAsyncMessageToTarget(
        name, payload, applet::kNotificationEngine, applet::kVersion);
}

std::wstring KPZClient::localizeInUI(const std::wstring& reference) {
    return context().sendSyncMessageToUINative(L"GetLocalizedString",
                                               xmlOf(L"localize", {{L"key", reference}}));
}

void KPZClient::postUpdateNotification(bool isAutoUpdate) {
    const std::wstring product =
        xmlOf(L"product", {{L"productName", L"Tessaly"},
                           {L"isSelfUpdate", true},
                           {L"isAutoUpdate", isAutoUpdate},
                           XmlElement{L"iconInfo"}.attribute(L"iconId", L"OQZK"),
                           {L"ProdInfoURL", localizeInUI(L"$$$/OQZK/goTessalyApp")}});
    const XmlElement notification{L"notification",
                                  {{L"type", L"APPS_NOTIFICATIONS"},
                                   {L"sub-type", L"UPDATE_INSTALL_NOTIFICATIONS"},
                                   {L"source-context", L"K7CONTAINER"},
                                   {L"payload", product}}};
    context().getExternalGateway().sendAsyncMessageToTarget(
        L"oqzk.notifications",
        XmlElement{L"NEMessage"}
            .attribute(L"action", L"PostNotification")
            .add(notification)
            .toString(),
        applet::kNotificationClient, applet::kVersion);
}

}  // namespace k7
