// What the panels are told and asked.
#include "panels/PanelsBLManager.h"

#include <algorithm>

#include "core/JSManager.h"
#include "core/context/ApplicationContext.h"
#include "core/dialogs/ErrorDialogManager.h"
#include "core/host/ExternalGateway.h"
#include "identity/UserProfileData.h"
#include "panels/PanelBL.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"PanelsBLManager"};

constexpr bool kSync = false;
constexpr bool kAsync = true;
constexpr auto kScriptPanelsTimeLimit = 60s;

// Keeps the host core from passing a message on to the other processes.
constexpr auto kExemptCommandCenter =
    L"<xmlData><shouldExemptCmdCtr>true</shouldExemptCmdCtr></xmlData>";

// The script container gets these in a form of their own.
bool isOwnHandled(std::wstring_view name) {
    return name == L"UpdateUserProfile" || name == L"InvalidateUserProfile" ||
           name == L"SignInComplete";
}

bool refuses(const std::wstring& reply, const wchar_t* answerQuery) {
    return !reply.empty() && XMLParser{reply}.valueOf(answerQuery) == L"0";
}

}  // namespace

PanelsBLManager::PanelsBLManager(ApplicationContext& context) : context_{context} {
    log.trace(L"Constructor...");
}

PanelsBLManager::~PanelsBLManager() {
    log.trace(L"destructor...");
}

PanelsBLManager::Panels PanelsBLManager::allPanels() const {
    return lists_.lock()->all;
}

PanelsBLManager::Panels PanelsBLManager::loadedPanels() const {
    return lists_.lock()->loaded;
}

void PanelsBLManager::broadcastToPanels(const std::wstring& name, const std::wstring& payload,
                                        bool isAsync) {
    context_.sendMessageToCore(name, payload, isAsync);
    broadcastMessageToPanels(name, payload, isAsync);
}

void PanelsBLManager::broadcastMessageToPanels(const std::wstring& name,
                                               const std::wstring& payload, bool isAsync) {
    for (const auto& panel : loadedPanels()) sendToPanel(*panel, name, payload, isAsync);
    if (!isOwnHandled(name)) sendBroadcastDataToJSContainer(name, payload);
}

void PanelsBLManager::sendMessageToPanel(const std::wstring& name, const std::wstring& appletId,
                                         const std::wstring& payload, bool isAsync) {
    const Panels panels = loadedPanels();
    const auto found = std::ranges::find(panels, appletId, &PanelBL::appletId);
    if (found != panels.end()) sendToPanel(**found, name, payload, isAsync);
}

std::wstring PanelsBLManager::sendToPanel(const PanelBL& panel, const std::wstring& name,
                                          const std::wstring& payload, bool isAsync) {
    ContainerMessage message = panel.messageFor(name, payload);
    message.isAsync = isAsync;
    return context_.getExternalGateway().sendMessage(message);
}

void PanelsBLManager::sendBroadcastDataToJSContainer(const std::wstring& name,
                                                     const std::wstring& payload) {
    XmlElement data{L"data", {{L"message", name}}};
    if (!payload.empty()) {
        XmlElement wrapped{L"payload"};
        data.add(wrapped.addXml(payload) ? wrapped : XmlElement{L"payload", payload});
    }
    context_.jsManager().sendMessageToJSContainer(L"BroadcastData", data.toString());
}

void PanelsBLManager::processCommandLine(const std::wstring& commandLineXml) {
    broadcastMessageToPanels(L"ProcessCommandLine", commandLineXml, kSync);
}

void sendProcessCommandLineToCore(const std::wstring& commandLineXml) {
    ApplicationContext::getInstance().sendMessageToCore(L"ProcessCommandLine", commandLineXml,
                                                        kAsync);
}

bool PanelsBLManager::canQuit() {
    return handlePanelsRequestResponse(L"canQuit", L"/response/canQuit");
}

bool PanelsBLManager::canSelfUpdate() {
    return handlePanelsRequestResponse(L"canSelfUpdate", L"/response/canSelfUpdate");
}

bool PanelsBLManager::handlePanelsRequestResponse(const std::wstring& name,
                                                  const wchar_t* answerQuery) {
    for (const auto& panel : loadedPanels()) {
        if (refuses(sendToPanel(*panel, name, {}, kSync), answerQuery)) return false;
    }
    sendBroadcastDataToJSContainer(name, {});

    const std::wstring reply = context_.getExternalGateway().sendSyncMessageToTarget(
        applet::kPlugIn, applet::kVersion, name, {});
    log.trace(L"handlePanelsRequestResponse: received following response from dorrick plugin %s ",
              reply);
    if (!refuses(reply, answerQuery)) return true;
    log.info(L"handlePanelsRequestResponse: Dorrick Plugin returned false for message %s ", name);
    return false;
}

void PanelsBLManager::freezePanels() {
    broadcastMessageToPanels(L"freezePanel", {}, kAsync);
    context_.sendMessageToCore(L"freezePanel", kExemptCommandCenter, kAsync);
}

void PanelsBLManager::unFreezePanels() {
    broadcastMessageToPanels(L"unFreezePanel", {}, kAsync);
    context_.sendMessageToCore(L"unFreezePanel", kExemptCommandCenter, kAsync);
}

void PanelsBLManager::sendShuttingDown(bool exemptCommandCenter) {
    log.trace(L"Sending Shutting down message to all components");
    broadcastMessageToPanels(L"ShuttingDown", {}, kSync);
    context_.sendMessageToCore(L"ShuttingDown", exemptCommandCenter ? kExemptCommandCenter : L"",
                               kSync);
}

void PanelsBLManager::signInComplete(bool foundToken, const std::wstring& proxyUser,
                                     const std::wstring& proxyPassword) {
    waitForScriptPanels();
    if (isStopping()) return;

    const std::wstring signInData = xmlOf(
        L"SignInData",
        {{L"foundToken", foundToken},
         {L"proxy-preferences", {{L"proxy-user", proxyUser}, {L"proxy-password", proxyPassword}}}});
    log.trace(L"signin Complete msg is...%s", signInData);

    context_.sendMessageToCore(L"SignInComplete", signInData, kSync);
    context_.jsManager().sendMessageToJSContainer(
        L"SignInComplete", context_.getUserProfileData().getProfileData().value_or(L""));
    broadcastMessageToPanels(L"SignInComplete", signInData, kSync);
    log.info(
        L"LoadTimeLogs: Inside PanelsBLManager::signInComplete Sending signInComplete to Container "
        L"UI ");
    context_.sendAsyncMessageToUINative(L"SignInComplete");
}

void PanelsBLManager::waitForScriptPanels() {
    // Announced before the flag is read, so that a report in between still finds a waiter.
    if (isWaitingForPanels_.exchange(true)) return;
    const JSManager& scripts = context_.jsManager();
    const WaitResult result = scripts.isLoaded()
                                  ? WaitResult::Signalled
                                  : WaitforEvent(panelsLoadedEvent_, kScriptPanelsTimeLimit);
    isWaitingForPanels_ = false;

    if (result == WaitResult::TimedOut) {
        context_.sendAnalyticsEvent(L"OQZK_BROWSER_ERROR", {{L"app", L"YDH"}},
                                    L"OQZK_BROWSER_LOAD_TIMEOUT");
    }
    if (!scripts.isLoaded()) log.error(L"JS Panels are not loaded even after waitng for 1min");
}

void PanelsBLManager::stopWaitingForPanels() {
    SetEvnt(panelsLoadedEvent_);
}

void PanelsBLManager::onPanelsLoadComplete(const std::wstring& payload) {
    context_.jsManager().setLoaded(true);
    if (isWaitingForPanels_) {
        SetEvnt(panelsLoadedEvent_);
    } else {
        // An earlier failure says nothing about the next load.
        ResetEvnt(panelsLoadedEvent_);
    }

    // The scripts have missed whatever came before they were loaded.
    if (const std::wstring features = context_.services.featuresXml.copy(); !features.empty()) {
        sendBroadcastDataToJSContainer(L"UserContextData", features);
        const ExternalGateway& gateway = context_.getExternalGateway();
        gateway.sendAsyncMessageToTarget(L"HandleDevicePushNotificationStatus", {},
                                         gateway.appletID(), gateway.appletVersion());
    }
    if (const auto profile = context_.getUserProfileData().getProfileData()) {
        context_.jsManager().sendMessageToJSContainer(L"SignInComplete", *profile);
    }
    log.trace(L"Loaded Applet List XML is %s ....", payload);
}

void PanelsBLManager::signingOut() {
    const std::wstring payload =
        xmlOf(L"xmlData", {{L"guid", context_.getUserProfileData().userId()},
                           {L"explicit", context_.session.explicitSignOut ? 1 : 0}});
    broadcastToPanels(L"SigningOut", payload, kSync);
    context_.sendSyncMessageToUINative(L"SigningOut");
}

void PanelsBLManager::signOutComplete() {
    context_.sendMessageToCore(L"SignOutComplete", {}, kSync);
    broadcastMessageToPanels(L"SignedOut", {}, kSync);
    context_.sendSyncMessageToUINative(L"SignOutComplete");
    context_.errorDialogManager().clearDialogs();
}

void PanelsBLManager::showPanelView(int index) {
    log.trace(L"showPanelView...");
    const Panels panels = loadedPanels();
    if (index < 0 || index >= std::ssize(panels)) return;
    panels[index]->showView();
    panels[index]->updatePanelsVisitedStatus();
}

StringList PanelsBLManager::getPanelMenuList() {
    StringList menus;
    for (const auto& panel : allPanels()) menus.push_back(panel->getMenuList());
    return menus;
}

}  // namespace k7
