// The sign-in applet's results for the asset drive.
#include <algorithm>

#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "messages/assetdrive/AssetDrive.h"
#include "messages/assetdrive/KvdSessions.h"
#include "messages/handlers/Handlers.h"
#include "panels/PanelsBLManager.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7::handlers {
namespace {

using namespace assetdrive;

constexpr auto kOk = L"0";
constexpr auto kNoStoredCredentials = L"25";

struct Result {
    // The applet's own, and the server's.
    std::wstring status;
    std::wstring authStatus;
    std::wstring userName;
    std::wstring password;
    std::wstring session;

    bool isAuthorised() const { return status == kOk && authStatus == kOk; }
};

Result resultIn(const ContainerMessage& message) {
    const XMLParser xml{message.xmlData};
    return {xml.valueOf(L"//result/status"), xml.valueOf(L"//result/authStatus"),
            xml.valueOf(L"//result/username"), xml.valueOf(L"//result/password"),
            xml.valueOf(L"//result/sessionID")};
}

bool isAnyOf(const std::wstring& code, std::initializer_list<std::wstring_view> codes) {
    return std::ranges::find(codes, code) != codes.end();
}

const wchar_t* credentialErrorOf(const Result& result) {
    if (result.status == kOk) {
        if (result.authStatus == L"401") return L"KvdAccessDenied";
        if (isAnyOf(result.authStatus, {L"2", L"177", L"178", L"503"})) return L"KvdNetworkError";
    }
    return L"KvdUnknownError";
}

const wchar_t* loginErrorOf(const Result& result) {
    const std::wstring& code = result.authStatus;
    if (result.status != kOk || code == L"401") return L"errorAuthFailed";
    if (isAnyOf(code, {L"2", L"177", L"178"})) return L"errorUnreachableServer";
    if (isAnyOf(code, {L"190", L"191"})) return L"errorProxyAuthRequired";
    if (isAnyOf(code, {L"70", L"97", L"98", L"99"})) return L"errorHttpSecureFailure";
    if (isAnyOf(code, {L"66", L"67"})) return L"errorOffline";
    return L"errorGeneric";
}

void mountWithStoredCredentials(const Result& result) {
    log.warn(L"fetchCredentials returning Success");
    const MountResult mount = mountKvdDrive(result.userName, result.password);
    log.warn(L"MountNetworkFolder result %d", mount.error == NO_ERROR);
    completeMount(mount);
}

void askForCredentials(ApplicationContext& context) {
    log.warn(L"Fetch Credentials not found, showing Kvd signin screen");
    context.assetDrive.lock()->mountOnSignIn = true;
    showKvdLoginScreen(serverUrl(context.assetDrive.copy().folder));
}

void sendFetchCredentialsErrorToUI(ApplicationContext& context, const wchar_t* error) {
    context.sendAsyncMessageToUINative(L"OnFetchCredentialsFailed",
                                       xmlOf(L"FetchCredentialError", {{L"Error", error}}), true);
    log.warn(L"OnFetchCredentialsFailed");
}

std::wstring fetchUserCredentialStatus(const ContainerMessage& message) {
    if (message.xmlData.empty()) return {};
    const Result result = resultIn(message);
    log.warn(L"fetchCredentials returning [Status %s], [Authstatus %s]", result.status,
             result.authStatus);

    auto& context = ApplicationContext::getInstance();
    if (!std::exchange(context.assetDrive.lock()->credentialRequestFromMount, false)) {
        if (result.isAuthorised()) context.sendAsyncMessageToUINative(L"OnFetchCredentialFound");
        return {};
    }
    if (result.status == kNoStoredCredentials) {
        askForCredentials(context);
        return L"ShowLoginScreen";
    }
    if (result.isAuthorised()) {
        mountWithStoredCredentials(result);
    } else {
        sendFetchCredentialsErrorToUI(context, credentialErrorOf(result));
    }
    closeKvdSession(result.session);
    return {};
}

void onLoginSuccess(ApplicationContext& context, const Result& result,
                    const std::wstring& payload) {
    context.sendAsyncMessageToUINative(L"KvdLoginSuccess", payload);
    if (!std::exchange(context.assetDrive.lock()->mountOnSignIn, false)) return;
    const MountResult mount = mountKvdDrive(result.userName, result.password);
    log.warn(L"MountNetworkFolder status %d", mount.error == NO_ERROR);
    completeMount(mount);
}

void abandonMount(ApplicationContext& context) {
    const auto state = context.assetDrive.lock();
    state->mountOnSignIn = false;
    state->fileToOpen.clear();
}

// A sign-in in the applet's own view has ended.
std::wstring signInStatus(const ContainerMessage& message) {
    const Result result = resultIn(message);
    log.warn(L"Kvd Signin Callback status %s", result.status);
    auto& context = ApplicationContext::getInstance();
    if (result.status == kOk) {
        onLoginSuccess(context, result, message.xmlData);
    } else {
        context.sendAsyncMessageToUINative(L"KvdLoginFailure", message.xmlData);
    }
    context.panelsManager().hideKVDView();
    context.panelsManager().showPanelView(context.ui.pendingTabIndex);
    closeKvdSession(result.session);
    abandonMount(context);
    return L"true";
}

std::wstring signOutStatus(const ContainerMessage& message) {
    const Result result = resultIn(message);
    log.warn(L"Signout Callback status %s", result.status);
    closeKvdSession(result.session);
    abandonMount(ApplicationContext::getInstance());
    return L"true";
}

void sendPiiNoticeAction(ApplicationContext& context) {
    context.getExternalGateway().dispatchToHost(
        {.targetType = targetType::kApplet,
         .targetID = applet::kAppsPanel,
         .targetVersion = applet::kVersion,
         .sourceID = applet::kLibrary,
         .message = L"piiContinueClicked",
         .xmlData = xmlOf(L"analytics", {{L"OQZK_UnavoidableNotice_Action", L"Back"},
                                         {L"OQZK_UnavoidableNotice_LearnMore_Clicked", L"No"}}),
         .isAsync = true});
}

// The server has judged what the user typed into the login view.
std::wstring kvdAuthorizeStatus(const ContainerMessage& message) {
    const Result result = resultIn(message);
    auto& context = ApplicationContext::getInstance();
    if (result.isAuthorised()) {
        context.panelsManager().hideKVDView();
        sendPiiNoticeAction(context);
        log.warn(L"Kvd Signin Callback status %s", result.status);
        onLoginSuccess(context, result, message.xmlData);
    } else if (!message.xmlData.empty()) {
        context.panelsManager().updateKVDView(loginErrorOf(result));
    }
    closeKvdSession(result.session);
    return {};
}

}  // namespace

Routes assetSignInRoutes() {
    return {
        {L"SignInApp_FetchUserCredentialStatus", fetchUserCredentialStatus},
        {L"SignInApp_SignInStatus", signInStatus},
        {L"SignInApp_SignOutStatus", signOutStatus},
        {L"SignInApp_KVDAuthorizeStatus", kvdAuthorizeStatus},
    };
}

}  // namespace k7::handlers
