// Finding an update and offering it, up to the user's answer.
#include "core/Version.h"
#include "core/context/ApplicationContext.h"
#include "core/payloads/AlertData.h"
#include "download/XJTHelper.h"
#include "tests/scenarios/SelfUpdateScenario.h"

namespace k7 {
namespace {

using namespace testing;
using testbed::ClientUpdate;
using testbed::Panels;
using enum SelfUpdateState;

using SelfUpdateOffer = SelfUpdateScenario;

TEST_F(SelfUpdateOffer, AnUpToDateClientAsksThePackageServiceAndLoads) {
    world.features.set(L"selfupdate", L"ENABLED", ClientUpdate::kVersion);
    world.launchAndSignIn();

    const testbed::HttpCall call = world.web.waitFor("GET", ClientUpdate::kVersionPattern);
    EXPECT_THAT(call.target, ContainsRegex("name=Tessaly&name=QZNRQ&osVersion=\\d+\\.\\d+\\.\\d+"
                                           "&platform=win32&version=4\\.7\\.0\\.100$"));
    EXPECT_EQ(call.header("Authorization"),
              StringUtils::wideToUTF8String(world.identityService.lastAccessToken()));
    EXPECT_EQ(call.header("x-orvex-app-version"),
              StringUtils::wideToUTF8String(getLibraryVersion()));
    EXPECT_TRUE(host.logged(L"Update not available. Exiting state machine"));
    EXPECT_THAT(shown(L"//messageName"), IsEmpty());
    EXPECT_EQ(completedLoads(), 1u);
}

TEST_F(SelfUpdateOffer, TheOfferHoldsTheLoadUntilRemindMeLater) {
    reachOffer();
    const Message offer = awaitOffer();
    EXPECT_EQ(offer.value(L"//releaseNotesInfo/version"), ClientUpdate::kVersion);
    EXPECT_EQ(offer.value(L"//releaseNotesText"), ClientUpdate::kReleaseNotes);
    EXPECT_EQ(offer.value(L"//SecondaryButton/clickAction"), L"onRemindMeLaterClick");
    EXPECT_EQ(offer.value(L"//PrimaryCheckBox/@show"), L"false");
    EXPECT_EQ(sentToCore(L"freezePanel"), 1u);
    EXPECT_EQ(completedLoads(), 0u);
    EXPECT_EQ(host.send(L"isSelfUpdateAvailable"), L"true");

    host.send(L"onRemindMeLaterClick");
    // A second click, which the screen may still take before it hides, finds nothing to answer.
    host.send(L"onRemindMeLaterClick");
    EXPECT_THAT(shown(L"//messageName"),
                ElementsAre(L"InitSelfUpdateView", L"ShowSelfUpdateView", L"HideSelfUpdateView"));
    EXPECT_EQ(sentToCore(L"unFreezePanel"), 1u);
    EXPECT_EQ(completedLoads(), 1u);
    EXPECT_EQ(host.send(L"isSelfUpdateAvailable"), L"false");
    EXPECT_THAT(host.sent(applet::kNativeUI, L"Quit"), IsEmpty());

    // A sign-in that makes no check of its own must not find the load still held.
    world.signOut();
    auto& admin = ApplicationContext::getInstance().admin;
    admin.itAdminSettings.set({{L"selfupdate", L"false"}});
    world.signIn();
    EXPECT_EQ(completedLoads(), 2u);
}

// Told that the offer is put off, the UI may let a panel's alert through at once, also inside the
// synchronous "InitView", and nothing turns it away.
TEST_F(SelfUpdateOffer, ThoseToldThatTheOfferIsPutOffFindNoUpdateRunning) {
    reachOffer();
    awaitOffer();
    Guarded<StringList> replies;
    const auto letAnAlertThrough = [&](const std::wstring& moment) {
        replies.lock()->push_back(moment + L": " +
                                  host.send(L"ShowAlert", AlertData{}.toXml(), Panels::kApps));
    };
    host.on(applet::kNativeUI, L"InitView", [&](const Message&) {
        letAnAlertThrough(L"InitView");
        return L"true";
    });
    host.on(applet::kNativeUI, L"SelfUpdateMessage", [&](const Message& screen) {
        if (screen.value(L"//messageName") == L"HideSelfUpdateView") {
            letAnAlertThrough(L"HideSelfUpdateView");
        }
        return L"true";
    });
    host.send(L"onRemindMeLaterClick");
    EXPECT_THAT(replies.copy(), ElementsAre(L"InitView: true", L"HideSelfUpdateView: true"));
    EXPECT_EQ(completedLoads(), 1u);
}

// The put-off is told with the turn still taken, so a check asked for meanwhile is dropped rather
// than offered, only for the rest of the put-off to hide it and unfreeze the panels under it.
TEST_F(SelfUpdateOffer, ACheckAskedForWhileTheOfferIsPutOffIsDropped) {
    reachOffer();
    awaitOffer();
    host.on(applet::kNativeUI, L"SelfUpdateMessage", [&](const Message& screen) {
        if (screen.value(L"//messageName") == L"HideSelfUpdateView") {
            host.send(L"SUNoNetworkErrorRetry");
        }
        return L"true";
    });
    host.send(L"onRemindMeLaterClick");
    host.settle();
    EXPECT_THAT(shown(L"//messageName"),
                ElementsAre(L"InitSelfUpdateView", L"ShowSelfUpdateView", L"HideSelfUpdateView"));
    EXPECT_EQ(sentToCore(L"freezePanel"), 1u);
}

TEST_F(SelfUpdateOffer, WhileItIsShownPanelsCannotCoverIt) {
    reachOffer();
    host.clear();
    EXPECT_EQ(host.send(L"ShowAlert", AlertData{}.toXml(), Panels::kApps), L"false");
    EXPECT_TRUE(
        host.logged(L"Self Update Workflow is running so ignoring ShowAlert from any panel."));
    // Taking an alert away is let through.
    const AlertData hide{.visibilityState = AlertVisibility::HideModal};
    EXPECT_EQ(host.send(L"ShowAlert", hide.toXml(), Panels::kApps), L"true");
    EXPECT_EQ(host.send(L"ShowAlertWithList", L"", Panels::kApps), L"false");
    EXPECT_EQ(host.send(L"ShowStatusBar", L"", Panels::kApps), L"true");
    EXPECT_EQ(host.send(L"ShowTrayNotification", L"", Panels::kApps), L"true");
    // The panels are not even asked for their menus.
    EXPECT_EQ(host.send(L"GetPanelMenuList"), L"<PanelMenuLists/>");
    EXPECT_THAT(host.sent(), IsEmpty());
    // Nor can a page that is asked for while the machine is offline.
    world.core.online = false;
    EXPECT_EQ(host.send(L"LaunchIVXJumpURL", L"https://www.test/page", Panels::kApps), L"-1");
    EXPECT_THAT(host.sent(applet::kNativeUI, L"ShowAlert"), IsEmpty());
    world.core.online = true;

    host.send(L"onFullReleaseNotesLinkClick");
    EXPECT_EQ(host.waitFor(L"LaunchIVXJumpURL").xmlData, L"[OQZ_GoURL_Release_Notes]");

    world.signOut();
    EXPECT_EQ(sentToCore(L"unFreezePanel"), 1u);
    EXPECT_EQ(host.send(L"ShowAlertWithList", L"", Panels::kApps), L"true");
}

TEST_F(SelfUpdateOffer, QuittingAMandatoryUpdateKeepsTheClientFrozenAndOffersItAgain) {
    reachOffer({.isMandatory = true});
    EXPECT_EQ(awaitOffer().value(L"//SecondaryButton/clickAction"), L"onQuitClickSU");

    host.send(L"onQuitClickSU");
    EXPECT_EQ(host.waitFor(applet::kNativeUI, L"Quit").value(L"/*/noQuitDialog"), L"true");
    EXPECT_EQ(sentToCore(L"unFreezePanel"), 0u);
    EXPECT_EQ(completedLoads(), 0u);

    host.send(L"OnUILaunch");
    awaitOffer();
    EXPECT_THAT(world.web.calls("GET", ClientUpdate::kVersionPattern), SizeIs(2));
}

TEST_F(SelfUpdateOffer, QuittingAnOptionalUpdateLoadsThePanelsOnce) {
    reachOffer();
    awaitOffer();

    host.send(L"onQuitClickSU");
    // The UI's own Quit entry may send it again while the window closes.
    host.send(L"onQuitClickSU");
    EXPECT_EQ(completedLoads(), 1u);
}

TEST_F(SelfUpdateOffer, WithoutAWindowItIsAnnouncedOnceAndShownWhenOneOpens) {
    update.publish();
    programs.installDesktopApp();
    world.launchAndSignIn();
    awaitRest(UpdateAvailable);
    const Message notification = world.tray.awaitShown();
    EXPECT_EQ(notification.value(L"/*/title"), L"[OQZ_SU_UpdateNotificationTitle]");
    EXPECT_EQ(notification.value(L"//ActionReceiverClientInfo/instanceId"),
              testbed::TestHost::kInstanceID);
    EXPECT_THAT(shown(L"//messageName"), IsEmpty());

    world.tray.click(notification);
    awaitRest(WaitForChoice);
    EXPECT_THAT(shown(L"//messageName"), Contains(L"ShowSelfUpdateView"));
    EXPECT_THAT(host.sent(applet::kTrayNotifications, L"ShowTrayNotification"), SizeIs(1));
}

// The new window reports in while the state that started it still runs.
TEST_F(SelfUpdateOffer, AForcedCheckOpensAWindowForTheOfferAndClosesItAfterwards) {
    world.launchAndSignIn();
    update.publish();
    programs.installDesktopApp();
    triggerCheck(true);
    awaitRest(WaitForChoice);

    host.send(L"onRemindMeLaterClick");
    host.waitFor(applet::kNativeUI, L"Quit");
    EXPECT_EQ(completedLoads(), 1u);
}

TEST_F(SelfUpdateOffer, AWindowThatCannotBeOpenedLeavesThePanelsUsable) {
    world.launchAndSignIn();
    update.publish();
    triggerCheck(true);
    EXPECT_EQ(sentToCore(L"freezePanel"), 1u);
    EXPECT_EQ(sentToCore(L"unFreezePanel"), 1u);
    EXPECT_EQ(host.send(L"ShowAlertWithList", L"", Panels::kApps), L"true");
}

TEST_F(SelfUpdateOffer, APanelsRefusalPutsItOffUntilThePeriodicRefresh) {
    world.launchAndSignIn();
    update.publish();
    world.panels.refuse(Panels::kApps, L"canSelfUpdate");
    triggerCheck();
    EXPECT_TRUE(host.logged(L"Canselfupdate failed. Will retry in 1 hour"));
    EXPECT_EQ(sentToCore(L"freezePanel"), 0u);

    world.panels.answer(Panels::kApps, L"canSelfUpdate", L"1");
    testbed::waitUntil("the next check", [&] {
        if (host.logged(L"Self Update Workflow launched in periodicAutoRefresh.")) return true;
        clock.skipWait(15s);
        return false;
    });
    awaitRest(UpdateAvailable);
}

TEST_F(SelfUpdateOffer, WithoutNetworkTheAlertIsShownAndItsRetryChecksAgain) {
    update.publish();
    programs.startDesktopApp();
    world.web.onNext("GET", ClientUpdate::kVersionPattern, {.status = 404});
    world.launchAndSignIn();
    EXPECT_EQ(world.ui.awaitAlert().value(L"//visibilityState"), L"no_network");

    world.ui.accept();
    awaitRest(WaitForChoice);
}

TEST_F(SelfUpdateOffer, AVersionThatIsNoLongerTheTargetIsNotOfferedAgain) {
    reachOffer();
    host.send(L"onRemindMeLaterClick");
    host.clear();
    world.features.set(L"selfupdate", L"ENABLED", L"4.7.0.99");
    triggerCheck();
    EXPECT_TRUE(host.logged(L"Version mismatch"));
    EXPECT_THAT(shown(L"//messageName"), IsEmpty());
}

TEST_F(SelfUpdateOffer, AMissingInstallerCoreOrEntryPointFailsOnlyTheCheck) {
    update.publish();
    testbed::removeAll(ClientUpdate::kInstallerCore);
    world.launchAndSignIn();
    host.waitForLog(L"Self Update Check failed in TAVO");
    EXPECT_EQ(completedLoads(), 1u);

    programs.install(L"ZNTAVO.dll", ClientUpdate::kInstallerCore);
    triggerCheck();
    host.waitForLog(L"Self Update Check failed in TAVO");
    EXPECT_THAT(shown(L"//messageName"), IsEmpty());
}

// The check runs on the host's thread, which a version document without end, or one that never
// finishes, must not hold.
TEST_F(SelfUpdateOffer, AVersionDocumentThatDoesNotEndFailsOnlyTheCheck) {
    world.launchAndSignIn();
    host.waitForLog(L"Update not available");
    const testbed::HttpReply answers[] = {
        {.body = std::string(64 << 10, '<'), .chunked = true, .endless = true},
        {.body = "<", .chunked = true, .endless = true, .drip = 1s},
    };
    for (const testbed::HttpReply& answer : answers) {
        SCOPED_TRACE(&answer - answers);
        world.web.on("GET", ClientUpdate::kVersionPattern, answer);
        world.web.clear();
        host.clear();
        clock.advance(5min);
        host.post(L"sync.out.broadcast.app.needsupdate", L"false", targetType::kCommandCenter);
        world.web.waitFor("GET", ClientUpdate::kVersionPattern);
        if (answer.drip != 0ms) clock.advance(XJTHelper::kTextTimeLimit);
        host.waitForLog(L"Unable to fetch the version xml from server. Error code: -999");
    }
    EXPECT_THAT(shown(L"//messageName"), IsEmpty());
}

TEST_F(SelfUpdateOffer, TheAllServicesAnswerServesTheLaunchButNotALaterCheck) {
    world.preferences.configure(L"useOQZService", L"true");
    world.allServices.setPayload(L"package", update.versionXml());
    world.launchAndSignIn();
    EXPECT_TRUE(host.logged(L"Update not available"));
    EXPECT_THAT(world.web.calls("GET", ClientUpdate::kVersionPattern), IsEmpty());

    triggerCheck();
    EXPECT_THAT(world.web.calls("GET", ClientUpdate::kVersionPattern), SizeIs(1));
}

TEST_F(SelfUpdateOffer, ThePreferenceTakesItsDefaultOnceAndFollowsTheSwitch) {
    world.features.set(L"showAlwaysUpToDateCheckbox", L"TRUE");
    world.features.set(L"alwaysUpToDateDefaultPreference", L"ON");
    world.launchAndSignIn();
    EXPECT_EQ(world.preferences.get(testbed::Preferences::kApp, kPreference), L"ON");
    EXPECT_EQ(host.send(L"isAutoUpdatePrefOn"), L"true");

    const auto switchTo = [&](const wchar_t* state) {
        host.clear();
        const std::wstring answer =
            host.send(L"updateSelfUpdateCheckBoxEnum", xmlOf(L"message", {{L"state", state}}));
        return answer + L' ' + host.waitFor(L"updateAlwaysUpToDateCheckBox").value(L"//checkState");
    };
    EXPECT_EQ(switchTo(L"on"), L"true OFF");
    awaitServiceRequest(L"deleteNrq");
    EXPECT_EQ(host.send(L"isAutoUpdatePrefOn"), L"false");

    host.settle();
    world.elevationManager.serviceRunning = false;
    world.elevationManager.failWith(L"Other");
    EXPECT_EQ(switchTo(L"ON"), L"true ON");
    world.elevationManager.failWith(L"AdminPrivilegeFailed");
    EXPECT_EQ(switchTo(L"ON"), L"false OFF");
    EXPECT_THAT(world.analytics.awaitEvent(L"OQZK_AUTO_UPDATE_PREFERENCE_CHANGE").parameters,
                IsSupersetOf(
                    {Pair(L"User_Selected_State", L"ON"), Pair(L"Actual_Resolved_State", L"OFF")}));
}

}  // namespace
}  // namespace k7
