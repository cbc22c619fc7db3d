// The progress and error pages of an installation, and the UI's Quit entry beside them.
#include "core/context/ApplicationContext.h"
#include "core/host/Applets.h"
#include "selfupdate/SelfUpdateUIManager.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using testbed::Message;

// Drives the screen manager directly and reads back what the UI was sent. The manager is
// constructed with the fixture, before SetUp initializes the host, and shows its first screen only
// in the test body.
class SelfUpdateScreens : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }

    // At least one screen must have been sent, since back() on an empty list is undefined.
    Message lastScreen() const { return host.sent(applet::kNativeUI, L"SelfUpdateMessage").back(); }
    size_t sentToUI(const wchar_t* name) const { return host.sent(applet::kNativeUI, name).size(); }

    SelfUpdateUIManager screens{ApplicationContext::getInstance()};
};

TEST_F(SelfUpdateScreens, QuitFollowsTheCancelButtonAndAnErrorAlwaysOffersIt) {
    screens.updateProgress(
        {.percent = 37, .isCancelEnabled = true, .ipcPackageUpdateStarted = true});
    Message screen = lastScreen();
    EXPECT_EQ(screen.value(L"/data/messageName"), L"SelfUpdateProgress");
    EXPECT_EQ(screen.value(L"/data/IPCPackageInstallationStart"), L"true");
    EXPECT_EQ(screen.value(L"//status"), L"inProgress");
    EXPECT_EQ(screen.value(L"//progressVal"), L"37");
    EXPECT_EQ(screen.value(L"//cancelButton/@enabled"), L"true");
    EXPECT_EQ(sentToUI(L"EnableQuit"), 1U);

    // Quit is already on, so it is not asked for again.
    screens.updateProgress({.percent = 50, .isCancelEnabled = true});
    EXPECT_EQ(sentToUI(L"EnableQuit"), 1U);

    // Sends the last progress again, still at 50, with only the button changed, and turns Quit off
    // along with it.
    screens.disableCancelButton();
    screen = lastScreen();
    EXPECT_EQ(screen.value(L"//progressVal"), L"50");
    EXPECT_EQ(screen.value(L"//cancelButton/@enabled"), L"false");
    EXPECT_EQ(sentToUI(L"DisableQuit"), 1U);

    // What was shown while keeping the previous progress is not what an error screen shows.
    screens.updateProgress({.percent = 90, .isCancelEnabled = false, .isComplete = true}, true);
    EXPECT_EQ(lastScreen().value(L"//status"), L"success");
    // Quit comes back on although the cancel button stays disabled, so that the user can leave a
    // failed installation. The progress falls back to 50, as the 90 was shown with the flag that
    // keeps the previous value.
    screens.showError({.isRecoverable = true, .retryAllowed = false});
    screen = lastScreen();
    EXPECT_EQ(sentToUI(L"EnableQuit"), 2U);
    EXPECT_EQ(screen.value(L"//status"), L"error");
    EXPECT_EQ(screen.value(L"//progressVal"), L"50");
    EXPECT_EQ(screen.value(L"//cancelButton/@enabled"), L"false");
    // The message was empty, so only the separating space and the placeholder are left; with a
    // text it reads as in the next test.
    EXPECT_EQ(screen.value(L"//errorMessage"), L" {0}");
    // The primary button follows retryAllowed. The secondary one is there even without a retry and
    // gives the page a way out.
    EXPECT_EQ(screen.value(L"//PrimaryButton/@show"), L"false");
    EXPECT_EQ(screen.value(L"//SecondaryButton/@show"), L"true");
    EXPECT_EQ(screen.value(L"//SecondaryButton/clickAction"),
              L"onCancelClickDuringSelfUpdateError");
}

TEST_F(SelfUpdateScreens, TheSupportLinkIsThatOfTheLastErrorScreen) {
    EXPECT_EQ(screens.getSupportLinkUrl(), L"");
    screens.showError({.isRecoverable = true,
                       .retryAllowed = true,
                       .errorMessage = L"Failed",
                       .linkText = L"Help",
                       .linkUrl = L"https://first.test/help"});
    const Message screen = lastScreen();
    // No progress was shown before this error, so the bar stands at zero.
    EXPECT_EQ(screen.value(L"//progressVal"), L"0");
    EXPECT_EQ(screen.value(L"//errorMessage"), L"Failed {0}");
    EXPECT_EQ(screen.value(L"//supportLink/linkURL"), L"https://first.test/help");
    EXPECT_EQ(screen.value(L"//PrimaryButton/@show"), L"true");

    // A new error screen replaces the link of the one before. Quit is on since the first error and
    // is not requested again.
    screens.showError({.linkUrl = L"https://second.test/help"});
    EXPECT_EQ(screens.getSupportLinkUrl(), L"https://second.test/help");
    EXPECT_EQ(sentToUI(L"EnableQuit"), 1U);
}

}  // namespace
}  // namespace k7
