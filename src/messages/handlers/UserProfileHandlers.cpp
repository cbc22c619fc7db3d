// The signed-in user's profile, and the identity library's answers that keep it fresh.
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "messages/handlers/Handlers.h"
#include "processes/KPZClient.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7::handlers {
namespace {

constexpr auto kHandleCallback = L"HandlePWACallback";

std::wstring getUserProfileXml(const ContainerMessage& /*message*/) {
    log.info(L"Inside: GetUserProfileXml..");
    auto& context = ApplicationContext::getInstance();
    if (context.quit.quitting) {
        log.warn(L"GetUserProfileXml: Application Quitting.. So returning Empty String");
        return {};
    }
    const UserProfileData& profile = context.getUserProfileData();
    if (profile.accessToken().empty()) {
        log.warn(L"GetUserProfileXml: No access token present. User not signed in.");
        return {};
    }
    if (!context.isUserSignedIn()) {
        log.warn(L"GetUserProfileXml: Current User Access-Token is invalid. Ignoring the request");
        context.signInStateMachine().startWorkflow(SignInWorkflow::AUTHORISE_USER_WORKFLOW);
        return {};
    }
    return profile.getProfileData({{L"LastAcceptedEULALocale", context.launch.locale.copy()}})
        .value_or(L"");
}

std::wstring refreshUserProfile(const ContainerMessage& message) {
    log.info(L"Inside: RefreshUserProfile..");
    auto& context = ApplicationContext::getInstance();
    if (StringUtils::equalsIgnoringCase(XMLParser{message.xmlData}.valueOf(L"//type"),
                                        L"explicit")) {
        context.signInStateMachine().startWorkflow(SignInWorkflow::AUTHORISE_USER_WORKFLOW);
    } else {
        context.kpzClient().onBroadCastAuthFailed(message);
    }
    return L"true";
}

// Posted back to the library, so that the sign-in does not go on inside the identity library's
// call.
std::wstring deferIdentityCallback(const ContainerMessage& message) {
    const ExternalGateway& gateway = ApplicationContext::getInstance().getExternalGateway();
    gateway.dispatchToHost(
        {.targetType = targetType::kApplet,
         .targetID = gateway.appletID(),
         .targetVersion = gateway.appletVersion(),
         .targetInstanceID = gateway.appletInstanceID(),
         .message = kHandleCallback,
         .xmlData = xmlOf(L"data", {{L"message", message.message}, {L"xmlData", message.xmlData}}),
         .isAsync = true});
    return L"true";
}

std::wstring handlePWACallback(const ContainerMessage& message) {
    if (const XMLParser callback{message.xmlData}) {
        ApplicationContext::getInstance().signInStateMachine().onIVXResponse(
            callback.valueOf(L"//message"), callback.valueOf(L"//xmlData"));
    }
    return L"true";
}

}  // namespace

Routes userProfileRoutes() {
    return {
        {L"GetUserProfileXml", getUserProfileXml},
        {L"RefreshUserProfile", refreshUserProfile},
        {L"pwaui_fetchAccessTokenStatus", deferIdentityCallback},
        {L"pwaui_storeDeviceTokenResponse", deferIdentityCallback},
        {L"pwaui_logOutUserForClientStatus", deferIdentityCallback},
        {kHandleCallback, handlePWACallback},
    };
}

}  // namespace k7::handlers
