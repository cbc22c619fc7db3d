#pragma once

#include "testbed/ClientPrograms.h"
#include "testbed/ClientUpdate.h"
#include "testbed/FlagService.h"
#include "testbed/SiblingProcesses.h"
#include "testbed/StoreWriter.h"
#include "testbed/applets/Analytics.h"
#include "testbed/applets/CommandCenter.h"
#include "testbed/applets/ElevationManager.h"
#include "testbed/applets/HostCore.h"
#include "testbed/applets/IdentityApplet.h"
#include "testbed/applets/Localization.h"
#include "testbed/applets/MessagingApplet.h"
#include "testbed/applets/NativeUI.h"
#include "testbed/applets/Notifications.h"
#include "testbed/applets/Panels.h"
#include "testbed/applets/Preferences.h"
#include "testbed/applets/ServerView.h"
#include "testbed/applets/SignInApplet.h"
#include "testbed/applets/SignInPage.h"
#include "testbed/host/TestClock.h"
#include "testbed/host/TestHost.h"
#include "testbed/net/HttpServer.h"
#include "testbed/services/AllServices.h"
#include "testbed/services/DeviceRegistryService.h"
#include "testbed/services/PanelDataServices.h"
#include "testbed/services/PortfolioService.h"

namespace k7::testbed {

// The host with every stand-in around it, each in the state in which the client works.
struct World {
    // With the test clock, `launch` also waits for the periodic thread's first pass to end.
    explicit World(Library library, TestClock* clock = nullptr)
        : host{std::move(library)}, clock_{clock} {}
    // The stand-ins must outlive the library's calls to them.
    ~World();

    // The whole road: `launch`, and then `signIn`, unless the identity applet has a default user.
    void launchAndSignIn(const StringMap& arguments = {}, const TestUser& user = kAda);
    // Initialises the library and runs its launch workflow to the end, with that command line. A
    // periodic pass counts every timer added before it, so with the test clock this returns once
    // the periodic thread waits: the timers that the test starts then count only its own ticks.
    void launch(const StringMap& arguments = {});
    // Waits for the sign-in page, signs in there and calls `awaitSignedIn`.
    void signIn(const TestUser& user = kAda);
    // Until the load that follows a sign-in has ended, or is held, and the host is at rest.
    void awaitSignedIn();
    // Until the sign-in page is back.
    void signOut();
    // In place of the file-synchronisation process, for which a sign-out waits five seconds.
    void acknowledgeSignOuts();
    // A machine on which the client can update itself at once: the update service runs, and the
    // user's temporary folder, kTemporaryFolder, has a blank in its name.
    void prepareSelfUpdate();

    static constexpr auto kTemporaryFolder = L"C:\\Temporary Files\\";

    TestHost host;
    HostCore core{host};
    Panels panels{host, core};
    MessagingApplet messaging{host};
    NativeUI ui{host};
    Preferences preferences{host};
    Analytics analytics{host};
    Localization localization{host};
    ServerView serverView{host, preferences};
    StoreWriter store;
    HttpServer web{HttpServer::kBehindNginx};
    IdentityService identityService{web};
    FeatureService features{web, identityService};
    AllServices allServices{web, identityService, features};
    PortfolioService portfolio{web, identityService};
    DeviceRegistryService deviceRegistry{web, identityService};
    IdentityApplet identity{host, identityService, store};
    SignInPage signInPage{host, identityService};
    SignInApplet signInApplet{host};
    PanelDataServices panelData{web};
    FlagService flags;
    CommandCenter commandCenter{host};
    SiblingProcesses siblings{commandCenter};
    ElevationManager elevationManager{host};
    TrayNotifications tray{host};
    NotificationEngine notificationEngine{host};
    ClientPrograms programs{host};
    ClientUpdate update{host, web, elevationManager, programs};

private:
    TestClock* clock_;
};

}  // namespace k7::testbed
