// Quitting and relaunching the client.
#include "messages/handlers/QuitHandlers.h"

#include "core/VandrelCommonUtils.h"
#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "messages/handlers/Handlers.h"
#include "panels/PanelsBLManager.h"
#include "panels/UniversalSettingsMenuHandler.h"
#include "utils/ProcessUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

XMLParser commandLineOf(const std::wstring& text) {
    XMLParser document{text};
    return document ? std::move(document) : XMLParser{L"<CommandLineArguments/>"};
}

// The request's own document, with who sent it.
XMLParser quitRequestOf(const ContainerMessage& message) {
    XMLParser request = commandLineOf(message.xmlData);
    request.addChildToNode(L"sourceID", message.sourceID, request.getRootNode());
    request.addChildToNode(L"sourceVersion", message.sourceVersion, request.getRootNode());
    return request;
}

std::wstring disableQuit(const ContainerMessage& message) {
    log.info(L"DisableQuit...%s", message.sourceID);
    ApplicationContext::getInstance().uiClient().switchQuit(false);
    return L"true";
}

std::wstring canQuitNow(const ContainerMessage& /*message*/) {
    return boolText(ApplicationContext::getInstance().quit.quitRequested);
}

std::wstring relaunchConfirmationDone(const ContainerMessage& /*message*/) {
    log.info(L"RelaunchConfirmationDone..");
    auto& context = ApplicationContext::getInstance();
    context.sendMessageToProcessExe(L"relaunchClicked", L"false");
    context.panelsManager().broadcastToPanels(L"Relaunching", L"", true);
    forceQuit({});
    return L"true";
}

}  // namespace

std::wstring enableQuit(const ContainerMessage& message) {
    log.info(L"EnableQuit...%s", message.sourceID);
    ApplicationContext::getInstance().uiClient().switchQuit(true);
    return L"true";
}

std::wstring quit(const ContainerMessage& message) {
    log.info(L"Inside: Quit");
    return boolText(
        ApplicationContext::getInstance().isQuitEnabled() &&
        UniversalSettingsMenuHandler::quitDesktopService(quitRequestOf(message).getXMLString()));
}

std::wstring forceQuit(const ContainerMessage& message) {
    log.info(L"Inside: ForceQuit");
    auto& context = ApplicationContext::getInstance();
    if (context.quit.quitting.exchange(true)) return L"false";
    context.sendSyncMessageToUINative(L"OnUIQuitConfirmation");

    XMLParser request = quitRequestOf(message);
    request.addChildToNode(L"forceQuit", L"true", request.getRootNode());
    if (VandrelCommonUtils::isDesktopAppRunning()) {
        ProcessUtils::killCurrentUserProcesses(L"Tessaly.exe");
    }
    return boolText(UniversalSettingsMenuHandler::quitDesktopService(request.getXMLString()));
}

void quitUIWithoutDialog() {
    XMLParser commandLine =
        commandLineOf(ApplicationContext::getInstance().launch.commandLineXml.copy());
    commandLine.addChildToNode(L"noQuitDialog", L"true", commandLine.getRootNode());
    UniversalSettingsMenuHandler::quitUI(commandLine.getXMLString());
}

Routes quitRoutes() {
    return {
        {L"EnableQuit", enableQuit}, {L"DisableQuit", disableQuit},
        {L"CanQuitNow", canQuitNow}, {L"Quit", quit},
        {L"ForceQuit", forceQuit},   {L"RelaunchConfirmationDone", relaunchConfirmationDone},
    };
}

}  // namespace k7::handlers
