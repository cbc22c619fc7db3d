#include "core/context/ApplicationContext.h"
#include "processes/components/ComponentUpdateView.h"
#include "processes/components/QZComponentManager.h"
#include "tests/support/ClientTest.h"
#include "tests/support/InstallerEvents.h"

namespace k7 {
namespace {

using testing::IsEmpty;

class ManagedComponents : public ClientTest {
protected:
    static QZComponentManager& manager() {
        return ApplicationContext::getInstance().componentManager();
    }

    // What the panels were told and the window was asked to show since the last call.
    std::wstring shown() {
        std::wstring story;
        for (const testbed::Message& message : host.sent()) {
            if (message.message == L"FinalizeSyncWorkflow" &&
                message.receiver() == targetType::kCore) {
                story += message.value(L"/data/eventType") + L' ';
            } else if (message.receiver() != applet::kNativeUI) {
                continue;
            } else if (message.message.starts_with(L"Show")) {
                story += message.message;
            } else if (!message.value(L"/data/percentage").empty()) {
                story += L"progress";
            }
        }
        host.clear();
        return story;
    }
};

TEST_F(ManagedComponents, TheWindowShowsTheMostPressingState) {
    host.initialize();
    const std::pair<DeploymentStep, const wchar_t*> steps[] = {
        {{L"Update-Start", L"OTHER"}, L""},
        {{L"Install-Error", L"QZNP", L"", L"17"}, L"ShowHeaderAlert"},
        {{L"Update-Progress", L"PELA"}, L"Update-Progress progress"},
        {{L"Install-Error", L"QZNP", L"", L"302"}, L"Update-Start ShowTopStatusBar"},
        // An unknown type takes the record of its own version away, and no other.
        {{L"Paused", L"QZNP", L"", L"", L"6.0"}, L"Update-Start ShowTopStatusBar"},
        {{L"Paused", L"QZNP"}, L"Update-Progress progress"},
        {{L"Update-Error", L"PELA", L"", L"9"}, L"Update-Error ShowHeaderAlert"},
        {{L"Update", L"PELA"}, L""},
    };
    for (const auto& [step, expected] : steps) {
        deploy(host, step);
        EXPECT_EQ(shown(), expected) << step.type << ' ' << step.product;
    }

    host.send(L"any.oqzk.app.AutoInstallAppsStatus",
              L"<AutoInstalls><AutoInstall><sapcode>PELA</sapcode></AutoInstall></AutoInstalls>");
    EXPECT_THAT(host.sent(L"sync.in.request.app.shutdown"), IsEmpty());
    EXPECT_EQ(shown(), L"Waiting ");
}

TEST_F(ManagedComponents, SilentUpdatesAreOfferedOnlyWhenTheyNeedTheUser) {
    host.initialize();
    ApplicationContext::getInstance().launch.nrqInstallerWorkflowID.set(L"from the installer");
    announceUpdate(host, L"QZNP");
    EXPECT_EQ(shown(), L"");
    announceUpdate(host, L"QZNP", false);
    EXPECT_EQ(shown(), L"ShowTopStatusBar");

    deploy(host, {L"Update-Progress", L"QZNP"});
    shown();
    announceUpdate(host, L"QZNP", false);
    EXPECT_EQ(shown(), L"");
}

TEST_F(ManagedComponents, TheFeatureDataSaysWhatIsFollowedAndWhatIsStopped) {
    host.initialize();
    manager().initialize(
        L"<managedComponents><component><sapCode>PELA</sapCode>"
        L"<launch>false</launch></component></managedComponents>");
    announceUpdate(host, L"QZNP");
    EXPECT_EQ(shown(), L"");
    announceUpdate(host, L"PELA");
    EXPECT_THAT(host.sent(L"sync.in.request.app.shutdown"), IsEmpty());
    EXPECT_EQ(shown(), L"Update-Start ShowTopStatusBar");

    manager().initialize(L"not XML");
    announceUpdate(host, L"PELA");
    EXPECT_EQ(host.sent(L"sync.in.request.app.shutdown").size(), 1);
}

TEST_F(ManagedComponents, TheClicksShowTheFirstErrorAndInstallWhatIsLeft) {
    host.on(applet::kLocalization, L"LocalizeData",
            L"<localizedData><data>{0} {0}</data></localizedData>");
    host.initialize();
    deploy(host, {L"Update-Error", L"QZNP", L"", L"17"});
    deploy(host, {L"Update-Error", L"PELA", L"", L"18"});
    deploy(host, {L"Update-Progress", L"PELA", L"", L"", L"6.0"});

    host.send(L"OnHeaderAlertClick");
    const auto dialog = host.waitFor(L"ShowAppUpdateModalDialog");
    EXPECT_EQ(dialog.value(L"/data/messageText"), L"17 {0}");

    for (int click = 0; click < 2; ++click) host.send(dialog.value(L"/data/primaryButton/action"));
    StringList requested;
    for (const auto& request : host.sent(applet::kAppsPanel, L"oqzk.apps.installApp")) {
        requested.push_back(request.value(L"/request/sapcode"));
    }
    EXPECT_THAT(requested, testing::ElementsAre(L"QZNP", L"PELA"));
}

TEST_F(ManagedComponents, AnotherThreadCanReplaceTheListsInTheMiddleOfAnEvent) {
    host.initialize();
    // The event asks for its texts on its own thread.
    host.on(applet::kLocalization, L"LocalizeData", [](const testbed::Message&) {
        std::async(std::launch::async, [] {
            manager().initialize(L"<none/>");
            manager().clearComponentStates();
        }).get();
        return L"";
    });
    deploy(host, {L"Update-Progress", L"QZNP", L"50"});
    host.clear();
    manager().updateComponentUi();
    EXPECT_TRUE(host.logged(L"Hide all QZ component update related experience."));
}

TEST(OverallProgress, GivesEveryComponentTheSameWeight) {
    using enum ComponentPhase;
    const auto at = [](ComponentPhase phase, const wchar_t* progress) {
        return ComponentState{.phase = phase, .progress = progress};
    };
    EXPECT_EQ(overallProgress({at(Done, L""), at(InProgress, L"40"), at(Error, L"10")}), 49);
    EXPECT_EQ(overallProgress({at(InProgress, L" 50%"), at(Waiting, L"90")}), 25);
    EXPECT_EQ(overallProgress({at(InProgress, L"abc"), at(InProgress, L"-20")}), 0);
}

}  // namespace
}  // namespace k7
