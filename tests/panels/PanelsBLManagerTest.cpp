#include "core/context/ApplicationContext.h"
#include "identity/UserProfileData.h"
#include "panels/PanelBL.h"
#include "panels/PanelsBLManager.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using testbed::Message;
using testbed::Panels;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

class PanelsManager : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }

    static PanelsBLManager& manager() { return ApplicationContext::getInstance().panelsManager(); }

    void load() {
        manager().loadPanels();
        host.clear();
    }

    StringList allPanels() {
        StringList ids;
        for (const auto& panel : manager().allPanels()) ids.push_back(panel->appletId());
        return ids;
    }

    // "<receiver> <name>" for each message since the last call.
    StringList conversation() {
        StringList lines;
        for (const Message& sent : host.sent())
            lines.push_back(sent.receiver() + L" " + sent.message);
        host.clear();
        return lines;
    }

    StringList targetsOf(const std::wstring& name) {
        StringList targets;
        for (const Message& sent : host.sent(name)) targets.push_back(sent.targetID);
        return targets;
    }

    std::future<void> completeSignIn() {
        return std::async(std::launch::async,
                          [] { manager().signInComplete(true, L"ann", L"proxy-s3cr3t"); });
    }
};

TEST_F(PanelsManager, LoadsTheTabsInTheirOrderAndUnloadsThemBackwards) {
    world.panels.setRelations({{L"AssetsPanel", 10},
                               {L"Displaced", 2},
                               {L"HomePanel", 2},
                               {L"Broken", 3},
                               {L"Orphan", 1, L"Broken"},
                               {L"FontsPanel", 2, L"AssetsPanel"},
                               {L"FilesPanel", 1, L"AssetsPanel"},
                               {L"Grandchild", 1, L"FilesPanel"},
                               {L"OfAnotherVersion", 3, L"AssetsPanel", L"2.0"},
                               {L"NoPanel", 4, L"K7Container", L"1.0", L"ExtensionOf"}});
    world.core.refuse(L"Broken_BL");

    manager().loadPanels();
    EXPECT_THAT(targetsOf(L"LoadApplet"),
                ElementsAre(Panels::kHome, L"Broken_BL", Panels::kAssets));
    EXPECT_THAT(allPanels(),
                ElementsAre(Panels::kHome, Panels::kAssets, Panels::kFiles, Panels::kFonts));

    manager().unloadPanels();
    EXPECT_THAT(targetsOf(L"UnloadApplet"), ElementsAre(Panels::kAssets, Panels::kHome));
    const Message unload = host.waitFor(L"UnloadApplet");
    EXPECT_EQ(unload.targetInstanceID, world.core.instanceOf(Panels::kAssets));
    EXPECT_TRUE(unload.mainThread);
    EXPECT_THAT(allPanels(), IsEmpty());
}

TEST_F(PanelsManager, AQuitDuringTheLoadLeavesNoPanelLoaded) {
    // From another thread, which a lock held across the request would stop.
    host.on(Panels::kApps, L"GetTabDisplayName", [](const Message&) {
        std::thread{[] { manager().unloadPanels(); }}.join();
        return L"Apps";
    });
    manager().loadPanels();
    EXPECT_THAT(targetsOf(L"LoadApplet"), ElementsAre(Panels::kHome, Panels::kApps));
    EXPECT_THAT(targetsOf(L"UnloadApplet"), ElementsAre(Panels::kHome, Panels::kApps));
    EXPECT_THAT(allPanels(), IsEmpty());
}

TEST_F(PanelsManager, ABroadcastOutlivesTheUnloadingOfItsPanels) {
    load();
    host.on(Panels::kHome, L"News", [](const Message&) {
        std::thread{[] { manager().unloadPanels(); }}.join();
        return L"";
    });
    // The main thread is served meanwhile.
    host.on(targetType::kCore, L"UnloadApplet",
            [](const Message&) { return std::to_wstring(manager().allPanels().size()); });
    manager().broadcastMessageToPanels(L"News", {}, false);
    EXPECT_THAT(targetsOf(L"News"), ElementsAre(Panels::kHome, Panels::kApps, Panels::kAssets));
}

TEST_F(PanelsManager, TheScriptContainerGetsBroadcastsWrapped) {
    const struct {
        const wchar_t* name;
        const wchar_t* payload;
        const wchar_t* wrapped;
    } cases[] = {
        {L"A", L"", L"<data><message>A</message></data>"},
        {L"A", L"<x><y>1</y></x>",
         L"<data><message>A</message><payload><x><y>1</y></x></payload></data>"},
        {L"A", L"1 </payload>",
         L"<data><message>A</message><payload>1 &lt;/payload&gt;</payload></data>"},
        {L"updateUserProfile", L"", L"<data><message>updateUserProfile</message></data>"},
        {L"UpdateUserProfile", L"", nullptr},
    };
    load();
    for (const auto& [name, payload, wrapped] : cases) {
        manager().broadcastToPanels(name, payload, false);
        EXPECT_THAT(host.sent(name), SizeIs(4)) << name;
        if (wrapped) {
            EXPECT_EQ(host.waitFor(applet::kScriptContainer, L"BroadcastData").xmlData, wrapped);
        } else {
            EXPECT_THAT(host.sent(L"BroadcastData"), IsEmpty());
        }
        host.clear();
    }
}

TEST_F(PanelsManager, OnlyAZeroRefusesAndEndsTheAsking) {
    load();
    world.panels.answer(Panels::kHome, L"canQuit", L"false");
    host.on(Panels::kApps, L"canQuit", L"0");
    world.panels.refuse(Panels::kAssets, L"canSelfUpdate");
    EXPECT_TRUE(manager().canQuit());
    EXPECT_FALSE(manager().canSelfUpdate());

    world.panels.refuse(applet::kPlugIn, L"canQuit");
    EXPECT_FALSE(manager().canQuit());

    host.clear();
    world.panels.refuse(Panels::kHome, L"canQuit");
    EXPECT_FALSE(manager().canQuit());
    EXPECT_THAT(conversation(), ElementsAre(L"HomePanel_BL canQuit"));
}

TEST_F(PanelsManager, EachNotificationTakesItsOwnRoad) {
    world.panels.setRelations({{L"HomePanel", 1}});
    load();
    const auto exempt = L"/xmlData/shouldExemptCmdCtr";
    const auto scripts = L"JSContainer_BL BroadcastData";

    manager().freezePanels();
    EXPECT_EQ(host.waitFor(L"Core", L"freezePanel").value(exempt), L"true");
    EXPECT_THAT(conversation(),
                ElementsAre(L"HomePanel_BL freezePanel", scripts, L"Core freezePanel"));

    for (const bool isExempt : {true, false}) {
        manager().sendShuttingDown(isExempt);
        EXPECT_EQ(host.waitFor(L"Core", L"ShuttingDown").value(exempt), isExempt ? L"true" : L"");
        EXPECT_THAT(conversation(),
                    ElementsAre(L"HomePanel_BL ShuttingDown", scripts, L"Core ShuttingDown"));
    }

    ApplicationContext::getInstance().getUserProfileData().edit()->userId = L"A&B@id";
    manager().signingOut();
    EXPECT_EQ(host.waitFor(Panels::kHome, L"SigningOut").xmlData,
              L"<xmlData><guid>A&amp;B@id</guid><explicit>0</explicit></xmlData>");
    manager().signOutComplete();
    EXPECT_THAT(conversation(), ElementsAre(L"Core SigningOut", L"HomePanel_BL SigningOut", scripts,
                                            L"K7Container_UINative SigningOut",
                                            L"Core SignOutComplete", L"HomePanel_BL SignedOut",
                                            scripts, L"K7Container_UINative SignOutComplete"));
}

TEST_F(PanelsManager, TheSignInWaitsForTheScriptsOrTheirFailure) {
    load();
    for (const wchar_t* report : {L"HostLoadError", L"PanelsLoadError", L"PanelsLoadComplete"}) {
        auto signIn = completeSignIn();
        clock.awaitWait(60s);
        EXPECT_THAT(host.sent(L"SignInComplete"), IsEmpty());

        EXPECT_EQ(host.send(report, L"<panel><id>Files</id></panel>"), L"true");
        const Message announced = host.waitFor(Panels::kAssets, L"SignInComplete");
        EXPECT_EQ(announced.value(L"/SignInData/foundToken"), L"true");
        EXPECT_EQ(announced.value(L"//proxy-preferences/proxy-password"), L"proxy-s3cr3t");
        signIn.get();
        host.clear();
    }
}

TEST_F(PanelsManager, TheSignInGoesOnAfterAMinuteOrAnEarlierFailure) {
    auto signIn = completeSignIn();
    clock.skipWait(60s);
    signIn.get();
    EXPECT_EQ(world.analytics.awaitEvent(L"OQZK_BROWSER_ERROR").subCode,
              L"OQZK_BROWSER_LOAD_TIMEOUT");
    host.waitFor(applet::kNativeUI, L"SignInComplete");

    host.send(L"PanelsLoadError", L"<panel><id>Files</id></panel>");
    const auto failure = world.analytics.awaitEvent(L"OQZK_BROWSER_ERROR");
    EXPECT_EQ(failure.subCode, L"OQZK_BROWSER_PANEL_LOAD_ERROR");
    EXPECT_EQ(valueIn(failure.parameters, L"panel"), L"Files");
    signIn = completeSignIn();
    host.waitFor(applet::kNativeUI, L"SignInComplete");
}

TEST_F(PanelsManager, FindsTheTabOfAChildAndRemembersIt) {
    load();
    EXPECT_EQ(manager().getTabIndex(Panels::kApps), 1);
    EXPECT_EQ(manager().getTabIndex(Panels::kFonts), 2);
    EXPECT_EQ(manager().getTabIndex(Panels::kFonts), 2);
    EXPECT_THAT(host.sent(L"GetAppletRelation"), SizeIs(1));

    EXPECT_EQ(manager().getTabIndex(L"A_BL"), -1);
    world.core.parents.set({{L"A_BL", Panels::kFonts}, {L"B_BL", L"C_BL"}, {L"C_BL", L"B_BL"}});
    EXPECT_EQ(manager().getTabIndex(L"A_BL"), 2);
    EXPECT_EQ(manager().getTabIndex(L"B_BL"), -1);
}

TEST_F(PanelsManager, ShowingATabCountsAVisitByItsName) {
    host.on(Panels::kHome, L"GetTabDisplayName", L"home");
    host.on(Panels::kApps, L"GetTabDisplayName", L"Community");
    load();
    for (const int index : {-1, 0, 1, 2, 3}) manager().showPanelView(index);

    EXPECT_THAT(targetsOf(L"ShowView"), ElementsAre(Panels::kHome, Panels::kApps, Panels::kAssets));
    StringList visits;
    for (const Message& event : host.sent(L"oqzk.analytics.ukq.sendEvent")) {
        visits.push_back(event.value(L"//eventCode"));
    }
    EXPECT_THAT(visits, ElementsAre(L"OQZK_MARBLETH_VISIT", L"OQZK_ASSETS_VISIT"));
    EXPECT_EQ(host.sent(Panels::kHome, L"UpdatePanelsVisitedStatus").at(1).xmlData,
              L"<TabId>AppsPanel_BL</TabId>");
}

TEST_F(PanelsManager, MenusComeWithTheirPanelsAddress) {
    host.on(Panels::kHome, L"GetMenuList", L"<other/>");
    host.on(Panels::kApps, L"GetMenuList", L"<menuItemList><a>1</a></menuItemList>");
    load();
    EXPECT_THAT(manager().getPanelMenuList(),
                ElementsAre(L"",
                            L"<PanelMenuItemList><id>AppsPanel_BL</id><version>1.0</version>"
                            L"<instanceId>AppsPanel_BL-1</instanceId>"
                            L"<menuItemList><a>1</a></menuItemList></PanelMenuItemList>",
                            L"", L"", L""));
}

}  // namespace
}  // namespace k7
