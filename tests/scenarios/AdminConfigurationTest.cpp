#include "core/context/ApplicationContext.h"
#include "identity/UserProfileData.h"
#include "testbed/AdminConfiguration.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using testbed::AdminConfiguration;

using Administrator = ClientTest;

TEST_F(Administrator, HidesAndMasksPanelsWhichLoadAllTheSame) {
    const AdminConfiguration file{R"(<config>
        <panel><name>AssetsPanel</name><visible>FALSE</visible><masked>True</masked></panel>
        <panel><name>HomePanel</name><visible>no</visible><masked>true</masked></panel>
        <panel><name>StockPanel_UI</name><visible>false</visible></panel>
        <panel><name/><visible>false</visible><masked>true</masked></panel>
        <panel name="AppsPanel" visible="false"/>
        </config>)"};
    world.launch();

    const struct {
        const wchar_t* id;
        bool hidden;
        bool masked;
    } cases[] = {
        {L"AssetsPanel_BL", true, true},    {L"assetspanel", true, true},
        {L"FontsPanel_UI", true, false},    {L"HomePanel_BL", false, true},
        {L"StockPanel_BL", true, false},    {L"AppsPanel_BL", false, false},
        {L"AssetsPanel2_BL", false, false}, {L"", false, false},
    };
    for (const auto& [id, hidden, masked] : cases) {
        EXPECT_EQ(host.send(L"IsPanelHidden", id), boolText(hidden)) << id;
        EXPECT_EQ(host.send(L"IsPanelMasked", id), boolText(masked)) << id;
    }
    EXPECT_EQ(host.send(L"GetHiddenPanelListXml"),
              L"<panels><panel>assetspanel</panel><panel>filespanel</panel>"
              L"<panel>fontspanel</panel><panel>stockpanel_ui</panel></panels>");
    EXPECT_TRUE(world.core.isLoaded(testbed::Panels::kAssets));
}

TEST_F(Administrator, TheLastValueOfAFeatureDecides) {
    const AdminConfiguration file{R"(<config>
        <feature><name>SelfUpdate</name><enabled>true</enabled></feature>
        <feature><name>SELFUPDATE</name><enabled>False</enabled></feature>
        <feature><name>SelfServeInstalls</name><enabled>TRUE</enabled></feature>
        <feature><name>SelfServeInstalls</name><enabled/></feature>
        </config>)"};
    world.launch();
    EXPECT_EQ(host.send(L"isSelfUpdateDisabled"), L"true");
    EXPECT_EQ(host.send(L"any.oqzk.app.AppsUpdateStatus", L"<status/>"), L"false");
    EXPECT_EQ(host.send(L"isSelfServiceInstallEnabled"), L"true");
}

// Without a service configuration, a business account follows its feature data.
TEST_F(Administrator, WithoutAFileSelfServiceFollowsTheAccountsFeature) {
    const auto entry = [](const wchar_t* id, const wchar_t* state) {
        return L"<feature-entry id=\"com.orvex.qebo.oqz.v1." + std::wstring{id} + L"\" state=\"" +
               state + L"\"/>";
    };
    const struct {
        const wchar_t* account;
        std::wstring entries;
        bool enabled;
    } cases[] = {
        {L"Type1", entry(L"useSelfService", L"ENABLED"), true},
        {L"type1", entry(L"useSelfService", L"DISABLED") + entry(L"useSelfService", L"ENABLED"),
         true},
        {L"type1", entry(L"useSelfService", L"enabled"), false},
        {L"type1", entry(L"useSelfServiceToo", L"ENABLED"), false},
        {L"type2", entry(L"useSelfService", L"ENABLED"), false},
    };
    host.initialize();
    auto& context = ApplicationContext::getInstance();
    for (const auto& [account, entries, enabled] : cases) {
        context.getUserProfileData().edit()->accountType = account;
        context.services.featuresXml.set(L"<feature-response>" + entries + L"</feature-response>");
        EXPECT_EQ(host.send(L"isSelfServiceInstallEnabled"), boolText(enabled))
            << account << ' ' << entries;
    }
    context.getUserProfileData().edit()->accountType = L"type1";
    context.services.featuresXml.set({});
    EXPECT_EQ(host.send(L"isSelfServiceInstallEnabled"), L"false");
    EXPECT_TRUE(host.logged(L"isSelfServiceInstallEnabled: User context is empty"));
}

TEST_F(Administrator, AMalformedFileHidesNothingButForbidsSelfService) {
    const AdminConfiguration file{"<config><panel><name>AppsPanel</name><visible>false</visible>"};
    world.launch();
    EXPECT_TRUE(host.logged(L"ServiceConfig XML is not valid"));
    EXPECT_EQ(host.send(L"isSelfUpdateDisabled"), L"false");
    EXPECT_EQ(host.send(L"isSelfServiceInstallEnabled"), L"false");
}

TEST_F(Administrator, TheBanOnUpdatesOutlastsTheServersPanelConfiguration) {
    const AdminConfiguration file{AdminConfiguration::kAppsPanelHidden};
    world.serverView.initConfigResponse.set(L"<data><shouldReload>true</shouldReload></data>");
    world.launchAndSignIn();
    host.waitFor(testbed::Panels::kHome, L"PanelsOPXData");
    EXPECT_EQ(host.send(L"isSelfUpdateDisabled"), L"true");
}

TEST_F(Administrator, EachPanelThatTheServerHidesIsCountedByItsName) {
    const AdminConfiguration file{AdminConfiguration::kAppsPanelHidden};
    world.serverView.initConfigResponse.set(
        L"<data><shouldReload>true</shouldReload><xmldata>"
        L"<hiddenPanels><id>FontsPanel_BL</id><panelName>Fonts</panelName></hiddenPanels>"
        L"<hiddenPanels><id>AssetsPanel_BL</id><panelName>Assets</panelName></hiddenPanels>"
        L"</xmldata></data>");
    world.launchAndSignIn();
    world.analytics.awaitEvent(L"OQZK_PANEL_HIDDEN");
    host.settle();

    StringList names;
    for (const auto& event : world.analytics.events(L"OQZK_PANEL_HIDDEN")) {
        names.push_back(event.parameters.at(L"PanelName"));
    }
    EXPECT_THAT(names, testing::ElementsAre(L"Assets", L"Fonts"));
    EXPECT_EQ(host.send(L"IsPanelHidden", L"FontsPanel_BL"), L"true");
    EXPECT_EQ(host.send(L"isSelfUpdateDisabled"), L"true");
}

}  // namespace
}  // namespace k7
