#include "panels/PanelBL.h"

#include "core/clients/AnalyticsEvents.h"
#include "core/host/ExternalGateway.h"
#include "core/payloads/AnalyticsEvent.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"PanelBL"};

constexpr std::wstring_view kIdSuffix = L"Panel_BL";

constexpr std::pair<std::wstring_view, const wchar_t*> kVisitEvents[] = {
    {L"Home", analyticsEvent::kHomeVisit},     {L"Apps", analyticsEvent::kAppsVisit},
    {L"Assets", analyticsEvent::kAssetsVisit}, {L"Files", analyticsEvent::kFilesVisit},
    {L"Fonts", analyticsEvent::kFontsVisit},   {L"Community", analyticsEvent::kMarblethVisit},
};

ContainerMessage onMainThread(ContainerMessage message) {
    message.mainThread = true;
    return message;
}

}  // namespace

PanelBL::PanelBL(const ExternalGateway& gateway, Descriptor descriptor)
    : gateway_{gateway},
      appletId_{std::move(descriptor.id)},
      version_{std::move(descriptor.version)},
      tabName_{std::move(descriptor.name)} {}

bool PanelBL::load() {
    log.trace(L"loading...%ls", appletId_);
    const std::wstring reply = gateway_.sendSyncMessage(coreRequest(L"LoadApplet"));
    log.trace(L"load response %ls", reply);
    instanceId_ = XMLParser{reply}.valueOf(L"//instanceID");
    if (!isLoaded()) log.trace(L"loading failed");
    return isLoaded();
}

void PanelBL::unload() const {
    log.trace(L"unloading...%ls", appletId_);
    log.trace(L"unload response %ls",
              gateway_.sendSyncMessage(onMainThread(coreRequest(L"UnloadApplet"))));
}

std::wstring PanelBL::getTabDisplayName() {
    log.trace(L"getTabDisplayName...%ls", appletId_);
    tabName_ = gateway_.sendSyncMessageToApplet(messageFor(L"GetTabDisplayName"));
    log.trace(L"getTabDisplayName response %ls", tabName_);
    const bool isUnanswered = tabName_.empty() || tabName_ == L"MethodNotFoundError";
    if (isUnanswered && appletId_.size() > kIdSuffix.size()) {
        tabName_ = appletId_.substr(0, appletId_.size() - kIdSuffix.size());
    }
    return tabName_;
}

void PanelBL::showView() const {
    log.trace(L"showView...%ls", appletId_);
    log.trace(L"tabName => %s", tabName_);
    for (const auto& [tabName, event] : kVisitEvents) {
        if (tabName != tabName_) continue;
        gateway_.sendSyncMessageToTarget(applet::kAnalytics, applet::kVersion,
                                         L"oqzk.analytics.ukq.sendEvent",
                                         AnalyticsEvent{.eventCode = event}.toXml());
    }
    log.trace(L"showView response %ls", gateway_.sendSyncMessageToApplet(onMainThread(
                                            messageFor(L"ShowView", L"<isvisible>1</isvisible>"))));
}

void PanelBL::updatePanelsVisitedStatus() const {
    ContainerMessage message =
        messageFor(L"UpdatePanelsVisitedStatus", XmlElement{L"TabId", appletId_}.toString());
    message.targetID = L"HomePanel_BL";
    gateway_.sendMessage(message);
}

std::wstring PanelBL::getMenuList() const {
    log.trace(L"getMenuList...%ls", appletId_);
    const std::wstring reply = gateway_.sendSyncMessageToApplet(messageFor(L"GetMenuList"));
    log.trace(L"GetMenuList response %ls", reply);
    return withIdentity(L"PanelMenuItemList", reply, L"menuItemList");
}

std::wstring PanelBL::getPreferancesMetadata() {
    log.trace(L"getPreferancesMetadata...");
    const std::wstring reply = gateway_.sendMessage(messageFor(L"GetPreferencesMetadata"));
    std::wstring metadata = withIdentity(L"PanelMetaData", reply, L"PanelPreferencesMetadata");
    hasPreferences_ = !metadata.empty();
    if (reply.empty() || !metadata.empty()) {
        log.trace(L"getPreferancesMetadata response %ls", metadata);
    }
    return metadata;
}

void PanelBL::createPrefsView() const {
    log.trace(L"createPrefsView...");
    log.trace(L"createPrefsView response %ls",
              gateway_.sendSyncMessage(onMainThread(messageFor(L"CreatePrefsView"))));
}

ContainerMessage PanelBL::messageFor(const std::wstring& name, const std::wstring& payload) const {
    return {.targetType = targetType::kApplet,
            .targetID = appletId_,
            .targetVersion = version_,
            .targetInstanceID = instanceId_,
            .message = name,
            .xmlData = payload};
}

ContainerMessage PanelBL::coreRequest(const std::wstring& name) const {
    XmlElement applet{L"applet"};
    applet.attribute(L"appletID", appletId_).attribute(L"appletVersion", version_);
    ContainerMessage message = messageFor(name, applet.toString());
    message.targetType = targetType::kCore;
    return message;
}

// The reply beside this panel's address, or the empty text when it is another kind of document.
std::wstring PanelBL::withIdentity(const wchar_t* rootName, const std::wstring& reply,
                                   std::wstring_view expectedRoot) const {
    if (reply.empty() || XMLParser{reply}.getRootNode().name() != expectedRoot) return {};
    XmlElement document{rootName,
                        {{L"id", appletId_}, {L"version", version_}, {L"instanceId", instanceId_}}};
    document.addXml(reply);
    return document.toString();
}

}  // namespace k7
