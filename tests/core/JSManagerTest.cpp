#include "core/JSManager.h"
#include "core/clients/Localization.h"
#include "core/context/ApplicationContext.h"
#include "tests/support/ClientTest.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

using testbed::Message;
using testing::ElementsAre;
using testing::IsEmpty;

class ServerView : public ClientTest {
protected:
    static JSManager& manager() { return ApplicationContext::getInstance().jsManager(); }
    std::vector<Message> toViewHost(const wchar_t* name) {
        return host.sent(applet::kViewHost, name);
    }
};

TEST_F(ServerView, IsCreatedOnTheConfiguredPageAndDeletedOnce) {
    host.initialize();
    manager().deleteServerView();
    EXPECT_THAT(toViewHost(L"DeleteView"), IsEmpty());

    // The locale and the settings are asked for once, before.
    ApplicationContext::getInstance().localeString().get();
    ApplicationContext::getInstance().getConfigValue(L"WebAppUrl");
    host.clear();
    manager().CreateServerView(true);
    ASSERT_EQ(toViewHost(L"CreateView").size(), 1u);
    const Message view = toViewHost(L"CreateView").front();
    EXPECT_TRUE(view.mainThread);
    EXPECT_FALSE(view.isAsync);
    EXPECT_EQ(view.sourceID, applet::kLibrary);
    // The view host's requests go as plain synchronous sends, which the host's log tells apart.
    const auto sends = [&] {
        std::vector<std::wstring> texts;
        for (const auto& line : host.logLines()) {
            if (line.component == L"ExternalGateway") texts.push_back(line.text);
        }
        return texts;
    };
    EXPECT_THAT(sends(), ElementsAre(L"sendSyncMessage..."));
    EXPECT_EQ(view.targetInstanceID, L"UIXInstance");
    EXPECT_EQ(view.value(L"/data/instanceID"), testbed::TestHost::kInstanceID);
    EXPECT_EQ(view.value(L"/data/initURL"),
              std::wstring{testbed::ServerView::kPage} + L"?mode=YDH&instanceID=" +
                  testbed::TestHost::kInstanceID + L"&locale=en_US&ivxEnv=PROD");
    EXPECT_EQ(view.value(L"/data/callbackMessageName"), L"YDHBrowserCallback");
    EXPECT_EQ(view.value(L"/data/recreate"), L"true");
    const std::wstring parent = view.value(L"/data/parentViewPtr");
    EXPECT_TRUE(parent.starts_with(L"0x"));
    EXPECT_TRUE(IsWindow(reinterpret_cast<HWND>(std::stoul(parent.substr(2), nullptr, 16))));
    EXPECT_TRUE(manager().isCreated());

    manager().setLoaded(true);
    manager().deleteServerView();
    manager().deleteServerView();
    EXPECT_EQ(toViewHost(L"DeleteView").size(), 1u);
    EXPECT_EQ(toViewHost(L"DeleteView").front().value(L"/data/instanceID"),
              testbed::TestHost::kInstanceID);
    EXPECT_FALSE(manager().isCreated());
    EXPECT_FALSE(manager().isLoaded());
}

TEST_F(ServerView, WithoutAPageNothingIsCreated) {
    world.preferences.configure(L"WebAppUrl", L"");
    host.initialize();
    manager().CreateServerView(false);
    EXPECT_THAT(toViewHost(L"CreateView"), IsEmpty());
    EXPECT_FALSE(manager().isCreated());
    EXPECT_EQ(host.waitForLog(L"Not able to get host HTML Path").level, 50);
}

TEST_F(ServerView, TheInitialConfigurationPutsTheServersPanelsFirst) {
    host.initialize();
    const auto childrenOf = [](const std::wstring& document) {
        std::vector<std::wstring> names;
        const XMLParser xml{document};
        for (const XMLNode& child : xml.getNodeListForXQuery(L"/data/*")) {
            names.push_back(child.xml().substr(1, child.xml().find_first_of(L" />") - 1));
        }
        return names;
    };
    const std::vector<std::wstring> alone = childrenOf(manager().buildPanelsDataXml(L""));
    EXPECT_FALSE(alone.empty());
    std::vector<std::wstring> withPanels = childrenOf(manager().buildPanelsDataXml(
        L"<x><opxPanelsData>o</opxPanelsData><a><serverPanelsData>s</serverPanelsData></a></x>"));
    ASSERT_GE(withPanels.size(), 2u);
    EXPECT_THAT(std::vector(withPanels.begin(), withPanels.begin() + 2),
                ElementsAre(L"serverPanelsData", L"opxPanelsData"));
    EXPECT_EQ(std::vector(withPanels.begin() + 2, withPanels.end()), alone);
    EXPECT_EQ(childrenOf(manager().buildPanelsDataXml(L"<unclosed")), alone);
}

TEST(VisiblePanels, TheDefaultIsTheFirstMarkedEntryOrItsMarkedChild) {
    Guarded<std::set<std::wstring>> hidden{{L"old"}};
    const auto panels = updateVisiblePanels(
        L"<r><xmldata><visiblePanels><id>first</id></visiblePanels>"
        L"<visiblePanels><id>second</id><isDefault>true</isDefault>"
        L"<panels><id>inner</id><isDefault>true</isDefault></panels></visiblePanels>"
        L"<hiddenPanels><panelName>Apps</panelName><id>AppsPanel</id></hiddenPanels>"
        L"<hiddenPanels><panelName>Files</panelName></hiddenPanels></xmldata></r>",
        hidden);
    ASSERT_TRUE(panels);
    EXPECT_EQ(panels->defaultPanelId, L"inner");
    EXPECT_EQ(panels->visiblePanelId, L"first");
    EXPECT_THAT(panels->hiddenPanelNames, ElementsAre(L"Apps", L"Files"));
    EXPECT_FALSE(panels->shouldReload);
    EXPECT_THAT(hidden.copy(), ElementsAre(L"appspanel"));

    for (const wchar_t* unchanged :
         {L"<r><shouldReload>false</shouldReload><xmldata><hiddenPanels><id>X</id></hiddenPanels>"
          L"</xmldata></r>",
          L"not xml"}) {
        EXPECT_FALSE(updateVisiblePanels(unchanged, hidden));
        EXPECT_THAT(hidden.copy(), ElementsAre(L"appspanel"));
    }
}

}  // namespace
}  // namespace k7
