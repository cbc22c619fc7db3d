#include "messages/ProxySettings.h"

#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/SignInStateMachine.h"
#include "messages/handlers/Handlers.h"
#include "store/MessageHandler.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using handlers::log;

std::optional<ProxyCredentials> retriveProxyDataFromZPS() {
    MessageHandler store;
    std::string user, password;
    if (!store.ZPSGetValueForKey("QEBO", "ProxyCredentials", "ProxyUsername", user)) {
        log.trace(L"proxyUsername retrival failed in retriveProxyDataFromZPS");
        return std::nullopt;
    }
    if (!store.ZPSGetValueForKey("QEBO", "ProxyCredentials", "ProxyPassword", password)) {
        log.trace(L"proxyPassword retrival failed in retriveProxyDataFromZPS");
        return std::nullopt;
    }
    return ProxyCredentials{StringUtils::UTF8StringToWide(user),
                            StringUtils::UTF8StringToWide(password)};
}

}  // namespace

bool useSavedProxyCredentials() {
    const auto saved = retriveProxyDataFromZPS();
    if (!saved) return false;
    ApplicationContext::getInstance().session.proxy.set(*saved);
    setProxyCredentialsInView(saved->user, saved->password);
    return true;
}

void setProxyCredentialsInView(const std::wstring& user, const std::wstring& password) {
    ApplicationContext& context = ApplicationContext::getInstance();
    const std::wstring payload = xmlOf(L"data", {{L"user", user}, {L"password", password}});
    context.getExternalGateway().sendSyncMessage({.targetType = targetType::kApplet,
                                                  .targetID = L"Dravix_UIX",
                                                  .targetVersion = applet::kVersion,
                                                  .targetInstanceID = L"UIXInstance",
                                                  .message = L"SetProxyCredentials",
                                                  .xmlData = payload});
    context.sendAsyncMessageToUINative(L"SetProxyCredentials", payload);
}

bool StoreProxyDatainZPS(const std::wstring& proxyPreferences) {
    const XMLParser xml{proxyPreferences};
    if (!xml) log.warn(L"Failed in init xml in StoreProxyDatainZPS");

    ProxyCredentials proxy;
    if (!xml.stringValueForXQuery(L"//proxy-preferences/proxy-user", proxy.user) ||
        !xml.stringValueForXQuery(L"//proxy-preferences/proxy-password", proxy.password)) {
        log.warn(L"Failed to retreive proxy-user from the input xml in StoreProxyDatainZPS");
        return false;
    }
    std::wstring save;
    if (!xml.stringValueForXQuery(L"//proxy-preferences/fSaveProxyCredentials", save)) {
        log.warn(
            L"Failed to retreive fSaveProxyCredentials from the input xml in StoreProxyDatainZPS");
        return false;
    }

    ApplicationContext& context = ApplicationContext::getInstance();
    context.session.proxy.set(proxy);
    context.launch.storedProxyCredentialsFound = true;
    context.signInStateMachine().identityLibrary().setProxyCredentials(proxy.user, proxy.password,
                                                                       save == L"true");
    return true;
}

}  // namespace k7
