/*
 * Sends the client the requests that panels, scripts and windows make, and checks the answers
 * together with the messages passed on to other receivers. A test launches the client, or only
 * initializes the host where no launch is needed. The library often serves a request itself and
 * also forwards it, so one send may be checked at several receivers. Where a count or an absence
 * matters, the transcript is cleared first, so that messages from the launch do not blur the
 * result.
 */
#include "core/context/ApplicationContext.h"
#include "core/payloads/AlertData.h"
#include "tests/support/ClientTest.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using testbed::ClientPrograms;
using testbed::Message;
using testbed::Panels;
using testing::Contains;
using testing::IsEmpty;
using testing::SizeIs;

// The tab is named with the suffix _BL here, while the native UI is told the same panel with _UI,
// which the ShowTab checks below rely on.
constexpr auto kAppsTab = L"<data><TabId>AppsPanel_BL</TabId></data>";

using PanelRequests = ClientTest;

TEST_F(PanelRequests, ScriptsThatLoadLateAreToldWhatTheyMissed) {
    world.features.set(L"files");
    world.launchAndSignIn();
    EXPECT_EQ(host.waitFor(Panels::kHome, L"SignInComplete").targetInstanceID,
              world.core.instanceOf(Panels::kHome));
    host.clear();

    // The scripts report themselves only now, after the sign-in was announced. With the transcript
    // cleared, what is found below was sent after this report and not during the sign-in.
    world.serverView.reportLoaded();
    EXPECT_EQ(host.waitFor(L"BroadcastData").value(L"/data[message='UserContextData']//@state"),
              L"ENABLED");
    host.waitFor(applet::kLibrary, L"HandleDevicePushNotificationStatus");
    EXPECT_EQ(host.waitFor(applet::kScriptContainer, L"SignInComplete").value(L"//UserID"),
              testbed::kAda.id);
}

TEST_F(PanelRequests, InitTellsThePanelsWhichUIAsked) {
    world.launch();
    // An XML payload gets the sender's instance ID as the last child of its root. One that cannot
    // be parsed is passed on unchanged rather than dropped.
    for (const auto& [payload, passedOn] :
         {std::pair{L"<a><b>1</b></a>", L"<a><b>1</b><uiInstanceID>ui-7</uiInstanceID></a>"},
          {L"not XML", L"not XML"}}) {
        host.send({.sourceInstanceID = L"ui-7", .message = L"Init", .xmlData = payload});
        EXPECT_EQ(host.waitFor(Panels::kApps, L"Init").xmlData, passedOn);
    }
}

TEST_F(PanelRequests, ABroadcastIsAlsoServedByTheLibrary) {
    world.launch();
    host.clear();
    // Broken XML and a broadcast without a message name are both refused before the Home panel
    // hears of them.
    EXPECT_EQ(host.send(L"BroadCastMessageToAllPanels", L"<xmlData"), L"false");
    EXPECT_EQ(host.send(L"BroadCastMessageToAllPanels", L"<xmlData><payload/></xmlData>"),
              L"false");
    EXPECT_THAT(host.sent(Panels::kHome, L""), IsEmpty());

    EXPECT_EQ(host.send(L"BroadCastMessageToAllPanels",
                        xmlOf(L"xmlData", {{L"message", L"ShowTab"}, {L"payload", kAppsTab}})),
              L"true");
    // The library acts on ShowTab as if it had been sent to it directly, which turns AppsPanel_BL
    // into AppsPanel_UI for the native UI. The panel gets the payload untouched, still with
    // AppsPanel_BL.
    EXPECT_EQ(host.waitFor(applet::kNativeUI, L"ShowTab").value(L"//TabId"), L"AppsPanel_UI");
    EXPECT_EQ(host.waitFor(Panels::kHome, L"ShowTab").xmlData, kAppsTab);
}

TEST_F(PanelRequests, ABroadcastOfBroadcastsEndsAfterAFewOfThem) {
    world.launch();
    std::wstring payload = kAppsTab;
    const wchar_t* name = L"ShowTab";
    // The first pass wraps ShowTab, and each later pass wraps the broadcast made so far. After the
    // loop, the send below is the outermost of 200 broadcasts, with ShowTab at the innermost.
    for (int depth = 0; depth < 200; ++depth) {
        payload = xmlOf(L"xmlData", {{L"message", name}, {L"payload", payload}});
        name = L"BroadCastMessageToAllPanels";
    }
    host.clear();
    EXPECT_EQ(host.send(name, payload), L"true");
    // Home hears the broadcast eight times before the nesting limit stops the rest. The outermost
    // call still answers true, and the ShowTab at the bottom is never served.
    EXPECT_THAT(host.sent(Panels::kHome, name), SizeIs(8));
    EXPECT_TRUE(host.logged(L"Broadcasts are nested too deeply"));
    EXPECT_THAT(host.sent(applet::kNativeUI, L"ShowTab"), IsEmpty());
}

TEST_F(PanelRequests, TheWindowIsStartedWithOneArgumentForEachValueAndThenReused) {
    world.programs.installDesktopApp();
    world.launch();
    EXPECT_EQ(host.send(L"IsUIInstanceRunning"), L"false");

    // The title holds a quote, a space and a trailing backslash, which the Windows argument rules
    // treat specially. Quoted badly, it would split and hand the program an --evil argument of its
    // own.
    EXPECT_EQ(host.send(L"LaunchUIIfNotRunning", xmlOf(L"data", {{L"title", L"a\" --evil=\\"}})),
              L"false");
    EXPECT_THAT(ClientPrograms::awaitEntry(L"Tessaly.exe"), Contains(L"--title=a\" --evil=\\"));
    // The answer tells whether the window was already running, so the request that starts it gets
    // false and the next one true.
    EXPECT_EQ(host.send(L"LaunchUIIfNotRunning"), L"true");
    // With the window running, the tab travels as a message. After endAll the same request starts
    // the program again, and the tab travels on its command line.
    host.send(L"switchTabAndLaunchVarnokIfNotRunning", kAppsTab);
    EXPECT_EQ(host.waitFor(L"ShowTabSilently").value(L"//TabId"), L"AppsPanel_UI");
    host.waitFor(L"ShowContainerWindow");

    world.programs.endAll();
    host.send(L"switchTabAndLaunchVarnokIfNotRunning", kAppsTab);
    EXPECT_THAT(ClientPrograms::awaitEntry(L"Tessaly.exe", 1),
                Contains(L"--appletID=AppsPanel_UI"));
}

TEST_F(PanelRequests, TheMenuListHoldsTheMenuOfEachPanelThatHasOne) {
    world.launch();
    const std::wstring menus =
        L"<PanelMenuLists><PanelMenus><PanelMenuItemList><id>AppsPanel_BL</id><version>1.0"
        L"</version><instanceId>AppsPanel_BL-1</instanceId><menuItemList><menuItem><name>Check "
        L"for app updates</name></menuItem></menuItemList></PanelMenuItemList></PanelMenus>"
        L"</PanelMenuLists>";
    // Only AppsPanel_BL appears, because a panel without a menu is left out instead of getting an
    // empty entry.
    EXPECT_EQ(host.send(L"GetPanelMenuList"), menus);
    // Each request is built anew, and none is refused once the one before has ended.
    EXPECT_EQ(host.send(L"GetPanelMenuList"), menus);
}

TEST_F(PanelRequests, TheFirstDefaultPanelEntryDecides) {
    const auto entry = [](const std::wstring& id, const wchar_t* state, const wchar_t* data) {
        return XmlElement{L"feature-entry", {{L"data", data}}}
            .attribute(L"id", testbed::FeatureService::kIdPrefix + id)
            .attribute(L"state", state)
            .toString();
    };
    const std::wstring apps = entry(L"defaultPanel", L"ENABLED", L"AppsPanel_UI");
    const std::wstring stock = entry(L"defaultPanel", L"ENABLED", L"SPanel_UI");
    const std::wstring noStock = entry(L"stockPanelVisible", L"false", L"");
    // In the first case apps stands before stock, so AppsPanel_UI wins. In the second the disabled
    // Home entry comes first and gives an empty answer, although an enabled one follows. SPanel_UI
    // also depends on stockPanelVisible: stock alone gives it, but stock with noStock gives
    // nothing, even though that entry comes later. Data that cannot be parsed gives an empty
    // answer too.
    const std::pair<std::wstring, const wchar_t*> cases[] = {
        {noStock + apps + stock, L"AppsPanel_UI"},
        {entry(L"defaultPanel", L"DISABLED", L"HomePanel_UI") + apps, L""},
        {stock, L"SPanel_UI"},
        {stock + noStock, L""},
        {L"<unclosed>", L""},
    };
    host.initialize();
    for (const auto& [entries, panel] : cases) {
        // Put straight into the context, so no sign-in is needed to try each document.
        ApplicationContext::getInstance().services.featuresXml.set(L"<feature-response>" + entries +
                                                                   L"</feature-response>");
        EXPECT_EQ(host.send(L"FetchDefaultPanel"), panel) << entries;
    }
}

TEST_F(PanelRequests, AnalyticsEventsArePassedOn) {
    host.initialize();
    // The handler returns what it received, so the answer shows that the nested XML arrives
    // unescaped.
    host.on(applet::kAnalytics, L"custom", [](const Message& event) { return event.xmlData; });
    EXPECT_EQ(host.send(L"oqzk.app.sendAnalyticsRequest",
                        xmlOf(L"data", {{L"eventXml", L"<e/>"}, {L"eventMessage", L"custom"}})),
              L"<e/>");

    host.send(L"SendAnalyticsFromJS",
              L"<event><eventCode>CLICK</eventCode><eventParamData><eventParam a='1' b='2'/>"
              L"<eventParam a='3'/></eventParamData></event>");
    StringMap parameters = world.analytics.awaitEvent(L"CLICK").parameters;
    // The name a occurs twice and the later value wins, 3 over 1, while b keeps the 2 from the
    // first element.
    EXPECT_EQ(parameters[L"a"], L"3");
    EXPECT_EQ(parameters[L"b"], L"2");

    // A name alone is not enough. With source and code added the event is accepted, and the
    // errorType that is still missing is sent as an empty parameter.
    EXPECT_EQ(host.send(L"SendRepairAnalytics", xmlOf(L"event", {{L"eventName", L"REPAIR"}})), L"");
    EXPECT_EQ(host.send(L"SendRepairAnalytics", xmlOf(L"event", {{L"eventName", L"REPAIR"},
                                                                 {L"eventSource", L"<ui>"},
                                                                 {L"errorCode", 5}})),
              L"true");
    EXPECT_EQ(world.analytics.awaitEvent(L"REPAIR").parameters,
              (StringMap{{L"source", L"<ui>"}, {L"errorType", L""}, {L"errorCode", L"5"}}));
}

TEST_F(PanelRequests, ANewUIIsShownTheAlertAgainOnlyWhileSomethingIsWrong) {
    world.launchAndSignIn();
    host.send(L"ShowAlert",
              AlertData{.visibilityState = AlertVisibility::Modal, .alertText = L"Full"}.toXml());
    const Message alert = world.ui.awaitAlert();
    host.clear();

    host.send(L"UIPanelsLoaded");
    EXPECT_THAT(host.sent(alert.message), IsEmpty());
    // While online, the new window was sent no alert. Offline, the same request repeats the
    // earlier alert with identical XML.
    world.core.online = false;
    host.send(L"UIPanelsLoaded");
    EXPECT_EQ(world.ui.awaitAlert().xmlData, alert.xmlData);
}

TEST_F(PanelRequests, TheProfileCardFollowsItsFeature) {
    world.launchAndSignIn();
    host.send(L"ShowUserProfilePic");
    // The portfolio has 50, 100 and 138 pixel pictures: the first of at least 64 is the normal
    // density picture, the first of at least 128 from there the double density one.
    const Message card = host.waitFor(L"ShowUserProfilePic");
    EXPECT_EQ(card.value(L"//profilePicUrl_1x"), L"https://www.test/100.png");
    EXPECT_EQ(card.value(L"//profilePicUrl_2x"), L"https://www.test/138.png");

    world.features.set(L"AvatarFeature", L"DISABLED");
    // The client works with the disabled feature once this fetch is done. The next request still
    // answers true, but the count stays at the one card shown earlier.
    host.send(L"FetchUserContextFromServer");
    EXPECT_EQ(host.send(L"ShowUserProfilePic"), L"true");
    EXPECT_THAT(host.sent(L"ShowUserProfilePic"), SizeIs(1));
}

TEST_F(PanelRequests, TheInstallersEventsArePassedOnWhenTheyAreXml) {
    host.initialize();
    for (const wchar_t* name :
         {L"any.oqzk.app.AutoInstallAppsStatus", L"any.oqzk.app.AppsUpdateStatus",
          L"any.oqzk.app.ProductDeploymentEvent", L"any.oqzk.app.appsRefreshStarted"}) {
        EXPECT_EQ(host.send(name, L"<broken"), L"false") << name;
        EXPECT_EQ(host.send(name, L"<event/>"), L"true") << name;
    }
    EXPECT_TRUE(host.logged(L"available auto-install event with data - <event/>"));
    EXPECT_TRUE(host.logged(L"available updates event with data - <event/>"));
    // The payload is checked before it is logged, so the broken one must not show up as event
    // data.
    EXPECT_FALSE(host.logged(L"event with data - <broken"));
}

}  // namespace
}  // namespace k7
