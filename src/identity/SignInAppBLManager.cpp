#include "identity/SignInAppBLManager.h"

#include "core/JSManager.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/UserProfileData.h"
#include "panels/PanelsBLManager.h"
#include "processes/KPZClient.h"
#include "utils/FileUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"SignInAppBLManager"};

}  // namespace

void SignInAppBLManager::loadApplet() const {
    log.trace(L"loading...");
    const std::wstring path =
        FileUtils::appendPath(FileUtils::getModuleDirectory(), L"SignInAppBL.dll");
    XmlElement payload{L"applet"};
    payload.attribute(L"appletID", applet::kSignIn)
        .attribute(L"appletVersion", applet::kVersion)
        .add({L"CommandLineArguments",
              {{L"uiAppletPath", path},
               {L"appletID", applet::kSignIn},
               {L"appletVersion", applet::kVersion},
               {L"instanceID", 1}}});
    const std::wstring reply =
        context_.getExternalGateway().sendSyncMessage({.targetType = targetType::kCore,
                                                       .targetID = applet::kSignIn,
                                                       .targetVersion = applet::kVersion,
                                                       .message = L"LoadApplet",
                                                       .xmlData = payload.toString()});
    log.trace(L"load response %ls", reply);
}

std::wstring SignInAppBLManager::openSession(const std::wstring& arguments) const {
    return request(L"OpenSession", arguments);
}

std::wstring SignInAppBLManager::closeSession(const std::wstring& arguments) const {
    return request(L"CloseSession", arguments);
}

std::wstring SignInAppBLManager::signOutUser(const std::wstring& arguments) const {
    return request(L"SignOutUser", arguments);
}

std::wstring SignInAppBLManager::fetchUserCredentials(const std::wstring& arguments) const {
    return request(L"FetchUserCredentials", arguments);
}

std::wstring SignInAppBLManager::authorizeKVDUser(const std::wstring& arguments) const {
    return request(L"AuthorizeKVDUser", arguments);
}

void SignInAppBLManager::updateUserProfile(const UserProfileData& profile) const {
    constexpr auto kName = L"UpdateUserProfile";
    KPZClient::requestAuthUpdate();
    context_.jsManager().sendMessageToJSContainer(kName, profile.getProfileData().value_or(L""));
    context_.panelsManager().broadcastToPanels(kName, L"", /*isAsync=*/false);
    context_.sendAsyncMessageToUINative(kName);
}

void SignInAppBLManager::invalidateUserProfile() const {
    constexpr auto kName = L"InvalidateUserProfile";
    KPZClient::requestAuthInvalidate();
    context_.jsManager().sendMessageToJSContainer(kName, L"");
    context_.sendAsyncMessageToUINative(kName);
}

std::wstring SignInAppBLManager::request(const wchar_t* name, const std::wstring& arguments) const {
    return context_.getExternalGateway().sendSyncMessageToApplet({.targetID = applet::kSignIn,
                                                                  .targetVersion = applet::kVersion,
                                                                  .message = name,
                                                                  .xmlData = arguments});
}

}  // namespace k7
