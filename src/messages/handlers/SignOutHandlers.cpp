// The user's own sign-out, and what follows every sign-out.
#include "messages/handlers/SignOutHandlers.h"

#include "core/clients/AnalyicsClient.h"
#include "core/clients/ContainerClient.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/SignInStateMachine.h"
#include "messages/handlers/Handlers.h"
#include "messages/handlers/RedirectionHandlers.h"
#include "panels/JRVClientManager.h"
#include "panels/relays/QZDetectProxyServer.h"

namespace k7::handlers {
namespace {

std::wstring signOut(const ContainerMessage& /*message*/) {
    log.info(L"Inside: SignOut..");
    ApplicationContext& context = ApplicationContext::getInstance();
    if (context.quit.quitInProgress) {
        log.warn(L"Handling Quit so Ignoring Sign Out ... ");
    } else if (!context.session.signOutEnabled) {
        log.warn(L"Sign Out is not Enabled So Ignoring Sign Out ... ");
    } else {
        context.session.explicitSignOut = true;
        startSignOutWorkflow();
        context.ui.preferencesViewShown = false;
        context.sendSyncMessageToUINative(L"HidePreferencesView", L"", /*mainThread=*/true);
    }
    return {};
}

}  // namespace

void startSignOutWorkflow() {
    ApplicationContext& context = ApplicationContext::getInstance();
    // While a sign-in or its load runs, or another sign-out, the sign-out is refused, and the user
    // who stays must keep the web-app messaging.
    const bool hasStarted = context.signInStateMachine().startSignOut([&] {
        JRVClientManager::disconnect();
        context.jrvProxyRelay().endQZDetectWorkflow();
    });
    if (!hasStarted) log.warn(L"Sign-in workflow is running so Ignoring Sign Out ... ");
}

void onSignOutWorkflow() {
    log.info(L"Inside: onSignOutWorkflow..");
    ApplicationContext& context = ApplicationContext::getInstance();
    AnalyicsClient{context}.sendUKQEvent(analyticsEvent::kSignOut);

    // Icons are kept by their sender, and the next sign-in takes this one back from the same
    // address.
    context.ui.panelNotificationIcons.set({});
    const ExternalGateway& gateway = context.getExternalGateway();
    ContainerClient{ClientAddress::fromLibraryTo(applet::kLibrary, gateway), gateway}
        .changeNotificationIcon({.iconType = NotificationIconType::Offline});

    if (context.update.applyRedirectionPending || context.update.revertRedirectionPending) {
        launchRedirectionProcess();
    }
}

Routes signOutRoutes() {
    return {{L"SignOut", signOut}};
}

}  // namespace k7::handlers
