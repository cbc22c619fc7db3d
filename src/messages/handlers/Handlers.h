// The handlers of the incoming messages, one file to a feature. Each file ends with the table of
// the names that it serves.
#pragma once

#include <vector>

#include "messages/VandrelMessageHandler.h"
#include "utils/log/Log.h"

namespace k7::handlers {

inline constexpr Log log{L"VandrelMessageHandler"};

struct Route {
    std::wstring_view name;
    MessageHandlerFn handler;
};
using Routes = std::vector<Route>;

Routes launchRoutes();
Routes selfUpdateRoutes();
Routes signInViewRoutes();
Routes alertRoutes();
Routes notificationIconRoutes();
Routes windowRoutes();
Routes quitRoutes();
Routes redirectionRoutes();
Routes jumpUrlRoutes();
Routes remoteCommandRoutes();
Routes proxyRoutes();
Routes signOutRoutes();
Routes userContextRoutes();
Routes errorDialogRoutes();
Routes menuRoutes();
Routes updateConfirmationRoutes();
Routes serviceDataRoutes();
Routes userProfileRoutes();
Routes sessionEventRoutes();
Routes analyticsForwardingRoutes();
Routes installerEventRoutes();
Routes statusRoutes();
Routes assetDriveRoutes();
Routes assetSignInRoutes();
Routes deviceRegistrationRoutes();
Routes componentUpdateRoutes();
Routes processRequestRoutes();
Routes addOnPromptRoutes();
Routes singleSignOnRoutes();
Routes desktopAppRoutes();
Routes panelRoutes();
Routes queryRoutes();

inline std::vector<Routes> allRoutes() {
    return {
        // clang-format off
        launchRoutes(),
        selfUpdateRoutes(),
        signInViewRoutes(),
        alertRoutes(),
        notificationIconRoutes(),
        windowRoutes(),
        quitRoutes(),
        redirectionRoutes(),
        jumpUrlRoutes(),
        remoteCommandRoutes(),
        proxyRoutes(),
        signOutRoutes(),
        userContextRoutes(),
        errorDialogRoutes(),
        menuRoutes(),
        updateConfirmationRoutes(),
        serviceDataRoutes(),
        userProfileRoutes(),
        sessionEventRoutes(),
        analyticsForwardingRoutes(),
        installerEventRoutes(),
        statusRoutes(),
        assetDriveRoutes(),
        assetSignInRoutes(),
        deviceRegistrationRoutes(),
        componentUpdateRoutes(),
        processRequestRoutes(),
        addOnPromptRoutes(),
        singleSignOnRoutes(),
        desktopAppRoutes(),
        panelRoutes(),
        queryRoutes(),
        // clang-format on
    };
}

}  // namespace k7::handlers
