// Turns the feature service's response into the context's switches and the managers' settings.
#include <algorithm>

#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "core/payloads/PayloadText.h"
#include "panels/JRVClientManager.h"
#include "panels/relays/QZDetectProxyServer.h"
#include "processes/QznHandler.h"
#include "processes/components/QZComponentManager.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"ApplicationContext"};

constexpr std::wstring_view kIdPrefix = L"com.orvex.qebo.oqz.v1.";

struct Entry {
    std::wstring state;
    std::wstring data;

    bool isEnabled() const { return state == L"ENABLED"; }
    bool isDisabled() const { return state == L"DISABLED"; }
    bool hasStateInAnyCase(std::wstring_view word) const {
        return StringUtils::equalsIgnoringCase(state, word);
    }
};

std::wstring valueXml(bool flag) {
    return XmlElement{L"value", flag}.toString();
}

void applyFiles(ApplicationContext& context, const Entry& entry) {
    context.sendSyncMessageToUINative(L"FilesEnabled", valueXml(entry.isEnabled()));
}

void applyUseCdnUrl(ApplicationContext& context, const Entry& entry) {
    context.features.useCdnUrl = entry.hasStateInAnyCase(L"true");
}

void applyUseSluvane(ApplicationContext& context, const Entry& entry) {
    context.features.useSluvane = entry.isEnabled();
}

void applyUpToDateCheckbox(ApplicationContext& context, const Entry& entry) {
    const bool show = entry.hasStateInAnyCase(L"TRUE");
    context.features.showAlwaysUpToDateCheckbox = show;
    context.sendSyncMessageToUINative(
        L"updateAlwaysUpToDateCheckBox",
        xmlOf(L"message", {{L"featureState", show ? L"enabled" : L"disabled"}}));
}

void applyUpToDateDefault(ApplicationContext& context, const Entry& entry) {
    context.features.alwaysUpToDateDefault = entry.hasStateInAnyCase(L"ON");
}

void applyAssetDrive(ApplicationContext& context, const Entry& entry) {
    context.features.kvdEnabled = !entry.isDisabled();
    context.sendAsyncMessageToUINative(L"VozKvdEnabled", valueXml(!entry.isDisabled()));
}

void applyAssetDriveAutoMount(ApplicationContext& context, const Entry& entry) {
    context.features.kvdAutoMountEnabled = !entry.isDisabled();
    context.sendAsyncMessageToUINative(L"VozAutoMountEnabled", valueXml(!entry.isDisabled()));
}

void applyAssetDrivePreferences(ApplicationContext& context, const Entry& entry) {
    // The data is a run of elements without a root.
    const XMLParser prefs{L"<kvdPrefs>" + entry.data + L"</kvdPrefs>"};
    context.sendAsyncMessageToUINative(
        L"VozKvdPreferences",
        xmlOf(L"VozKvdPreferences", {{L"kvdHost", prefs.valueOf(L"//host")},
                                     {L"kvdPort", prefs.valueOf(L"//port")},
                                     {L"kvdDrive", prefs.valueOf(L"//driveletter")},
                                     {L"kvdUseSsl", prefs.valueOf(L"//usessl")},
                                     {L"damRoot", prefs.valueOf(L"//damroot")}}));
}

void applyBackoff(ApplicationContext& context, const Entry& entry) {
    context.features.exponentialBackoffEnabled = entry.state == L"true";
}

void applyMaxLockout(ApplicationContext& context, const Entry& entry) {
    if (!entry.isEnabled() || entry.data.empty()) return;
    context.features.maxLockoutSeconds = std::max(leadingNumber(entry.data), 0);
}

void applyAppsActions(ApplicationContext& context, const Entry& entry) {
    const XMLParser lists{entry.data};
    for (const XMLNode& list : lists.getNodeListForXQuery(L"//actionLists/actionList")) {
        StringMap phases;
        for (const XMLNode& actions : list.select(L".//actions")) {
            phases[actions.attribute(L"phase")] = actions.xml();
        }
        context.features.appsActions.lock()->emplace(list.attribute(L"id"), std::move(phases));
    }
}

void applyWebDetection(ApplicationContext& context, const Entry& entry) {
    if (entry.isEnabled()) {
        context.webProxyRelay().qzDetectContextData(entry.data);
    } else {
        context.webProxyRelay().endQZDetectWorkflow();
    }
}

void applyJrvDetection(ApplicationContext& context, const Entry& entry) {
    if (entry.isEnabled() && !context.admin.hidesPanel(L"appspanel")) {
        log.info(L"JRV Detection is enabled");
        context.jrvProxyRelay().qzDetectContextData(entry.data);
        return;
    }
    log.info(L"JRV Detection is disabled");
    JRVClientManager::disconnect();
    context.jrvProxyRelay().endQZDetectWorkflow();
}

void applyHeartbeat(ApplicationContext& context, const Entry& entry) {
    if (entry.isEnabled()) context.qznHandler().setHeartbeatPrefs(entry.data, true);
}

void applyAvatar(ApplicationContext& context, const Entry& entry) {
    context.features.avatarFeatureEnabled = entry.isEnabled();
}

void applyManagedComponents(ApplicationContext& context, const Entry& entry) {
    if (entry.isEnabled()) context.componentManager().initialize(entry.data);
}

void applyDevicePush(ApplicationContext& context, const Entry& entry) {
    context.devicePush.devicePushStatus.set({});
    context.features.devicePushEnabled = entry.isEnabled();
    const ExternalGateway& gateway = context.getExternalGateway();
    gateway.sendAsyncMessageToTarget(L"HandleDevicePushNotificationStatus", {}, gateway.appletID(),
                                     gateway.appletVersion(), gateway.appletInstanceID());
}

void applyPersonalisedPanels(ApplicationContext& context, const Entry& entry) {
    context.jrvClientManager().setOPXPanelsDataFeature(entry.isEnabled(),
                                                       entry.isEnabled() ? entry.data : L"");
}

struct Rule {
    // What follows kIdPrefix.
    std::wstring_view feature;
    void (*apply)(ApplicationContext& context, const Entry& entry);
};

constexpr Rule kRules[] = {
    {L"files", applyFiles},
    {L"useCDNUrl", applyUseCdnUrl},
    {L"useSluvane", applyUseSluvane},
    {L"showAlwaysUpToDateCheckbox", applyUpToDateCheckbox},
    {L"alwaysUpToDateDefaultPreference", applyUpToDateDefault},
    {L"kvd.enabled", applyAssetDrive},
    {L"kvd.autoMountEnabled", applyAssetDriveAutoMount},
    {L"kvd.preferences", applyAssetDrivePreferences},
    {L"performExponentialBackoff", applyBackoff},
    {L"maxLockoutInSec", applyMaxLockout},
    {L"appsActions", applyAppsActions},
    {L"qzDetect", applyWebDetection},
    {L"jrvDetect", applyJrvDetection},
    {L"qznProcessHeartBeat", applyHeartbeat},
    {L"AvatarFeature", applyAvatar},
    {L"QZManagedComponents", applyManagedComponents},
    {L"devicePushEnabled", applyDevicePush},
    {L"PanelsOPXData", applyPersonalisedPanels},
};

}  // namespace

bool ApplicationContext::processFeatureResponse(const std::wstring& response) {
    getExternalGateway().dispatchToHost({.targetType = targetType::kApplet,
                                         .targetID = applet::kNativeUI,
                                         .targetVersion = applet::kVersion,
                                         .sourceID = applet::kLibrary,
                                         .message = L"UserContextData",
                                         .xmlData = response});
    const XMLParser xml{response};
    if (!xml) return false;

    std::wstring offeredVersion;
    for (const XMLNode& node : xml.getNodeListForXQuery(L"//feature-response/feature-entry")) {
        const std::wstring id = node.attribute(L"id");
        if (!id.starts_with(kIdPrefix)) continue;
        const std::wstring feature = id.substr(kIdPrefix.size());
        const Entry entry{.state = node.attribute(L"state"), .data = node.valueOf(L"data")};
        if (feature == L"selfupdate" && !node.select(L"data").empty()) offeredVersion = entry.data;
        const Rule* rule = std::ranges::find(kRules, feature, &Rule::feature);
        if (rule != std::end(kRules)) rule->apply(*this, entry);
    }

    // Only now is it known whether the feature flags name the version instead.
    if (!features.useSluvane && !offeredVersion.empty()) {
        update.selfUpdateVersion.set(offeredVersion);
        log.info(L"Sluvane is disabled in VOZ, so using the VOZ Self update version %s",
                 offeredVersion);
    }
    return true;
}

}  // namespace k7
