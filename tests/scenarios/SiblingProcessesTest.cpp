// The processes that run beside the client: their start, their watchdog and their updates.
#include "core/context/ApplicationContext.h"
#include "core/timing/CounterUtil.h"
#include "tests/scenarios/SelfUpdateScenario.h"
#include "tests/support/ClientTest.h"
#include "tests/support/InstallerEvents.h"

namespace k7 {
namespace {

using testbed::Message;
using testing::IsEmpty;
using testing::SizeIs;

constexpr auto kAuthorise = L"pwa_fetchAccessToken";

// The file-synchronisation process's version, as it announces itself.
constexpr auto kPelloraVersion = L"4.3.10";

class SiblingProcesses : public ClientTest {
protected:
    // Both processes run, and the file-synchronisation process has announced itself.
    void launch() {
        world.siblings.install();
        world.launchAndSignIn();
        host.waitFor(L"any.zrws.app.StartedUp");
        host.settle();
    }

    // Passes until the line is logged, at most `limit`. False when it never was.
    bool tickUntilLogged(const std::wstring& line, int limit) {
        for (int pass = 0; pass < limit && !host.logged(line); ++pass) tick();
        return host.logged(line);
    }
};

TEST_F(SiblingProcesses, TheLaunchStartsBothAndHandsTheSignedInUserOver) {
    launch();
    EXPECT_NE(world.siblings.processId(L"PELA"), 0);
    EXPECT_NE(world.siblings.processId(L"QZNP"), 0);
    const Message grant = host.waitFor(L"sync.in.request.auth.grant");
    EXPECT_EQ(grant.targetID, L"PELA");
    EXPECT_EQ(grant.value(L"/message/userid"), testbed::kAda.id);
    EXPECT_FALSE(grant.value(L"/message/accesstoken").empty());

    // Both answer the watchdog, which therefore never starts either again.
    for (int pass = 0; pass < 7; ++pass) tick();
    EXPECT_THAT(host.sent(L"sync.in.request.app.ping"), SizeIs(testing::Ge(5)));
    EXPECT_THAT(host.sent(L"qznprocess.in.request.app.ping"), SizeIs(testing::Ge(5)));
    EXPECT_FALSE(host.logged(L"OnProcessPingMissThresholdReached"));
}

TEST_F(SiblingProcesses, ADeadOneIsStartedAgainAndASilentOneGetsMoreTime) {
    launch();
    const DWORD experience = world.siblings.processId(L"QZNP");
    const DWORD fileSync = world.siblings.processId(L"PELA");
    world.siblings.kill(L"QZNP");
    world.siblings.hang(L"PELA");

    EXPECT_TRUE(tickUntilLogged(L"launchProcess QZNProcess.exe", 7));
    EXPECT_NE(world.siblings.processId(L"QZNP"), 0);
    EXPECT_NE(world.siblings.processId(L"QZNP"), experience);

    EXPECT_TRUE(tickUntilLogged(L"PelloraHandler OnProcessPingMissThresholdReached", 7));
    EXPECT_FALSE(host.logged(L"launchProcess Pellora.exe"));
    EXPECT_EQ(world.siblings.processId(L"PELA"), fileSync);
}

TEST_F(SiblingProcesses, AQuitDuringARelaunchLeavesNoNewInstanceBehind) {
    launch();
    const DWORD fileSync = world.siblings.processId(L"PELA");
    world.siblings.hang(L"PELA");
    // Seven crossings give it more time; the eighth, 512 pings after the seventh, relaunches it.
    tick(515 + 512);
    host.clear();
    clock.skipWait(kTickInterval);
    host.waitFor(L"sync.in.request.app.shutdown");

    auto quit = std::async(std::launch::async, [&] { return host.send(L"Quit"); });
    host.waitFor(L"any.oqzk.app.ShuttingDown");
    host.send(L"sync.out.response.app.shutdown", L"<message><status>success</status></message>");
    EXPECT_EQ(quit.get(), L"true");
    EXPECT_EQ(world.siblings.processId(L"PELA"), fileSync);
}

TEST_F(SiblingProcesses, AComponentUpdateStopsItsProcessShowsProgressAndStartsItAgain) {
    launch();
    world.localization.texts.lock()->insert({L"$$$/OQZK/Async/HeaderBarProgress", L"{0} %"});
    const DWORD experience = world.siblings.processId(L"QZNP");

    deploy(host, {L"Update-Start", L"QZNP", L"0"});
    EXPECT_EQ(world.siblings.processId(L"QZNP"), 0);
    deploy(host, {L"Update-Progress", L"QZNP", L"50"});
    host.waitFor(L"UpdateHeaderTextEx",
                 [](const Message& sent) { return sent.value(L"/data/percentage") == L"50 %"; });
    deploy(host, {L"Update", L"QZNP"});
    EXPECT_NE(world.siblings.processId(L"QZNP"), 0);
    EXPECT_NE(world.siblings.processId(L"QZNP"), experience);

    // The file-synchronisation process goes as soon as its update is announced.
    const DWORD fileSync = world.siblings.processId(L"PELA");
    announceUpdate(host, L"PELA");
    EXPECT_EQ(host.waitFor(L"sync.in.request.app.shutdown").value(L"/message/reason"), L"update");
    world.siblings.awaitExit(L"PELA");
    deploy(host, {L"Update", L"PELA"});
    host.waitFor(targetType::kCore, L"InitSyncWorkflow");
    host.waitFor(L"any.zrws.app.StartedUp");
    EXPECT_NE(world.siblings.processId(L"PELA"), 0);
    EXPECT_NE(world.siblings.processId(L"PELA"), fileSync);
}

TEST_F(SiblingProcesses, AnInstanceThatComesUpDuringTheSignOutIsNotHandedTheLeavingUser) {
    launch();
    world.siblings.hang(L"PELA");
    host.clear();
    host.post(L"SignOut");
    host.waitFor(L"sync.in.request.auth.revoke");

    // A new instance announces itself while the sign-out still waits for the old one's answer.
    world.commandCenter.handOver(L"sync.out.broadcast.app.startedup", {}, L"PELA", kPelloraVersion,
                                 {});
    EXPECT_THAT(host.sent(L"sync.in.request.auth.grant"), IsEmpty());
    world.acknowledgeSignOuts();
    host.settle();
    EXPECT_THAT(host.sent(L"sync.in.request.auth.grant"), IsEmpty());
}

TEST_F(SiblingProcesses, AFailedAuthorisationIsRetriedAsOftenAsTheBackOffAllows) {
    launch();
    world.acknowledgeSignOuts();
    // The workflow leaves the signed-in state before the answer, and comes back to it.
    const auto authorisations = [&](const std::wstring& version) {
        const size_t before = host.sent(kAuthorise).size();
        world.commandCenter.handOver(L"sync.out.broadcast.auth.failed", {}, L"PELA", version, {});
        world.awaitSignedIn();
        return host.sent(kAuthorise).size() - before;
    };
    EXPECT_EQ(authorisations(L"4.3.10"), 1);
    EXPECT_EQ(authorisations(L"4.3.10"), 1);

    ApplicationContext::getInstance().features.exponentialBackoffEnabled = true;
    EXPECT_EQ(authorisations(L"4.3.10"), 1);
    EXPECT_EQ(authorisations(L"4.3.10"), 0);
    EXPECT_EQ(authorisations(L"4.3.11"), 1);
    clock.advance(2s);
    EXPECT_EQ(authorisations(L"4.3.10"), 1);
}

TEST_F(SiblingProcesses, AnotherInitialisationWatchesNothingThatTheFirstLeftBehind) {
    launch();
    host.finalize();
    host.clear();
    host.initialize();
    ApplicationContext::getInstance().counterUtil().runDueSignals();
    clock.advance(kTickInterval);
    ApplicationContext::getInstance().counterUtil().runDueSignals();
    host.settle();
    EXPECT_THAT(host.sent(targetType::kCommandCenter, L"sync.in.request.app.ping"), IsEmpty());
    EXPECT_FALSE(host.logged(L"periodicPing"));
}

class SiblingsDuringSelfUpdate : public SelfUpdateScenario {};

TEST_F(SiblingsDuringSelfUpdate, NeitherTheWatchdogNorTheNotificationsOfOtherProcessesStir) {
    world.siblings.install();
    reachOffer();
    world.siblings.kill(L"QZNP");
    host.clear();
    for (int pass = 0; pass < 7; ++pass) tick();
    EXPECT_THAT(host.sent(L"qznprocess.in.request.app.ping"), IsEmpty());
    EXPECT_FALSE(host.logged(L"launchProcess"));
    EXPECT_EQ(world.siblings.processId(L"QZNP"), 0);

    world.commandCenter.handOver(L"oqzk.app.ShowErrorNotificationRequest",
                                 L"<request><requestid>n</requestid></request>", L"PELA",
                                 kPelloraVersion, {});
    host.settle();
    EXPECT_THAT(host.sent(applet::kTrayNotifications, L"ShowTrayNotification"), IsEmpty());
}

}  // namespace
}  // namespace k7
