// What the user's feature data decides: self-service installs, actions, and the panels to show.
#include "core/JSManager.h"
#include "core/context/ApplicationContext.h"
#include "messages/SelfService.h"
#include "messages/handlers/Handlers.h"
#include "messages/workflows/UserData.h"
#include "panels/JRVClientManager.h"
#include "panels/PanelsBLManager.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

std::wstring fetchUserContextData(const ContainerMessage& message) {
    log.info(L"Inside FetchUserContextData");
    fetchUserContextFromServer(
        XMLParser{message.xmlData}.isTrue(L"//UserContextDataArgs/KvdAutomountCall"), true);
    return L"Success";
}

std::wstring getActionsForId(const ContainerMessage& message) {
    log.info(L"Inside GetActionsForId");
    const XMLParser request{message.xmlData};
    const std::wstring id = request.valueOf(L"//data/actionListID");
    const std::wstring phase = request.valueOf(L"//data/phase");
    const auto lists = ApplicationContext::getInstance().features.appsActions.lock();
    const auto list = lists->find(id);
    return list == lists->end() ? std::wstring{} : valueIn(list->second, phase);
}

std::wstring askSelfService(const ContainerMessage& /*message*/) {
    return boolText(isSelfServiceInstallEnabled());
}

std::wstring initConfigResponse(const ContainerMessage& message) {
    log.info(L"Inside InitConfigResponse");
    ApplicationContext& context = ApplicationContext::getInstance();
    Guarded<std::set<std::wstring>> hiddenIds;
    const auto panels = updateVisiblePanels(message.xmlData, hiddenIds);
    if (panels) context.admin.reportedHiddenPanels.set(hiddenIds.copy());
    context.panelsManager().broadcastMessageToPanels(
        L"PanelsOPXData", context.jrvClientManager().getCachedOPXPanelsData(), true);
    if (panels) {
        for (const std::wstring& name : panels->hiddenPanelNames) {
            context.sendAnalyticsEvent(L"OQZK_PANEL_HIDDEN", {{L"PanelName", name}});
        }
    }
    return L"true";
}

}  // namespace

Routes userContextRoutes() {
    return {
        {L"FetchUserContextData", fetchUserContextData},
        {L"GetActionsForId", getActionsForId},
        {L"isSelfServiceInstallEnabled", askSelfService},
        {L"InitConfigResponse", initConfigResponse},
    };
}

}  // namespace k7::handlers
