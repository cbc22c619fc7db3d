// Every message name that the library serves, sent the payloads that a careless or hostile sender
// could give it, before the launch and with a user signed in.
#include <set>

#include "core/context/ApplicationContext.h"
#include "messages/VandrelMessageHandler.h"
#include "testbed/RecordingShell.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using namespace testing;

// Each name that the table serves, and nothing else.
constexpr const wchar_t* kNames[] = {
    L"onSelfUpdateReleaseNotesClicked",
    L"BroadCastLaunchEvent",
    L"BeginWorkflow",
    L"RelaunchWorkflow",
    L"ShowStatusBar",
    L"HideStatusBar",
    L"GetPanelMenuList",
    L"UpdateDock",
    L"PinNavigationTab",
    L"ResetPanelsNotificationIconState",
    L"ChangeNotificationIcon",
    L"CurrentNotificationIcon",
    L"SetCurrentQZIconState",
    L"ShowAlert",
    L"ShowAlertWithList",
    L"ContainerMenuItemClicked",
    L"handleOSClick",
    L"getDataforService",
    L"fetchVOZData",
    L"refreshSluvaneData",
    L"CloseTranslucentDialogAndHideOneUpView",
    L"GetUserProfileXml",
    L"GetHiddenPanelListXml",
    L"RefreshUserProfile",
    L"OpenIVXJumpURL",
    L"LaunchIVXJumpURL",
    L"OpenURL",
    L"ShowTrayNotification",
    L"AddOnShowPromptDialogResponse",
    L"AddOnShowPromptDialogResponseToCoreExt",
    L"EnableSignOut",
    L"DisableSignOut",
    L"EnableMainWindowToHide",
    L"DisableMainWindowToHide",
    L"EnableQuit",
    L"DisableQuit",
    L"DoSelfUpdate",
    L"RestartPellora",
    L"CanQuitNow",
    L"SUNoNetworkErrorRetry",
    L"SUNoNetworkErrorRetryCancel",
    L"ShowUpdateDialog",
    L"ShowContainerWindow",
    L"ShowTab",
    L"ShowTabSilently",
    L"switchTabAndLaunchVarnokIfNotRunning",
    L"OnUpdateConfirmation",
    L"OnUILaunch",
    L"OnUpdateConfirmationCancel",
    L"BroadCastMessageToAllPanels",
    L"FetchUserContextFromServer",
    L"LaunchUIIfNotRunning",
    L"IsUIInstanceRunning",
    L"RelaunchConfirmationDone",
    L"pwaui_fetchAccessTokenStatus",
    L"pwaui_storeDeviceTokenResponse",
    L"pwaui_logOutUserForClientStatus",
    L"HandlePWACallback",
    L"OnLoadEnd",
    L"OnSwitchToIvxScreen",
    L"CEF_ERROR",
    L"onFullReleaseNotesLinkClick",
    L"onInstallSelfUpdateClick",
    L"onRemindMeLaterClick",
    L"onQuitClickSU",
    L"onCancelClickDuringSelfUpdate",
    L"onRetryClickDuringSelfUpdateError",
    L"onSelfUpdateServiceResponse",
    L"onCancelClickDuringSelfUpdateError",
    L"onSupportLinkClickDuringSelfUpdateError",
    L"onSelfUpdatePreferenceCheckBoxClick",
    L"updateSelfUpdateCheckBoxEnum",
    L"ClearPrefCache",
    L"IVXNetworkErrorAlertRetry",
    L"IVXErrorRetry",
    L"IVXHttpErrorAlertRetry",
    L"IVXHttpErrorAlertRetryCancel",
    L"ErrorDialogAcceptClick",
    L"ErrorDialogCancelClick",
    L"showNextScrim",
    L"isAnyScrimShown",
    L"SignOut",
    L"Quit",
    L"GetNetworkPreferences",
    L"SaveNetworkPrefs",
    L"ShowProxyDialog",
    L"ProxyDataBroadcast",
    L"ProxyScrimHiddenBroadcast",
    L"ProxyInputCancelled",
    L"GetApplicationVersion",
    L"GetProxyCredentials",
    L"GetConfigParams",
    L"IsOfflineMode",
    L"ForceQuit",
    L"ShowingCorruptionDialog",
    L"SendRepairAnalytics",
    L"IsMenuItemWithContextEnabled",
    L"selfUpdatedNotificationRequestToContainer",
    L"getIVXClientID",
    L"StartSignInWorkflow",
    L"SendMsgtoNotificationCenter",
    L"RemoveNotificationFromNotificationCenter",
    L"ShowingPanelPreferences",
    L"SendAnalyticsForVarnok",
    L"SendAnalyticsFromJS",
    L"FetchDefaultPanel",
    L"UploadDataToQRB",
    L"isQRBServiceEnabled",
    L"isSelfServiceInstallEnabled",
    L"OnSessionChange",
    L"StartYDHWorkflow",
    L"FreezePanels",
    L"AddOnPromptDialogRequestNotification",
    L"oqzk.in.request.GetFeatureDataByID",
    L"oqzk.in.request.GetFeatureDataByDomain",
    L"sync.out.broadcast.app.startedup",
    L"sync.out.response.auth.revoke",
    L"sync.out.broadcast.app.shuttingdown",
    L"sync.out.broadcast.auth.failed",
    L"sync.out.response.app.shutdown",
    L"oqzk.app.NetworkPreferencesResponse",
    L"oqzk.app.UpdateNetworkPreferencesResponse",
    L"sync.out.response.app.ping",
    L"oqzk.app.PingResponse",
    L"qznprocess.out.response.app.ping",
    L"qznprocess.Initialized",
    L"oqzk.app.ShowInfoNotificationRequest",
    L"oqzk.app.ShowErrorNotificationRequest",
    L"oqzk.app.GetConfigParamRequest",
    L"oqzk.app.ModalStarted",
    L"oqzk.app.ModalFinished",
    L"sendNotificationResponse",
    L"sendExternalNotificationResponse",
    L"oqzk.app.ProxySettingsRequest",
    L"sendUpdateNotificationResponse",
    L"oqzk.app.PromptProxySettingsRequest",
    L"oqzk.app.ShowNotificationRequest",
    L"oqzk.app.ViewInWebBrowser",
    L"sync.out.broadcast.app.needsupdate",
    L"oqzk.app.SelfUpdateCheckCommand",
    L"oqzk.app.SelfUpdateCommandNotificationData",
    L"oqzk.app.ForceSelfUpdateCommandNotificationData",
    L"oqzk.app.FeatureCheckCommand",
    L"oqzk.app.FeatureCommandNotificationData",
    L"oqzk.app.SignOutCommand",
    L"oqzk.app.SignOutCommandNotificationData",
    L"pela.addOn.CanPromptAuthDialog",
    L"oqzk.app.switchPanelRequest",
    L"oqzk.files.testReleaseNotes",
    L"oqzk.app.GetIVXJumpUrlRequest",
    L"oqzk.app.OpenIVXJumpUrlRequest",
    L"oqzk.app.sendAnalyticsRequest",
    L"oqzk.localapps.panel.refresh.ssoevent",
    L"any.oqzk.app.AppsUpdateStatus",
    L"any.oqzk.app.AutoInstallAppsStatus",
    L"any.oqzk.app.ProductDeploymentEvent",
    L"any.oqzk.app.appsRefreshStarted",
    L"OnSignInKvd",
    L"OnSignOutKvd",
    L"OnMountKvdAssets",
    L"OnUnMountKvdAssets",
    L"IsKvdDriveMounted",
    L"FetchUserCredentials",
    L"SendKvdPreferenceToBL",
    L"KvdAutoMountOnUiLaunch",
    L"KVDSignInButtonClick",
    L"SignInApp_SignOutStatus",
    L"SignInApp_SignInStatus",
    L"SignInApp_FetchUserCredentialStatus",
    L"SignInApp_KVDAuthorizeStatus",
    L"oqzk.app.PingRequest",
    L"oqzk.app.UserContextDataRequest",
    L"FetchUserContextData",
    L"GetActionsForId",
    L"GetWindowState",
    L"IsWindowVisible",
    L"OnRenderProcessTerminated",
    L"isSelfUpdateAvailable",
    L"ApplyStageRedirection",
    L"RevertStageRedirection",
    L"ShowUserProfilePic",
    L"isAutoUpdatePrefOn",
    L"isSelfUpdateDisabled",
    L"IsPanelMasked",
    L"IsPanelHidden",
    L"UIPanelsLoaded",
    L"HostLoadComplete",
    L"PanelsLoadComplete",
    L"HostLoadError",
    L"PanelsLoadError",
    L"Init",
    L"UpdateMachineDeviceToken",
    L"HandleDevicePushNotificationStatus",
    L"DeviceRegistered",
    L"DeviceUnRegistered",
    L"OnHeaderAlertClick",
    L"OnTopStatusBarInstallClicked",
    L"OnHeaderAlertLearnMore",
    L"InitConfigResponse",
    L"UIViewRecreated",
    L"sync.out.broadcast.proxy.failed",
};

// Passed on to the table of the client services, whatever that table makes of them.
constexpr const wchar_t* kRelayed[] = {
    L"oqzk.in.request.GetFeatureDataByID",
    L"oqzk.in.request.GetFeatureDataByDomain",
    L"sync.out.broadcast.app.startedup",
    L"sync.out.response.auth.revoke",
    L"sync.out.broadcast.app.shuttingdown",
    L"sync.out.broadcast.auth.failed",
    L"sync.out.response.app.shutdown",
    L"oqzk.app.NetworkPreferencesResponse",
    L"oqzk.app.UpdateNetworkPreferencesResponse",
    L"sync.out.response.app.ping",
    L"oqzk.app.PingResponse",
    L"qznprocess.out.response.app.ping",
    L"qznprocess.Initialized",
    L"oqzk.app.ShowInfoNotificationRequest",
    L"oqzk.app.ShowErrorNotificationRequest",
    L"oqzk.app.GetConfigParamRequest",
    L"oqzk.app.ModalStarted",
    L"oqzk.app.ModalFinished",
    L"sendNotificationResponse",
    L"sendExternalNotificationResponse",
    L"oqzk.app.ProxySettingsRequest",
    L"sendUpdateNotificationResponse",
    L"oqzk.app.PromptProxySettingsRequest",
    L"oqzk.app.ShowNotificationRequest",
    L"oqzk.files.testReleaseNotes",
    L"sync.out.broadcast.proxy.failed",
};

// These end the session, the user's or the client's, so they come after all the others.
constexpr const wchar_t* kClosing[] = {
    L"DoSelfUpdate",     L"OnUpdateConfirmation",     L"OnUpdateConfirmationCancel",
    L"SignOut",          L"ApplyStageRedirection",    L"RevertStageRedirection",
    L"RelaunchWorkflow", L"RelaunchConfirmationDone", L"Quit",
    L"ForceQuit",
};

std::vector<std::wstring> namesInSendingOrder() {
    std::vector<std::wstring> names{std::begin(kNames), std::end(kNames)};
    std::ranges::stable_partition(names, [](const std::wstring& name) {
        return std::ranges::find(kClosing, name) == std::end(kClosing);
    });
    return names;
}

// Each text is one that some handler reads: addresses, command-line words, switches, lookups.
std::wstring hostilePayload() {
    const std::wstring breakout = LR"(" --inject="1" & calc.exe | "%s%n)";
    return L"<message>"
           L"<xmlData><message>BroadCastMessageToAllPanels</message>"
           L"<payload>&lt;xmlData&gt;&lt;message&gt;ForceQuit&lt;/message&gt;&lt;/xmlData&gt;"
           L"</payload></xmlData>"
           L"<url>file:///C:/windows/system32/notepad.exe</url><needSSO>true</needSSO>"
           L"<needAuth>false</needAuth><state>ON</state><type>explicit</type>"
           L"<appID>..\\..\\..\\windows</appID><title>" +
           breakout + L"</title><body>" + breakout + L"</body><skipArgs><a>" + breakout +
           L"</a></skipArgs><Service><name>']|//*|x['</name><error>1</error></Service>"
           L"<context>../../x</context><global>-1</global>"
           L"<notification-ids><notification-id>\"&gt;&lt;x</notification-id>"
           L"</notification-ids><long>" +
           std::wstring(70000, L'A') + L"</long></message>";
}

// What another process could ask for: a page on the disk, a sign-out, a panel that is no panel.
std::wstring hostileRequest() {
    return L"<request><request-id>\"&amp;1</request-id>"
           L"<url>file:///C:/windows/system32/notepad.exe</url><ack-required>true</ack-required>"
           L"<client-id>a&amp;b=1</client-id><scope>x\"y</scope>"
           L"<event_type>SIGNOUT_SUCCESS</event_type><appletID>..\\..\\x</appletID>"
           L"<namespace>oqzk.container</namespace><key>IVX_ENV</key></request>";
}

class EveryMessage : public ClientTest {
protected:
    // Every payload to every name, each answered by its handler, and no file opened by the shell.
    void sendToEveryName() {
        const std::wstring payloads[] = {L"", L"<message><url>x</url", hostilePayload(),
                                         hostileRequest()};
        for (const std::wstring& name : namesInSendingOrder()) {
            for (const std::wstring& payload : payloads) {
                const std::wstring answer = host.send(name, payload);
                EXPECT_NE(answer, L"MethodNotFoundError") << name;
                if (std::ranges::find(kRelayed, name) != std::end(kRelayed)) {
                    EXPECT_EQ(answer, L"true") << name;
                }
            }
        }
        host.settle();
        for (const std::wstring& target : shell.opened()) {
            EXPECT_THAT(target, Not(StartsWith(L"file:"))) << target;
        }
        EXPECT_EQ(host.send(L"NoSuchMessage"), L"MethodNotFoundError");
    }

    testbed::RecordingShell shell;
};

TEST_F(EveryMessage, TheTableServesEachNameAndNoOther) {
    host.initialize();
    std::set<std::wstring> registered;
    for (const auto& [name, handler] : ApplicationContext::getInstance().messageHandler().table())
        registered.emplace(name);
    EXPECT_THAT(registered, UnorderedElementsAreArray(kNames));
    EXPECT_EQ(registered.size(), 201U);

    for (const wchar_t* nearMiss : {L"showtab", L" ShowTab", L"ShowTab ", L""}) {
        EXPECT_EQ(host.send(nearMiss), L"MethodNotFoundError") << nearMiss;
    }
}

TEST_F(EveryMessage, EachNameIsAnsweredBeforeTheLaunch) {
    host.initialize();
    sendToEveryName();
}

TEST_F(EveryMessage, EachNameIsAnsweredWithAUserSignedIn) {
    world.launchAndSignIn();
    world.acknowledgeSignOuts();
    sendToEveryName();
}

}  // namespace
}  // namespace k7
