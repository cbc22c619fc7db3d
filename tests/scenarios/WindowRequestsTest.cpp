// What panels and the UI ask of the window, the notification area and the client's life.
#include <future>
#include <iostream>
#include <thread>

#include "core/context/ApplicationContext.h"
#include "core/payloads/NotificationIconData.h"
#include "core/payloads/PinData.h"
#include "core/payloads/TrayNotificationData.h"
#include "testbed/Files.h"
#include "testbed/programs/Journal.h"
#include "tests/support/ClientTest.h"
#include "utils/FileUtils.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testing;
using applet::kNativeUI;
using testbed::Message;
using testbed::Panels;

using WindowRequests = ClientTest;

// Each panel reports its own icon, and the UI is sent one that combines them. The type is taken
// from the more urgent report and the counts are added, so Badge with 3 and Offline with 1 show as
// Badge with 4.
TEST_F(WindowRequests, TheIconShowsTheMostUrgentStateOfAllPanels) {
    using enum NotificationIconType;
    host.initialize();
    const auto report = [&](const wchar_t* panel, const NotificationIconData& icon) {
        return host.send(L"ChangeNotificationIcon", icon.toXml(), panel);
    };
    // Compares the whole XML of the latest icon sent to the UI, so the type, the flag and the
    // count must all agree.
    const auto expectShown = [&](const NotificationIconData& icon) {
        EXPECT_EQ(host.sent(kNativeUI, L"ChangeNotificationIcon").back().xmlData, icon.toXml());
    };
    EXPECT_EQ(report(Panels::kApps, {Sync}), L"false");
    host.send(L"SetCurrentQZIconState", L"3");
    EXPECT_EQ(host.send(L"CurrentNotificationIcon"), L"false");

    // The state set while no desktop app ran was kept: the question that was just answered with
    // false now gets 3.
    world.programs.startDesktopApp();
    EXPECT_EQ(host.send(L"CurrentNotificationIcon"), L"3");
    report(Panels::kApps, {Badge, true, 3});
    report(Panels::kFiles, {Offline, false, 1});
    expectShown({Badge, true, 4});
    // Adding this count to the other panel's 3 would overflow a 32-bit integer, so the total stops
    // at INT32_MAX.
    report(Panels::kFiles, {Offline, false, INT32_MAX});
    expectShown({Badge, true, INT32_MAX});

    // The argument may be written in hexadecimal. After the reset the icon falls back to Offline
    // with the default flag and count, not the count reported above. The value 6 and an empty text
    // are refused.
    EXPECT_EQ(host.send(L"ResetPanelsNotificationIconState", L"0x2"), L"true");
    expectShown({Offline});
    EXPECT_EQ(host.send(L"ResetPanelsNotificationIconState", L"6"), L"false");
    EXPECT_EQ(host.send(L"ResetPanelsNotificationIconState", L""), L"false");
}

// The pin carries index 0, yet the UI receives index 2: the tab is worked out from the panel that
// sent the message, and the index in the payload is overwritten.
TEST_F(WindowRequests, APinGoesToTheTabOfItsSender) {
    world.launch();
    host.send(L"PinNavigationTab", PinData{PinType::Error, 0}.toXml(), Panels::kFonts);
    EXPECT_EQ(host.waitFor(kNativeUI, L"PinNavigationTab").value(L"//index"), L"2");
}

// When contextHasLocalizationInfo is set, the title and message are built from the context, so the
// title given in the request is lost. The other fields must come through unchanged, as the
// receiver and the action message tell where a click goes.
TEST_F(WindowRequests, ALocalisedTrayNotificationKeepsItsSendersAction) {
    host.initialize();
    // The two context elements take the two branches: translatable 0 shows the label as it stands,
    // while translatable 1 passes on the key and ignores the label.
    const TrayNotificationData request{
        .iconType = TrayIconType::Error,
        .title = L"replaced",
        .notificationID = L"disk-1",
        .activityRequired = true,
        .onActionMessage = L"OpenFiles",
        .context = xmlOf(L"request",
                         {XmlElement{L"title"}.add(L"translatable", 0).add(L"label", L"Disk full"),
                          XmlElement{L"message"}
                              .add(L"translatable", 1)
                              .add(L"key", L"$$$/Files/DiskFull")
                              .add(L"label", L"unused")}),
        .receiver = {Panels::kFiles, applet::kVersion, L"files-1"},
        .contextHasLocalizationInfo = true};
    host.send(L"ShowTrayNotification", request.toXml(), Panels::kFiles);

    const auto shown = TrayNotificationData::fromXml(world.tray.awaitShown().xmlData);
    EXPECT_EQ(shown.title, L"Disk full");
    EXPECT_EQ(shown.message, L"$$$/Files/DiskFull");
    // The context is rebuilt under a new root, and its type is derived from the icon type, here
    // Error.
    EXPECT_EQ(XMLParser{shown.context}.valueOf(L"/notificationContext/notificationType"), L"error");
    EXPECT_EQ(shown.notificationID, L"disk-1");
    EXPECT_TRUE(shown.activityRequired);
    EXPECT_EQ(shown.iconType, TrayIconType::Error);
    EXPECT_EQ(shown.onActionMessage, L"OpenFiles");
    EXPECT_EQ(shown.receiver, request.receiver);
}

TEST_F(WindowRequests, ANotificationsTextReachesTheDesktopAppAsOneArgument) {
    world.programs.installDesktopApp();
    host.initialize();
    // The text has a quote, spaces and a backslash at its end. Without escaping, the quote would
    // end the argument early and make --mode an argument of its own, and the last backslash would
    // swallow the closing quote.
    const std::wstring title = L"x\" --mode=\"NRQ \\";
    host.send(L"ShowContainerWindow",
              xmlOf(L"data", {XmlElement{L"skipArgs"}.add(L"title", title)}));
    host.waitFor(kNativeUI, L"ShowContainerWindow");
    EXPECT_THAT(world.programs.awaitEntry(L"Tessaly.exe"), ElementsAre(_, L"--title=" + title));
    // Ends the run that the container window started, so that the one program counted at the end
    // of the test is a later run.
    world.programs.endAll();

    // An empty title is refused with -1, while a request that is carried out answers with an empty
    // text. The refused request starts nothing, since the next one is found as the journal's
    // second entry, index 1.
    EXPECT_EQ(host.send(L"SendMsgtoNotificationCenter",
                        xmlOf(L"data", {{L"title", L""}, {L"message", title}})),
              L"-1");
    EXPECT_EQ(host.send(L"SendMsgtoNotificationCenter",
                        xmlOf(L"data", {{L"title", title}, {L"message", L"m"}})),
              L"");
    EXPECT_THAT(world.programs.awaitEntry(L"Tessaly.exe", 1),
                ElementsAre(_, L"--notificationTitle=" + title, L"--notificationMsg=m"));

    host.send(L"ShowProxyDialog", L"", Panels::kApps);
    // The dialog request had no payload, so the source ID in the initiator context can only come
    // from the sender of the message.
    EXPECT_EQ(host.waitFor(kNativeUI, L"ShowProxyDialog").value(L"/initiatorContext/sourceID"),
              Panels::kApps);
    EXPECT_EQ(world.programs.running(), 1u);
}

TEST_F(WindowRequests, ThePreferenceCacheIsClearedForBothApplications) {
    host.initialize();
    host.send(L"ClearPrefCache", xmlOf(L"message", {{L"global", 1}}));
    // One request leads to exactly two messages, in this order. The angle brackets around the
    // first ID make it match an element's whole text, so a longer ID that merely contains it would
    // not pass.
    EXPECT_THAT(host.sent(applet::kPreferences, L"ClearPrefCache"),
                ElementsAre(Field(&Message::xmlData, HasSubstr(L">com.orvex.oqz<")),
                            Field(&Message::xmlData, HasSubstr(testbed::Preferences::kApp))));
}

// Quit needs both the switch to be on and the panels to agree. Each half is tested with the other
// one permitting it, and then a Quit that succeeds is followed by one that does not.
TEST_F(WindowRequests, QuitObeysTheSwitchAndThePanels) {
    world.launch();
    host.send(L"EnableQuit");
    EXPECT_THAT(host.sent(kNativeUI, L"EnableQuit"), SizeIs(1));
    host.send(L"DisableQuit");
    // Settling lets the switch take effect before Quit is asked for; otherwise the answer could
    // depend on timing.
    host.settle();
    EXPECT_EQ(host.send(L"Quit"), L"false");

    host.send(L"EnableQuit");
    host.settle();
    // The switch is on again here, so the refusal of this one panel is what makes both answers
    // false.
    world.panels.refuse(Panels::kApps, L"canQuit");
    EXPECT_EQ(host.send(L"Quit"), L"false");
    EXPECT_EQ(host.send(L"CanQuitNow"), L"false");

    world.panels.answer(Panels::kApps, L"canQuit", L"1");
    // A payload that cannot be parsed does not stop the quit. Once a quit has been accepted, a
    // second one is answered with false, although CanQuitNow still says true.
    EXPECT_EQ(host.send(L"Quit", L"not XML"), L"true");
    EXPECT_EQ(host.send(L"CanQuitNow"), L"true");
    EXPECT_EQ(host.send(L"Quit"), L"false");
}

TEST_F(WindowRequests, ARelaunchQuitsOnceWithoutAskingAndEndsTheDesktopApp) {
    world.programs.startDesktopApp();
    world.launch();
    // This refusal would block an ordinary Quit. The relaunch succeeds in spite of it, which shows
    // that the panels have no say here.
    world.panels.refuse(Panels::kApps, L"canQuit");
    EXPECT_EQ(host.send(L"RelaunchConfirmationDone"), L"true");
    host.waitFor(targetType::kProcessExe, L"relaunchClicked");
    host.waitFor(targetType::kProcessExe, L"Quit");
    EXPECT_EQ(world.programs.running(), 0u);

    // The relaunch has already begun the quit, so even a forced one is turned down and the
    // confirmation is not sent a second time.
    EXPECT_EQ(host.send(L"ForceQuit"), L"false");
    EXPECT_THAT(host.sent(L"OnUIQuitConfirmation"), SizeIs(1));
}

TEST_F(WindowRequests, AFinishedUpdateIsAnnouncedOnceAndOnlyAfterOne) {
    constexpr auto kAsk = L"selfUpdatedNotificationRequestToContainer";
    // Settles first, so that announcements still under way are counted. Other messages go to the
    // same client under this name, so only those whose action is PostNotification count.
    const auto announcements = [&] {
        host.settle();
        return std::ranges::count_if(
            host.sent(applet::kNotificationClient, L"oqzk.notifications"), [](const Message& sent) {
                return sent.value(L"/NEMessage/@action") == L"PostNotification";
            });
    };
    host.initialize();
    EXPECT_EQ(host.send(kAsk), L"");
    EXPECT_EQ(announcements(), 0);
    EXPECT_TRUE(host.logged(L"sendSelfUpdatedNotificationToNE not required"));

    // The launch XML is changed after the host was initialized, so the flag must be read when the
    // request arrives and not remembered from the start.
    ApplicationContext::getInstance().launch.commandLineXml.set(
        testbed::TestHost::launchXml({{L"oqzkUpdated", L"true"}}));
    host.send(kAsk);
    host.send(kAsk);
    EXPECT_EQ(announcements(), 1);
}

// Ends the test program, saying "STUCK", unless it is gone within the limit: a thread of the host's
// that is held for good cannot be had back, and the sandbox's limit would only say that time ran
// out.
class Watchdog {
public:
    // The thread starts as soon as thread_ is constructed and uses hasGone_ at once, so thread_
    // must remain the last member: members are constructed in the order of their declaration.
    Watchdog(std::string call, Milliseconds limit)
        : thread_{[this, call = std::move(call), limit] {
              if (hasGone_.wait_for(limit) == std::future_status::ready) return;
              std::cout << "STUCK: " << call << " has not returned after " << limit.count() << " ms"
                        << std::endl;
              // Ends the process without running destructors, which could themselves wait for the
              // held thread. The message is flushed beforehand, as nothing would write it out
              // afterwards.
              TerminateProcess(GetCurrentProcess(), 3);
          }} {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    // The promise must be fulfilled before the join. The other way round, the join would last
    // until the limit and the thread would then end the process.
    ~Watchdog() {
        gone_.set_value();
        thread_.join();
    }

private:
    std::promise<void> gone_;
    std::future<void> hasGone_ = gone_.get_future();
    std::thread thread_;
};

class StageRedirection : public ClientTest {
protected:
    static constexpr auto kProgram = L"Redirection.exe";
    // How long the redirection program's run as the user may hold the host's thread.
    static constexpr Milliseconds kUserRunLimit = 60s;

    void installProgram() {
        world.programs.install(
            kProgram, FileUtils::getFamilyProgramFolder() + L"\\Redirection\\Redirection.exe");
    }
    // Starts a redirection on another thread of the host's, which the program, once started, holds
    // for as long as the library waits for it.
    std::future<std::wstring> startARedirectionWhoseProgramNeverEnds() {
        installProgram();
        // The marker that makes the program hang has to exist before the request below starts the
        // program.
        testbed::writeBytes(testbed::journal::pathOf(testbed::journal::hangs(kProgram)), "");
        host.initialize();
        // The async policy forces a thread of its own. A deferred call would not run until the
        // answer was fetched, and the wait for the journal entry below would never be met.
        auto answer =
            std::async(std::launch::async, [&] { return host.send(L"ApplyStageRedirection"); });
        // Returning only after the program has started ensures that callers act while the host is
        // already waiting for it.
        world.programs.awaitEntry(kProgram);
        return answer;
    }
};

TEST_F(StageRedirection, TheUIStaysOpenUnlessEveryPreconditionHolds) {
    world.launch();
    // A refused request also answers true, so the answer cannot tell the cases apart; the logged
    // reason does. Each step below removes one obstacle and meets the next.
    const auto expectRefusal = [&](const wchar_t* name, const wchar_t* reason) {
        EXPECT_EQ(host.send(name), L"true");
        EXPECT_TRUE(host.logged(reason)) << reason;
    };
    expectRefusal(L"ApplyStageRedirection", L"Redirection Folder not Exist");
    installProgram();
    expectRefusal(L"RevertStageRedirection", L"Already on same Environment");
    world.elevationManager.failWith(L"AdminPrivilegeFailed");
    expectRefusal(L"ApplyStageRedirection", L"User presses No");
    host.on(applet::kElevationManager, L"LaunchTessalyHelper", L"busy");
    expectRefusal(L"ApplyStageRedirection", L"VKMHelper with xml : busy");
    EXPECT_THAT(host.sent(kNativeUI, L"Quit"), IsEmpty());
}

TEST_F(StageRedirection, WithNobodySignedInItIsAppliedAtOnce) {
    installProgram();
    host.initialize();
    host.send(L"ApplyStageRedirection");
    EXPECT_EQ(host.waitFor(kNativeUI, L"Quit").value(L"/CommandLineArguments/noQuitDialog"),
              L"true");
    // The program ran once, with -h as its only argument. The elevated task that follows gets
    // empty arguments for applying, where a revert passes -r.
    EXPECT_THAT(world.programs.journal(kProgram), ElementsAre(ElementsAre(_, L"-h")));
    EXPECT_EQ(host.waitFor(L"ElevatedTaskRequest").value(L"//cmdArgs"), L"");
}

TEST_F(StageRedirection, AProgramThatNeverEndsHoldsTheHostOnlyUntilItsLimit) {
    auto answer = startARedirectionWhoseProgramNeverEnds();
    {
        // Its 20 s are real time, while the 60 s of the program's limit are skipped on the test
        // clock. The inner block ends the watchdog as soon as the answer is there.
        const Watchdog watchdog{"ApplyStageRedirection", 20s};
        clock.skipWait(kUserRunLimit);
        answer.wait();
    }
    EXPECT_EQ(answer.get(), L"true");
    EXPECT_TRUE(host.logged(L"The redirection program has not ended within 60 s"));
    // Reaching the limit does not cancel the switch: the elevated task is still requested.
    EXPECT_EQ(host.waitFor(L"ElevatedTaskRequest").value(L"//cmdArgs"), L"");
}

// A host that closes once its UI has closed finalizes the library while the program runs.
TEST_F(StageRedirection, FinalizeEndsTheWaitForTheProgramAndTheSwitchStillGoesOn) {
    auto answer = startARedirectionWhoseProgramNeverEnds();
    host.finalize();
    // The answer is collected before the messages are looked at, so the request has run to its end
    // and the count below is final.
    EXPECT_EQ(answer.get(), L"true");
    EXPECT_TRUE(host.logged(L"A stop ended the wait for the redirection program"));
    const auto requests = host.sent(L"ElevatedTaskRequest");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value(L"//cmdArgs"), L"");
}

TEST_F(StageRedirection, ARevertWaitsForTheSignOut) {
    installProgram();
    // The environment must differ from the default, or the revert would be refused as being on the
    // same environment already.
    world.preferences.configure(L"IVX_ENV", L"STG");
    world.launchAndSignIn();
    world.acknowledgeSignOuts();
    // With the identity service's answers held back the sign-out cannot finish, so the empty
    // journal below shows that the program is not started before it has.
    world.identity.holdAnswers();
    host.send(L"RevertStageRedirection");
    EXPECT_THAT(world.programs.journal(kProgram), IsEmpty());

    world.identity.releaseAnswers();
    EXPECT_EQ(host.waitFor(L"ElevatedTaskRequest").value(L"//cmdArgs"), L"-r");
}

}  // namespace
}  // namespace k7
