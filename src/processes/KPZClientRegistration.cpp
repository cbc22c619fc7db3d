// The messages that the library asks the command centre for.
#include <algorithm>

#include "core/context/ApplicationContext.h"
#include "processes/CommandCenterClient.h"
#include "processes/KPZClient.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

enum class Delivery { AnyThread, MainThread };

struct MessageType {
    std::wstring_view name;
    Delivery delivery = Delivery::AnyThread;
};

constexpr MessageType kMessageTypes[] = {
    {L"oqzk.app.FeatureCheckCommand"},
    {L"oqzk.app.FeatureCommandNotificationData"},
    {L"oqzk.app.ForceSelfUpdateCommandNotificationData"},
    {L"oqzk.app.GetConfigParamRequest"},
    {L"oqzk.app.GetIVXJumpUrlRequest"},
    {L"oqzk.app.ModalFinished", Delivery::MainThread},
    {L"oqzk.app.ModalStarted", Delivery::MainThread},
    {L"oqzk.app.NetworkPreferencesResponse"},
    {L"oqzk.app.OpenIVXJumpUrlRequest"},
    {L"oqzk.app.PingRequest"},
    {L"oqzk.app.PingResponse"},
    {L"oqzk.app.PromptProxySettingsRequest", Delivery::MainThread},
    {L"oqzk.app.ProxySettingsRequest", Delivery::MainThread},
    {L"oqzk.app.SelfUpdateCheckCommand"},
    {L"oqzk.app.SelfUpdateCommandNotificationData"},
    {L"oqzk.app.ShowErrorNotificationRequest", Delivery::MainThread},
    {L"oqzk.app.ShowInfoNotificationRequest", Delivery::MainThread},
    {L"oqzk.app.ShowNotificationRequest"},
    {L"oqzk.app.SignOutCommand"},
    {L"oqzk.app.SignOutCommandNotificationData"},
    {L"oqzk.app.SwitchToNewPellora"},
    {L"oqzk.app.UpdateNetworkPreferencesResponse"},
    {L"oqzk.app.UserContextDataRequest"},
    {L"oqzk.app.ViewInWebBrowser"},
    {L"oqzk.app.sendAnalyticsRequest"},
    {L"oqzk.app.switchPanelRequest"},
    {L"oqzk.files.testReleaseNotes", Delivery::MainThread},
    {L"oqzk.in.request.GetFeatureDataByDomain"},
    {L"oqzk.in.request.GetFeatureDataByID"},
    {L"oqzk.localapps.panel.refresh.ssoevent"},
    {L"pela.addOn.CanPromptAuthDialog"},
    {L"qznprocess.Initialized"},
    {L"qznprocess.TerminateServiceRequest"},
    {L"qznprocess.out.response.app.ping"},
    {L"sync.out.broadcast.app.needsupdate"},
    {L"sync.out.broadcast.app.shuttingdown"},
    {L"sync.out.broadcast.app.startedup"},
    {L"sync.out.broadcast.auth.failed"},
    {L"sync.out.broadcast.proxy.failed", Delivery::MainThread},
    {L"sync.out.response.app.ping"},
    {L"sync.out.response.app.shutdown"},
    {L"sync.out.response.auth.revoke"},
};
static_assert(std::ranges::is_sorted(kMessageTypes, {}, &MessageType::name),
              "the command centre gets them in ascending order");

}  // namespace

void KPZClient::registerMessageTypes() {
    XmlElement document{L"msgTypes"};
    for (const auto& [name, delivery] : kMessageTypes) {
        XmlElement type{L"msgType", name};
        if (delivery == Delivery::MainThread) type.attribute(L"sendMessageViaMainThread", true);
        document.add(type);
    }
    ApplicationContext::getInstance().commandCenterClient().sendToCommandCenter(
        L"OQZK.CmdCntr.registerMsg", document.toString());
}

}  // namespace k7
