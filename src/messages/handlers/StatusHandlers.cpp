// What panels and other processes ask about the desktop UI, the self-update and the user's data.
#include "core/VandrelCommonUtils.h"
#include "core/context/ApplicationContext.h"
#include "identity/AvatarManager.h"
#include "messages/handlers/Handlers.h"
#include "messages/workflows/UserData.h"
#include "selfupdate/SelfUpdatePolicy.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

std::wstring isUIInstanceRunning(const ContainerMessage& /*message*/) {
    log.info(L"Inside IsUIInstanceRunning");
    return boolText(VandrelCommonUtils::isDesktopAppRunning());
}

// Answers whether it was running, not whether the launch succeeded.
std::wstring launchUIIfNotRunning(const ContainerMessage& message) {
    log.info(L"Inside LaunchUIIfNotRunning");
    if (VandrelCommonUtils::isDesktopAppRunning()) return L"true";
    StringList arguments;
    if (const XMLParser xml{message.xmlData}) {
        for (const auto& [name, value] : xml.getMapFromNode(xml.getRootNode())) {
            arguments.push_back(L"--" + name + L"=" + value);
        }
    }
    VandrelCommonUtils::launchDesktopApp(std::move(arguments), {}, true);
    return L"false";
}

std::wstring askNativeUI(const ContainerMessage& message) {
    return ApplicationContext::getInstance().sendSyncMessageToUINative(message.message);
}

std::wstring isSelfUpdateAvailable(const ContainerMessage& /*message*/) {
    return boolText(SelfUpdateStateMachine::getInstance().isUpdateAvailable());
}

std::wstring isAutoUpdatePrefOn(const ContainerMessage& /*message*/) {
    return boolText(SelfUpdateStateMachine::getInstance().isServiceMode());
}

std::wstring isSelfUpdateDisabled(const ContainerMessage& /*message*/) {
    return boolText(!isSelfUpdateEnabled());
}

std::wstring fetchUserContext(const ContainerMessage& /*message*/) {
    log.info(L"Inside FetchUserContextFromServer");
    fetchUserContextFromServer(false, true);
    return L"true";
}

std::wstring showUserProfilePic(const ContainerMessage& /*message*/) {
    log.info(L" Inside ShowUserProfilePic");
    auto& context = ApplicationContext::getInstance();
    if (!context.features.avatarFeatureEnabled) return L"true";
    context.avatarManager().fetchUserProfileData();
    context.sendAsyncMessageToUINative(L"ShowUserProfilePic",
                                       context.avatarManager().getUserProfileData());
    return L"true";
}

std::wstring updateMachineDeviceToken(const ContainerMessage& message) {
    log.info(L"Inside UpdateMachineDeviceToken");
    ApplicationContext::getInstance().setDeviceTokenForPushNotifications(message.xmlData);
    return L"true";
}

}  // namespace

Routes statusRoutes() {
    return {
        {L"IsUIInstanceRunning", isUIInstanceRunning},
        {L"LaunchUIIfNotRunning", launchUIIfNotRunning},
        {L"GetWindowState", askNativeUI},
        {L"IsWindowVisible", askNativeUI},
        {L"isSelfUpdateAvailable", isSelfUpdateAvailable},
        {L"isAutoUpdatePrefOn", isAutoUpdatePrefOn},
        {L"isSelfUpdateDisabled", isSelfUpdateDisabled},
        {L"FetchUserContextFromServer", fetchUserContext},
        {L"ShowUserProfilePic", showUserProfilePic},
        {L"UpdateMachineDeviceToken", updateMachineDeviceToken},
    };
}

}  // namespace k7::handlers
