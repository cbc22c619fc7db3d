// What the user answers when the proxy asks for credentials.
#include "messages/handlers/ProxyHandlers.h"

#include "core/clients/AnalyicsClient.h"
#include "core/context/ApplicationContext.h"
#include "identity/SignInStateMachine.h"
#include "messages/ProxySettings.h"
#include "messages/handlers/Handlers.h"
#include "panels/PanelsBLManager.h"
#include "processes/KPZClient.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

std::wstring proxyScrimHidden(const ContainerMessage& /*message*/) {
    log.info(L"Inside: ProxyScrimHiddenBroadcast..");
    ApplicationContext::getInstance().selfUpdateStateMachine().resumeAfterError();
    return L"true";
}

std::wstring proxyInputCancelled(const ContainerMessage& message) {
    log.info(L"Inside: ProxyInputCancelled..");
    const XMLParser context{message.xmlData};
    std::wstring initiator;
    if (!context.stringValueForXQuery(L"//initiatorContext/sourceID", initiator)) {
        log.warn(L"Failed in parsing xmldata in PoxyInputCancelled");
    }
    // Another process that asked for the prompt names its request, and waits for the answer.
    const bool isProcessRequest = initiator == L"CmdCntr_CoreExt" ||
                                  !context.valueOf(L"//initiatorContext/requestID").empty();
    if (isProcessRequest) {
        KPZClient::onProxyInputCancelled(message.xmlData);
    } else {
        ApplicationContext::getInstance().panelsManager().sendMessageToPanel(
            L"proxyInputCancelled", initiator, L"", /*isAsync=*/true);
    }
    return L"true";
}

}  // namespace

std::wstring ProxyDataBroadcast(const ContainerMessage& message) {
    constexpr auto kUpdated = L"proxyCredentialsUpdated";
    log.info(L"Inside: ProxyDataBroadcast..");
    ApplicationContext& context = ApplicationContext::getInstance();
    if (!StoreProxyDatainZPS(message.xmlData)) log.warn(L"Failed in StoreProxyDatainZPS");

    const XMLParser xml{message.xmlData};
    const ProxyCredentials proxy{xml.valueOf(L"//proxy-preferences/proxy-user"),
                                 xml.valueOf(L"//proxy-preferences/proxy-password")};
    context.session.proxy.set(proxy);

    AnalyicsClient{context}.sendMessageToYJT(kUpdated, message.xmlData, /*sync=*/true);
    setProxyCredentialsInView(proxy.user, proxy.password);
    KPZClient::sendProxySettingsChanged();
    context.panelsManager().broadcastToPanels(kUpdated, message.xmlData, /*isAsync=*/true);
    context.signInStateMachine().handleUIEvents(SignInStateMachine::UIEvent::ProxyCredentialsGiven);
    return L"true";
}

Routes proxyRoutes() {
    return {
        {L"ProxyDataBroadcast", ProxyDataBroadcast},
        {L"ProxyScrimHiddenBroadcast", proxyScrimHidden},
        {L"ProxyInputCancelled", proxyInputCancelled},
    };
}

}  // namespace k7::handlers
