// A second start of the client, whose command line the host hands to the running library.
#include "testbed/AdminConfiguration.h"
#include "tests/support/ClientTest.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testbed;
using namespace testing;
using applet::kNativeUI;

std::wstring commandLineOf(const StringMap& arguments) {
    return XmlElement{L"CommandLineArguments"}.addAll(arguments).toString();
}

class SecondLaunch : public ClientTest {
protected:
    void launchAndSignIn() {
        world.programs.installDesktopApp();
        world.launchAndSignIn();
        world.programs.endAll();
        host.clear();
    }
    void showModalAlert(bool shown) {
        host.on(kNativeUI, L"IsModalAlertVisible", shown ? L"true" : L"false");
    }
};

TEST_F(SecondLaunch, StartsTheWindowWithItsOwnArgumentsEachAsOneWord) {
    launchAndSignIn();
    const std::wstring title = L"a\" --mode=\"NRQ\" \\";
    const size_t starts = world.programs.journal(L"Tessaly.exe").size();
    EXPECT_EQ(host.send(L"RelaunchWorkflow", commandLineOf({{L"instance", L"2"},
                                                            {L"appID", L"OQZK"},
                                                            {L"appVersion", L"4.6"},
                                                            {L"mode", L"x"},
                                                            {L"title", title}})),
              L"");
    EXPECT_THAT(world.programs.awaitEntry(L"Tessaly.exe", starts),
                ElementsAre(_, L"--mode=x", L"--title=" + title));

    const Message core = host.waitFor(targetType::kCore, L"ProcessCommandLine");
    EXPECT_EQ(XMLParser{core.xmlData}.valueOf(L"/CommandLineArguments/@relaunch"), L"true");
    EXPECT_EQ(host.waitFor(Panels::kApps, L"ProcessCommandLine").xmlData, core.xmlData);
}

TEST_F(SecondLaunch, ARunningWindowShowsThePanelUnlessAnAlertIsUp) {
    launchAndSignIn();
    world.programs.startDesktopApp();
    const std::wstring toApps =
        commandLineOf({{L"appletID", Panels::kApps}, {L"appletVersion", L"1.0"}});

    showModalAlert(false);
    host.send(L"RelaunchWorkflow", toApps);
    EXPECT_EQ(host.waitFor(kNativeUI, L"ShowTab").value(L"/data/TabId"), L"AppsPanel_UI");
    host.waitFor(kNativeUI, L"ShowContainerWindow");

    showModalAlert(true);
    host.clear();
    host.send(L"RelaunchWorkflow", toApps);
    host.waitFor(kNativeUI, L"ShowContainerWindow");
    host.settle();
    EXPECT_THAT(host.sent(kNativeUI, L"ShowTab"), IsEmpty());
    EXPECT_EQ(world.programs.running(), 1u);
}

TEST_F(SecondLaunch, AHiddenPanelOrAWindowlessStartShowsNothing) {
    const AdminConfiguration file{
        R"(<config><panel><name>AppsPanel</name><visible>false</visible></panel></config>)"};
    launchAndSignIn();
    showModalAlert(false);
    EXPECT_EQ(host.send(L"RelaunchWorkflow", commandLineOf({{L"appletID", Panels::kApps}})), L"");
    host.waitFor(targetType::kCore, L"ProcessCommandLine");
    host.settle();
    EXPECT_THAT(host.sent(Panels::kHome, L"ProcessCommandLine"), IsEmpty());

    host.send(L"RelaunchWorkflow", commandLineOf({{L"showwindow", L"false"}}));
    host.waitFor(Panels::kHome, L"ProcessCommandLine");
    host.settle();
    EXPECT_THAT(host.sent(kNativeUI, L"ShowContainerWindow"), IsEmpty());
    EXPECT_THAT(host.sent(kNativeUI, L"ShowTab"), IsEmpty());
    EXPECT_EQ(world.programs.running(), 0u);
}

TEST_F(SecondLaunch, IsAnsweredWithQuitOnceTheClientQuits) {
    launchAndSignIn();
    EXPECT_EQ(host.send(L"ForceQuit"), L"true");
    host.clear();
    EXPECT_EQ(host.send(L"RelaunchWorkflow", commandLineOf({{L"mode", L"x"}})), L"Quit");
    host.settle();
    EXPECT_THAT(host.sent(targetType::kCore, L"ProcessCommandLine"), IsEmpty());
}

}  // namespace
}  // namespace k7
