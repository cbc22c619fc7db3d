// Bringing up the client's window and its proxy dialog, and what the window lets the user do.
#include "messages/handlers/WindowHandlers.h"

#include "core/VandrelCommonUtils.h"
#include "core/clients/ContainerUIClient.h"
#include "core/clients/PrefsClient.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/SignInStateMachine.h"
#include "messages/handlers/Handlers.h"
#include "panels/PanelsBLManager.h"
#include "utils/CommandLine.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7::handlers {
namespace {

void ensureDesktopApp(const StringList& arguments = {}) {
    if (VandrelCommonUtils::isDesktopAppRunning()) return;
    VandrelCommonUtils::launchDesktopApp(arguments, {}, true);
}

StringList skipArgumentsOf(const std::wstring& payload) {
    const XMLParser xml{payload};
    const XMLNode skipArgs = xml ? xml.getNodeForXQuery(L"//skipArgs") : XMLNode{};
    if (!skipArgs) return {};
    StringList arguments;
    for (const auto& [name, text] : xml.getMapFromNode(skipArgs)) {
        arguments.push_back(L"--" + name + L'=' + inQuotes(text));
    }
    return arguments;
}

std::wstring enableSignOut(const ContainerMessage& /*message*/) {
    log.info(L"Inside: EnableSignOut");
    auto& context = ApplicationContext::getInstance();
    context.session.signOutEnabled = true;
    context.uiClient().enableSignOut();
    context.signInStateMachine().onSignOutEnabled();
    return L"true";
}

std::wstring disableSignOut(const ContainerMessage& /*message*/) {
    log.info(L"Inside: DisableSignOut");
    auto& context = ApplicationContext::getInstance();
    context.session.signOutEnabled = false;
    context.uiClient().disableSignOut();
    return L"true";
}

std::wstring enableMainWindowToHide(const ContainerMessage& /*message*/) {
    ApplicationContext::getInstance().uiClient().enableMainWindowToHide();
    return L"true";
}

std::wstring disableMainWindowToHide(const ContainerMessage& /*message*/) {
    ApplicationContext::getInstance().uiClient().disableMainWindowToHide();
    return L"true";
}

std::wstring clearPrefCache(const ContainerMessage& message) {
    log.info(L"ClearPrefCache of BL %s", message.xmlData);
    const bool global =
        StringUtils::toInt64(XMLParser{message.xmlData}.valueOf(L"/message/global")) != 0;
    auto& context = ApplicationContext::getInstance();
    PrefsClient{context.getExternalGateway(), L"com.orvex.oqz"}.clearPrefCache(global);
    context.getAppPrefs().clearPrefCache(global);
    return L"true";
}

}  // namespace

std::wstring showContainerWindow(const ContainerMessage& message) {
    log.info(L"Inside: ShowContainerWindow:%s", message.xmlData);
    ensureDesktopApp(skipArgumentsOf(message.xmlData));
    ApplicationContext::getInstance().sendAsyncMessageToUINative(L"ShowContainerWindow");
    return L"true";
}

std::wstring showProxyDialog(const ContainerMessage& message) {
    log.info(L"Inside: ShowProxyDialog");
    ensureDesktopApp();
    auto& context = ApplicationContext::getInstance();
    context.panelsManager().broadcastMessageToPanels(L"ShowingProxyDialog", L"", false);
    context.uiClient().showProxyDialog(
        xmlOf(L"initiatorContext", {{L"sourceID", message.sourceID},
                                    {L"sourceInstanceID", message.sourceInstanceID},
                                    {L"sourceVersion", message.sourceVersion}}));
    return L"true";
}

Routes windowRoutes() {
    return {
        {L"ShowContainerWindow", showContainerWindow},
        {L"ShowProxyDialog", showProxyDialog},
        {L"EnableSignOut", enableSignOut},
        {L"DisableSignOut", disableSignOut},
        {L"EnableMainWindowToHide", enableMainWindowToHide},
        {L"DisableMainWindowToHide", disableMainWindowToHide},
        {L"ClearPrefCache", clearPrefCache},
    };
}

}  // namespace k7::handlers
