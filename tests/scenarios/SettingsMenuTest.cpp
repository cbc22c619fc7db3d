#include "testbed/RecordingShell.h"
#include "tests/scenarios/SelfUpdateScenario.h"
#include "tests/support/ClientTest.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using testbed::Message;
using testbed::Panels;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

void click(testbed::TestHost& host, const std::wstring& item) {
    host.send(L"ContainerMenuItemClicked", xmlOf(L"menuItem", {{L"context", item}}));
}

class SettingsMenu : public ClientTest {
protected:
    void TearDown() override {
        host.settle();
        ClientTest::TearDown();
    }

    void click(const std::wstring& item) { k7::click(host, item); }

    StringList receiversOf(const std::wstring& name) {
        StringList receivers;
        for (const Message& sent : host.sent(name)) receivers.push_back(sent.receiver());
        return receivers;
    }

    testbed::RecordingShell shell;
};

TEST_F(SettingsMenu, EachItemIsCountedAndHasItsEffect) {
    const struct {
        const wchar_t* item;
        const wchar_t* receiver;
        const wchar_t* message;
        const wchar_t* payload;
    } cases[] = {
        {L"HELP", applet::kNativeUI, L"OpenHelpLink", L""},
        {L"OPEN_AS_WINDOW", applet::kNativeUI, L"OpenAsWindow", L""},
        {L"RELAUNCH", applet::kNativeUI, L"ShowReLaunchDialog", L""},
        {L"QUIT_K7", applet::kNativeUI, L"Quit", L""},
        {L"MANAGE_ACCOUNT", applet::kLibrary, L"LaunchIVXJumpURL", L"[ManageAccountURL]"},
        {L"LOG_COLLECTOR", applet::kLibrary, L"OpenURL",
         L"<message><url>[LogCollectorURL]</url><needSSO>true</needSSO></message>"},
    };
    world.launchAndSignIn();
    host.on(applet::kNativeUI, L"IsWindowVisible", L"true");
    for (const auto& [item, receiver, message, payload] : cases) {
        click(item);
        EXPECT_EQ(host.waitFor(receiver, message).xmlData, payload);
        auto event = world.analytics.awaitEvent(L"OQZK_PREFERENCES_GEARMENU");
        EXPECT_EQ(event.parameters[L"Menu_Click"], item);
        EXPECT_EQ(event.parameters[L"Menu_Source"], L"Application");
    }
    // That quit closed the window only.
    EXPECT_THAT(host.sent(L"ShuttingDown"), IsEmpty());

    host.on(applet::kNativeUI, L"IsWindowVisible", L"false");
    click(L"GO_OFFLINE");
    EXPECT_EQ(
        world.analytics.events(L"OQZK_PREFERENCES_GEARMENU").back().parameters[L"Menu_Source"],
        L"Taskbar");
    EXPECT_EQ(
        world.analytics.awaitEvent(L"OQZK_SYNC_ACTION_AND_STATE").parameters[L"OQZK_Sync_Action"],
        L"TurnOFF");
}

TEST_F(SettingsMenu, ThePreferencesWindowIsBuiltOnceForEachRenderProcess) {
    host.on(applet::kNativeUI, L"CreateGeneralPrefsMetaData", L"<General/>");
    world.launchAndSignIn();

    click(L"PREFERENCES");
    const XMLParser window{host.waitFor(L"CreatePreferenceWindow").xmlData};
    EXPECT_TRUE(window.nodeExistsXQuery(L"/config/General"));
    const XMLNodeList panels =
        window.getNodeListForXQuery(L"/config/AppPreferences[@id='qzApp']/PanelMetaData");
    ASSERT_THAT(panels, SizeIs(1));
    EXPECT_EQ(panels[0].valueOf(L"id"), Panels::kApps);
    EXPECT_EQ(panels[0].valueOf(L"PanelPreferencesMetadata/tabName"), L"Apps");
    EXPECT_THAT(receiversOf(L"CreatePrefsView"), ElementsAre(Panels::kApps));

    host.clear();
    host.send(L"ShowingPanelPreferences", L"<tab/>");
    EXPECT_THAT(host.sent(L"CreatePreferenceWindow"), IsEmpty());
    EXPECT_THAT(receiversOf(L"ShowingPreferences"),
                ElementsAre(applet::kNativeUI, Panels::kApps, Panels::kAssets));
    host.waitFor(L"ShowContainerWindow");
    EXPECT_EQ(host.waitFor(L"ShowingPanelPreferences").xmlData, L"<tab/>");

    host.send(L"OnRenderProcessTerminated");
    host.waitFor(Panels::kHome, L"OnRenderProcessTerminated");
    click(L"PREFERENCES");
    host.waitFor(L"CreatePreferenceWindow");
}

TEST_F(SettingsMenu, WithoutPanelsThereAreNoPreferences) {
    host.initialize();
    click(L"PREFERENCES");
    EXPECT_THAT(host.sent(L"CreatePreferenceWindow"), IsEmpty());
    EXPECT_THAT(host.sent(L"ShowContainerWindow"), IsEmpty());
}

TEST_F(SettingsMenu, BeforeTheSignInTheAccountAndLogPagesOpenAsConfigured) {
    world.preferences.configure(L"ManageAccountURL", L"https://account.test/manage");
    host.initialize();
    click(L"MANAGE_ACCOUNT");
    EXPECT_EQ(host.waitFor(applet::kLibrary, L"LaunchIVXJumpURL").xmlData,
              L"https://account.test/manage");
    click(L"LOG_COLLECTOR");
    EXPECT_EQ(host.waitFor(applet::kLibrary, L"OpenURL").value(L"/message/needSSO"), L"false");
}

using SettingsMenuDuringAnUpdate = SelfUpdateScenario;

TEST_F(SettingsMenuDuringAnUpdate, QuitIsLeftToTheUpdate) {
    reachOffer();
    host.clear();
    click(host, L"QUIT_K7");
    EXPECT_EQ(host.waitFor(applet::kLibrary, L"onQuitClickSU").xmlData, L"");
    host.settle();
    // The menu hands the quit to the waiting update, and so does the update's own quit message.
    EXPECT_EQ(sentToCore(L"unFreezePanel"), 2u);
    const auto quits = host.sent(applet::kNativeUI, L"Quit");
    ASSERT_THAT(quits, SizeIs(1));
    EXPECT_EQ(quits[0].value(L"/*/noQuitDialog"), L"true");
}

}  // namespace
}  // namespace k7
