#include "core/clients/AnalyicsClient.h"

#include <algorithm>
#include <array>

#include "core/Version.h"
#include "core/host/ExternalGateway.h"
#include "core/payloads/AnalyticsEvent.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace analyticsEvent;

const Log log{L"AnalyicsClient"};

constexpr std::array kPanelVisits{kAppsVisit,  kHomeVisit,     kFilesVisit,
                                  kFontsVisit, kMarblethVisit, kAssetsVisit};

const wchar_t* yesOrNo(bool flag) {
    return flag ? L"Yes" : L"No";
}

bool isLaunch(const std::wstring& name) {
    return name == kDesktopAppLaunch || name == kHeadlessLaunch;
}

AnalyticsEvent::Parameters parametersOf(const std::wstring& name, const AnalyticsEventData& data,
                                        BaseContext& context) {
    const UsageFacts facts = context.usageFacts();
    if (name == kSignInPrompt) return {{L"QEBO_Found_Token", yesOrNo(facts.foundStoredToken)}};
    if (name == kEulaPrompt) return {{L"QEBO_User_EULA_Language", facts.locale}};
    if (name == kSelfUpdateAction)
        return {{L"OQZK_ActionAtUpdatePrompt", data.actionAtUpdatePrompt}};
    if (isLaunch(name)) {
        return {{L"OQZK_Machine_id", facts.machineId}, {L"Product_Version", getLibraryVersion()}};
    }
    if (name == kMarketingContext) {
        return {{L"Marketing_Context", facts.marketingContext},
                {L"Error_Type", data.errorType},
                {L"Error_Code", data.errorCode}};
    }
    if (name == kSyncActionAndState) {
        return {{L"OQZK_Sync_Action", data.syncAction},
                {L"OQZK_Action_Triggered_From", data.actionTriggeredFrom}};
    }
    if (name == kSignInAction) {
        return {{L"OQZK_Machine_id", facts.machineId},
                {L"OQZK_Sign_In_Action_Taken", data.signInActionTaken}};
    }
    if (std::ranges::count(kPanelVisits, name) > 0) {
        return {{L"OQZK_Uptodate", yesOrNo(context.isSelfUpdateServiceMode())}};
    }
    if (name != kBootstrapStart && name != kBootstrapFatalError) return {};

    AnalyticsEvent::Parameters bootstrap{{L"OQZK_Install_Mode", data.installMode},
                                         {L"OQZK_NRQ_Version", data.nrqVersion},
                                         {L"OQZK_Version_Downloading", data.versionDownloading},
                                         {L"OQZK_Version_On_Machine", data.versionOnMachine}};
    if (name == kBootstrapFatalError) bootstrap.emplace_back(L"Error_Code", data.errorCode);
    return bootstrap;
}

ContainerMessage messageToApplet(const std::wstring& name, const std::wstring& payload,
                                 bool isAsync) {
    return {.targetType = targetType::kApplet,
            .targetID = applet::kAnalytics,
            .targetVersion = applet::kVersion,
            .message = name,
            .xmlData = payload,
            .isAsync = isAsync};
}

}  // namespace

void AnalyicsClient::sendUKQEvent(const std::wstring& name, const AnalyticsEventData& data,
                                  const StringMap& extraParameters, const std::wstring& subCode,
                                  const std::wstring& userGuid) {
    if (isLaunch(name)) productId_ = data.productId;
    AnalyticsEvent event{.parameters = parametersOf(name, data, owner_),
                         .eventCode = name,
                         .eventSubCode = subCode,
                         .userGuid = userGuid};
    for (const auto& [key, value] : extraParameters) event.addParam(key, value);
    event.addParam(L"Product_ID", productId_);
    log.trace(L"Sending UKQ request for %s ...", name);
    sendMessageToYJT(L"oqzk.analytics.ukq.sendEvent", event.toXml(), false);
}

void AnalyicsClient::sendIngestEvent(const StringMap& parameters) const {
    log.trace(L"Sending Ingest request");
    const AnalyticsEvent event{.parameters = {parameters.begin(), parameters.end()}};
    sendMessageToYJT(L"oqzk.analytics.ingest.sendEvent", event.toIngestXml(), false);
}

void AnalyicsClient::sendNetworkPreferences(const std::wstring& payload) const {
    owner_.getExternalGateway().sendAsyncMessageToApplet(
        messageToApplet(L"oqzk.analytics.ukq.networkPreferences", payload, true));
}

void AnalyicsClient::setNRQWorkflowID(const std::wstring& id) const {
    sendMessageToYJT(L"SetNRQWorkflowID", XmlElement{L"nrqWorkflowID", id}.toString(), false);
}

void AnalyicsClient::setNRQInstallerWorkflowID(const std::wstring& id) const {
    sendMessageToYJT(L"SetNRQInstallerWorkflowID",
                     XmlElement{L"nrqInstallerWorkflowID", id}.toString(), false);
}

void AnalyicsClient::setOQZVersion(const std::wstring& version) const {
    sendMessageToYJT(L"SetOQZVersion", XmlElement{L"oqzVersion", version}.toString(), true);
}

void AnalyicsClient::sendMessageToYJT(const std::wstring& name, const std::wstring& payload,
                                      bool sync) const {
    log.trace(L"sendMessageToYJT => %ls", name);
    const ContainerMessage message = messageToApplet(name, payload, !sync);
    if (sync) {
        log.trace(L"Sending Sync Message => %s", message.toXml());
        owner_.getExternalGateway().sendSyncMessageToApplet(message);
    } else {
        log.trace(L"Sending ASync Message => %s", message.toXml());
        owner_.getExternalGateway().sendAsyncMessageToApplet(message);
    }
}

}  // namespace k7
