// The menus of the window, and the user's other clicks that lead out of a view.
#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "messages/handlers/Handlers.h"
#include "panels/PanelsBLManager.h"
#include "panels/UniversalSettingsMenuHandler.h"
#include "processes/CommandCenterClient.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7::handlers {
namespace {

std::wstring buildMenuLists(ApplicationContext& context) {
    XmlElement lists{L"PanelMenuLists"};
    if (context.selfUpdateStateMachine().isRunning()) return lists.toString();
    for (const std::wstring& menu : context.panelsManager().getPanelMenuList()) {
        XmlElement menus{L"PanelMenus"};
        if (!menu.empty() && menus.addXml(menu)) lists.add(menus);
    }
    return lists.toString();
}

std::wstring getPanelMenuList(const ContainerMessage& /*message*/) {
    log.trace(L"GetPanelMenuList");
    auto& context = ApplicationContext::getInstance();
    if (!context.ui.menuListIdle.exchange(false)) {
        log.trace(L"GetPanelMenuList: Already in progress. Ignoring Request.");
        return {};
    }
    std::wstring lists;
    log.catching(L"GetPanelMenuList", [&] { lists = buildMenuLists(context); });
    context.ui.menuListIdle = true;
    return lists;
}

std::wstring getHiddenPanelListXml(const ContainerMessage& /*message*/) {
    XmlElement panels{L"panels"};
    for (const std::wstring& id : ApplicationContext::getInstance().admin.hiddenPanels()) {
        panels.add(L"panel", id);
    }
    return panels.toString();
}

std::wstring containerMenuItemClicked(const ContainerMessage& message) {
    UniversalSettingsMenuHandler::handleMenuItemClick(
        XMLParser{message.xmlData}.valueOf(L"//context"));
    return L"true";
}

std::wstring isMenuItemWithContextEnabled(const ContainerMessage& message) {
    return ApplicationContext::getInstance().uiClient().isMenuItemWithContextEnabled(
        message.xmlData);
}

std::wstring handleOSClick(const ContainerMessage& /*message*/) {
    ApplicationContext::getInstance().commandCenterClient().sendToTrayNotificationManager(
        L"handleOSClick", xmlOf(L"data"));
    return L"true";
}

std::wstring closeTranslucentDialogAndHideOneUpView(const ContainerMessage& /*message*/) {
    auto& context = ApplicationContext::getInstance();
    const bool isOneUp = context.getActionMessageRecord().hasActionMessage();
    context.sendSyncMessageToUINative(isOneUp ? L"HideOneUpView" : L"CloseTranslucentView");
    return L"true";
}

}  // namespace

Routes menuRoutes() {
    return {
        {L"GetPanelMenuList", getPanelMenuList},
        {L"GetHiddenPanelListXml", getHiddenPanelListXml},
        {L"ContainerMenuItemClicked", containerMenuItemClicked},
        {L"IsMenuItemWithContextEnabled", isMenuItemWithContextEnabled},
        {L"handleOSClick", handleOSClick},
        {L"CloseTranslucentDialogAndHideOneUpView", closeTranslucentDialogAndHideOneUpView},
    };
}

}  // namespace k7::handlers
