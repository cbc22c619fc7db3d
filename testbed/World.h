#pragma once

#include "testbed/FlagService.h"
#include "testbed/SiblingProcesses.h"
#include "testbed/StoreWriter.h"
#include "testbed/applets/Analytics.h"
#include "testbed/applets/CommandCenter.h"
#include "testbed/applets/ElevationManager.h"
#include "testbed/applets/HostCore.h"
#include "testbed/applets/Localization.h"
#include "testbed/applets/MessagingApplet.h"
#include "testbed/applets/NativeUI.h"
#include "testbed/applets/Notifications.h"
#include "testbed/applets/Panels.h"
#include "testbed/applets/Preferences.h"
#include "testbed/applets/ServerView.h"
#include "testbed/host/TestHost.h"
#include "testbed/net/HttpServer.h"
#include "testbed/services/PanelDataServices.h"

namespace k7::testbed {

// The host with every stand-in around it, each in the state in which the client works.
struct World {
    explicit World(Library library) : host{std::move(library)} {}
    // The stand-ins must outlive the library's calls to them.
    ~World() {
        host.finalize();
        web.stop();
    }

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
    PanelDataServices panelData{web};
    FlagService flags;
    CommandCenter commandCenter{host};
    SiblingProcesses siblings{commandCenter};
    ElevationManager elevationManager{host};
    TrayNotifications tray{host};
    NotificationEngine notificationEngine{host};
};

}  // namespace k7::testbed
