// The panels: their load reports, their tabs, and what the administrator hides of them.
#include <algorithm>

#include "core/VandrelCommonUtils.h"
#include "core/context/ApplicationContext.h"
#include "core/dialogs/ErrorDialogManager.h"
#include "identity/SignInStateMachine.h"
#include "messages/SelfUpdateLaunch.h"
#include "messages/handlers/Handlers.h"
#include "messages/handlers/WindowHandlers.h"
#include "panels/PanelsBLManager.h"
#include "panels/UniversalSettingsMenuHandler.h"
#include "processes/components/QZComponentManager.h"
#include "selfupdate/SelfUpdatePolicy.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

PanelsBLManager& panels() {
    return ApplicationContext::getInstance().panelsManager();
}

std::wstring hostLoadComplete(const ContainerMessage& /*message*/) {
    log.info(L"Inside HostLoadComplete");
    return L"true";
}

std::wstring panelsLoadComplete(const ContainerMessage& message) {
    log.info(L"Inside PanelsLoadComplete");
    panels().onPanelsLoadComplete(message.xmlData);
    return L"true";
}

std::wstring reportLoadError(const wchar_t* subCode, StringMap parameters = {}) {
    parameters[L"app"] = L"YDH";
    ApplicationContext::getInstance().sendAnalyticsEvent(L"OQZK_BROWSER_ERROR", parameters,
                                                         subCode);
    panels().stopWaitingForPanels();
    return L"true";
}

std::wstring hostLoadError(const ContainerMessage& /*message*/) {
    log.warn(L"Inside: HostLoadError");
    return reportLoadError(L"OQZK_BROWSER_HOST_LOAD_ERROR");
}

std::wstring panelsLoadError(const ContainerMessage& message) {
    log.warn(L"Inside: PanelsLoadError");
    StringMap parameters;
    if (const XMLParser xml{message.xmlData}) parameters[L"panel"] = xml.valueOf(L"//id");
    return reportLoadError(L"OQZK_BROWSER_PANEL_LOAD_ERROR", std::move(parameters));
}

std::wstring init(const ContainerMessage& message) {
    log.info(L"Inside Init");
    std::wstring payload = message.xmlData;
    if (XMLParser xml{payload}) {
        xml.addChildToNode(L"uiInstanceID", message.sourceInstanceID, xml.getRootNode());
        payload = xml.getXMLString();
    }
    panels().broadcastMessageToPanels(message.message, payload, true);
    return L"true";
}

// A new UI knows nothing of the errors that came up before it.
std::wstring uiPanelsLoaded(const ContainerMessage& message) {
    log.info(L"Inside UIPanelsLoaded");
    auto& context = ApplicationContext::getInstance();
    const SignInErrorState error = context.signInStateMachine().errorState();
    ErrorDialogManager& dialogs = context.errorDialogManager();
    if (error == SignInErrorState::IVX_PROXY_ERROR_STATE) {
        showProxyDialog(message);
    } else if (!dialogs.isOnline() || error != SignInErrorState::IVX_ERROR_NONE) {
        dialogs.repeatFrontDialog();
    }
    context.componentManager().updateComponentUi();
    return L"true";
}

std::wstring onRenderProcessTerminated(const ContainerMessage& message) {
    log.info(L"Inside: OnRenderProcessTerminated");
    auto& context = ApplicationContext::getInstance();
    if (context.signInStateMachine().state() != SignInState::SIGNED_IN_STATE) {
        ContainerMessage restart = message;
        restart.message = L"StartSignInWorkflow";
        context.handleMessage(restart);
    }
    context.ui.preferencesViewShown = false;
    panels().broadcastMessageToPanels(message.message, message.xmlData, true);
    if (isSelfUpdateEnabled()) {
        context.selfUpdateStateMachine().launchWorkflow(getZNTAVOLibraryPath(), true, true);
    }
    return L"true";
}

// A panel load holds no lock while it waits for the host, so the dialog keeps no request waiting.
std::wstring showingCorruptionDialog(const ContainerMessage& /*message*/) {
    log.info(L" Inside ShowingCorruptionDialog");
    return {};
}

// A broadcast may name another broadcast, which runs while the outer one still holds its payload.
// Nested without end, they would take all the memory there is.
class NestedBroadcast {
public:
    static constexpr int kMost = 8;

    NestedBroadcast() { ++depth_; }
    ~NestedBroadcast() { --depth_; }
    NestedBroadcast(const NestedBroadcast&) = delete;
    NestedBroadcast& operator=(const NestedBroadcast&) = delete;

    static bool isTooDeep() { return depth_ == kMost; }

private:
    static thread_local int depth_;
};
thread_local int NestedBroadcast::depth_ = 0;

std::wstring broadCastMessageToAllPanels(const ContainerMessage& message) {
    log.info(L"Inside BroadCastMessageToAllPanels");
    if (NestedBroadcast::isTooDeep()) {
        log.warn(L"Broadcasts are nested too deeply. Ignoring request");
        return L"false";
    }
    const NestedBroadcast nested;
    const XMLParser xml{message.xmlData};
    if (!xml) {
        log.warn(L"Unable to parser input xml!!");
        return L"false";
    }
    ContainerMessage broadcast{.xmlData = xml.valueOf(L"//xmlData/payload")};
    if (!xml.stringValueForXQuery(L"//xmlData/message", broadcast.message)) {
        log.warn(L"Message Name is missing in the input xml!!");
        return L"false";
    }
    ApplicationContext::getInstance().handleMessage(broadcast);
    panels().broadcastToPanels(broadcast.message, broadcast.xmlData, false);
    return L"true";
}

std::wstring showingPanelPreferences(const ContainerMessage& message) {
    UniversalSettingsMenuHandler::showPreferences();
    ApplicationContext::getInstance().sendSyncMessageToUINative(L"ShowingPanelPreferences",
                                                                message.xmlData);
    return L"true";
}

// The request is served all the same.
XMLParser readTabRequest(const ContainerMessage& message) {
    XMLParser request{message.xmlData};
    if (!request) log.warn(L"Input Xml is not Valid");
    return request;
}

std::wstring showTab(const ContainerMessage& message) {
    log.info(L"Inside ShowTab");
    readTabRequest(message);
    panels().switchTab(message.xmlData);
    return L"true";
}

std::wstring showTabSilently(const ContainerMessage& message) {
    log.info(L"Inside ShowTabSilently");
    readTabRequest(message);
    panels().switchTabSilently(message.xmlData);
    return L"true";
}

std::wstring switchTabAndLaunchVarnokIfNotRunning(const ContainerMessage& message) {
    log.trace(L"Inside switchTabAndLaunchVarnokIfNotRunning");
    const XMLParser request = readTabRequest(message);
    if (VandrelCommonUtils::isDesktopAppRunning()) {
        panels().switchTabSilently(message.xmlData);
        ApplicationContext::getInstance().sendAsyncMessageToUINative(L"ShowContainerWindow");
    } else {
        VandrelCommonUtils::launchDesktopApp(
            {L"--appletID=" + withUIAppletIds(request.valueOf(L"//data/TabId"))}, {}, true);
    }
    return L"true";
}

std::wstring fetchDefaultPanel(const ContainerMessage& /*message*/) {
    const std::wstring featuresXml = ApplicationContext::getInstance().services.featuresXml.copy();
    if (featuresXml.empty()) {
        log.error(L"fetchdefaultpanel: User context is empty");
        return {};
    }
    const XMLParser features{featuresXml};
    if (!features) return {};

    std::wstring panel = features.valueOf(
        L"(//feature-response/feature-entry[@id='com.orvex.qebo.oqz.v1.defaultPanel'])[1]"
        L"[@state='ENABLED']/data");
    if (panel == L"SPanel_UI" &&
        features.nodeExistsXQuery(
            L"//feature-response/feature-entry[@id='com.orvex.qebo.oqz.v1.stockPanelVisible']"
            L"[@state='false']")) {
        panel.clear();
    }
    log.info(L"fetchdefaultpanel: returning value as %s", panel);
    return panel;
}

// "AppsPanel_BL" gives "appspanel".
std::wstring panelName(std::wstring_view id) {
    return StringUtils::toLower(id.substr(0, id.find(L'_')));
}

std::wstring isPanelMasked(const ContainerMessage& message) {
    log.info(L"Inside IsPanelMasked");
    const AdminSettings& admin = ApplicationContext::getInstance().admin;
    return boolText(admin.itAdminMaskedPanels.lock()->contains(panelName(message.xmlData)));
}

std::wstring isPanelHidden(const ContainerMessage& message) {
    log.info(L"Inside IsPanelHidden");
    const std::wstring& id = message.xmlData;
    if (id.empty()) return L"false";

    const auto hidden = ApplicationContext::getInstance().admin.hiddenPanels();
    if (hidden.contains(StringUtils::toLower(id))) {
        log.trace(L"Inside IsPanelHidden: Hidden Panel ID - %s", id);
        return L"true";
    }
    const std::wstring name = panelName(id);
    if (std::ranges::find(hidden, name, panelName) == hidden.end()) return L"false";
    log.trace(L"Inside IsPanelHidden: Hidden Panel name - %s", name);
    return L"true";
}

}  // namespace

Routes panelRoutes() {
    return {
        {L"HostLoadComplete", hostLoadComplete},
        {L"PanelsLoadComplete", panelsLoadComplete},
        {L"HostLoadError", hostLoadError},
        {L"PanelsLoadError", panelsLoadError},
        {L"Init", init},
        {L"UIPanelsLoaded", uiPanelsLoaded},
        {L"OnRenderProcessTerminated", onRenderProcessTerminated},
        {L"ShowingCorruptionDialog", showingCorruptionDialog},
        {L"BroadCastMessageToAllPanels", broadCastMessageToAllPanels},
        {L"ShowingPanelPreferences", showingPanelPreferences},
        {L"ShowTab", showTab},
        {L"ShowTabSilently", showTabSilently},
        {L"switchTabAndLaunchVarnokIfNotRunning", switchTabAndLaunchVarnokIfNotRunning},
        {L"FetchDefaultPanel", fetchDefaultPanel},
        {L"IsPanelMasked", isPanelMasked},
        {L"IsPanelHidden", isPanelHidden},
    };
}

}  // namespace k7::handlers
