#include "core/VandrelCommonUtils.h"
#include "core/context/ApplicationContext.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using testing::IsEmpty;

constexpr auto kDesktopApp = testbed::ClientPrograms::kDesktopApp;

class CommonUtils : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }
};

TEST_F(CommonUtils, TheUtilsPackageVersionIsTheSecondPartOfItsPiece) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"Core:4.6.0|Utils:4.2.1", L"4.2.1"},
        {L"Core:1|UtilsX:5|Utils:6", L"5"},
        {L"Core:4.6.0|Utils4.2.1", L""},
        {L"Core:4.6.0", L""},
        {L"", L""},
    };
    for (const auto& [reply, version] : cases) {
        host.on(L"Core", L"GetAllInstalledPackagesVersion", reply);
        EXPECT_EQ(VandrelCommonUtils::getAllInstalledPackagesVersion(), version) << reply;
    }
}

TEST_F(CommonUtils, TheUpdateDialogsChoiceIsTrackedByName) {
    using enum VandrelCommonUtils::UpdateChoice;
    for (const auto choice : {RemindLater, Quit, UpdateNow}) {
        VandrelCommonUtils::sendUpdateDialogChoiceAnalytics(choice);
    }
    VandrelCommonUtils::sendUpdateDialogChoiceAnalytics(VandrelCommonUtils::UpdateChoice{3});
    host.settle();
    std::vector<std::wstring> actions;
    for (const auto& event : world.analytics.events(L"OQZK_BOOTSTRAP_SELF_UPDATE_ACTION")) {
        actions.push_back(valueIn(event.parameters, L"OQZK_ActionAtUpdatePrompt"));
    }
    EXPECT_THAT(actions, testing::ElementsAre(L"RemindLater", L"Quit", L"UpdateNow"));
}

TEST_F(CommonUtils, ADesktopAppThatCannotStartIsReportedAsCorruptOnce) {
    EXPECT_FALSE(VandrelCommonUtils::launchDesktopApp({}));
    EXPECT_TRUE(host.logged(L"Failed to get executable path for Tessaly"));

    const HANDLE notAProgram =
        CreateFileW(kDesktopApp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(notAProgram, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(notAProgram, "text", 4, &written, nullptr);
    CloseHandle(notAProgram);
    EXPECT_FALSE(VandrelCommonUtils::launchDesktopApp({}, {}, true));
    DeleteFileW(kDesktopApp);

    host.settle();
    const auto reports = host.sent(L"OnOQZCorruption");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().value(L"/event/errorType"), L"UI_LAUNCH_FAILED");
    EXPECT_NE(reports.front().value(L"/event/errorCode"), L"0");
    EXPECT_FALSE(reports.front().value(L"/event/errorCode").empty());
}

TEST_F(CommonUtils, AWaitingLaunchReturnsOnceTheDesktopAppReportsIn) {
    world.programs.installDesktopApp();
    EXPECT_TRUE(VandrelCommonUtils::launchDesktopApp({L"--first"}, {}, true));
    EXPECT_TRUE(ApplicationContext::getInstance().ui.uiLaunched);
    EXPECT_EQ(testbed::ClientPrograms::awaitEntry(L"Tessaly.exe").at(1), L"--first");
}

}  // namespace
}  // namespace k7
