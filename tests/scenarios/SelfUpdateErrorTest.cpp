// What goes wrong while the bootstrap program runs, and how the user gets on.
#include <random>

#include "core/context/ApplicationContext.h"
#include "testbed/RecordingShell.h"
#include "testbed/programs/BootstrapChannel.h"
#include "tests/scenarios/SelfUpdateScenario.h"
#include "tests/support/Seeded.h"

namespace k7 {
namespace {

using namespace testing;
using namespace testbed::script;

class SelfUpdateError : public SelfUpdateScenario {
protected:
    // The service's answer may still have the workflow's turn when its consequences show.
    void click(const std::wstring& name) {
        host.settle();
        host.send(name);
    }
    void retry() { click(L"onRetryClickDuringSelfUpdateError"); }

    static bool offersRetry(const Message& screen) {
        return screen.value(L"//PrimaryButton/@show") == L"true";
    }
    void expectReported(const std::wstring& name) {
        EXPECT_THAT(world.analytics.awaitEvent(L"OQZK_BOOTSTRAP_INIT_FATAL_ERROR").parameters,
                    Contains(Pair(_, name)));
    }
};

TEST_F(SelfUpdateError, AnErrorIsShownWithItsCodeAndARetryGoesOn) {
    const testbed::RecordingShell shell;
    world.localization.texts.set(
        {{L"$$$/OQZK/SelfUpdate/ErrorCodeStr", L" (code %1)"},
         {L"$$$/OQZK/goContactCustomerSupport", L"https://www.test/help"}});
    reachOffer();
    install(completedAfter({progress(80), error(45), kReceive}));

    const Message screen = awaitError();
    EXPECT_EQ(screen.value(L"//errorMessage"), L"[FileAccessError] (code 45) {0}");
    EXPECT_EQ(screen.value(L"//progressVal"), L"80");
    EXPECT_TRUE(offersRetry(screen));
    host.send(screen.value(L"//supportLink/clickAction"));
    EXPECT_THAT(shell.opened(), ElementsAre(L"https://www.test/help?mv=product&mv2=oqzk"));

    // Neither of these may cut the program off from the retry, nor load the panels meanwhile.
    click(L"onRemindMeLaterClick");
    host.send(L"SUNoNetworkErrorRetry");
    EXPECT_EQ(completedLoads(), 0u);
    retry();
    EXPECT_EQ(awaitReceived(1).valueOf(L"//action_type"), L"RETRY");
    awaitQuit();
}

TEST_F(SelfUpdateError, ALostNetworkIsShownUntilTheProgramGetsOnByItself) {
    reachOffer();
    install(completedAfter({error(206), progress(40)}));
    const Message screen = awaitError();
    EXPECT_EQ(screen.value(L"//errorMessage"), L"[NetworkUnavailableTryingToConnect] {0}");
    EXPECT_EQ(screen.value(L"//linkURL"), L"");
    EXPECT_FALSE(offersRetry(screen));
    awaitQuit();
}

TEST_F(SelfUpdateError, AProxyErrorAsksForCredentialsAndRetriesWithThem) {
    reachOffer();
    install(completedAfter({error(212), kReceive}));
    host.waitFor(applet::kNativeUI, L"ShowProxyDialog");
    ApplicationContext::getInstance().session.proxy.set({L"ada", L"<s3cr3t>"});
    click(L"ProxyScrimHiddenBroadcast");

    EXPECT_EQ(awaitReceived(1).valueOf(L"//proxyUserPassword"), L"<s3cr3t>");
    awaitQuit();
    EXPECT_THAT(shown(L"//status"), Not(Contains(L"error")));
}

TEST_F(SelfUpdateError, RefusedRightsCanBeGrantedOnRetry) {
    world.elevationManager.serviceRunning = false;
    world.elevationManager.failWith(L"AdminPrivilegeFailed");
    reachOffer();
    install(completedAfter({}));
    EXPECT_THAT(awaitError().value(L"//errorMessage"), StartsWith(L"[AdminPriviledgeNeeded]"));
    expectReported(L"NRQ_ERROR_ADMIN_PRIVILEDGE_REQUIRED");

    world.elevationManager.serviceRunning = true;
    retry();
    awaitQuit();
}

TEST_F(SelfUpdateError, AProgramThatFailsBeforeItsWorkIsStartedAgainOnRetry) {
    update.service = Service::Fails;
    reachOffer();
    install({exitWith(5)});
    EXPECT_TRUE(offersRetry(awaitError()));
    expectReported(L"NRQ_ERROR_ADMIN_PRIVILEDGE_REQUIRED");

    update.setScript({kConnect, sendMessage("nrq_started"), kReceive});
    retry();
    EXPECT_TRUE(offersRetry(awaitError()));
    expectReported(L"NRQ_ERROR_IPC");

    update.setScript(completedAfter({}));
    retry();
    awaitQuit();
    EXPECT_THAT(programs.journal(kProgram), SizeIs(3));
}

TEST_F(SelfUpdateError, AServiceStartThatCameToNothingIsALaunchFailure) {
    update.service = Service::Silent;
    reachOffer();
    install({});
    awaitServiceRequest(L"createProcess");
    host.send(L"onSelfUpdateServiceResponse",
              update.serviceAnswer(L"createProcess", L"Success", L"5"));
    awaitError();
    expectReported(L"NRQ_ERROR_LAUNCH_FAILED");
}

TEST_F(SelfUpdateError, APackageDownloadThatStallsIsGivenUp) {
    reachOffer();
    world.web.on("GET", testbed::ClientUpdate::kAssetPattern, {.mishap = testbed::Mishap::Stall});
    host.post(L"onInstallSelfUpdateClick");
    world.web.waitFor("GET", testbed::ClientUpdate::kAssetPattern);
    // The last of its reports may come after the first move of the clock.
    testbed::waitUntil("the download is given up", [&] {
        if (host.logged(L"has not moved")) return true;
        clock.advance(5min);
        return false;
    });
    click(awaitError().value(L"//SecondaryButton/clickAction"));
    awaitReleaseNotesPage();
}

TEST_F(SelfUpdateError, AProgramThatNeverAcknowledgesIsGivenUp) {
    reachOffer();
    install({kConnect, kReceive});
    host.waitForLog(L"currNRQState = 2");
    clock.advance(100s);
    awaitError();
    expectReported(L"NRQ_ERROR_IPC");
}

TEST_F(SelfUpdateError, AProgramThatDiesAtWorkCanOnlyBeCancelled) {
    reachOffer();
    install(startedThen({progress(50), exitWith(3)}));
    awaitProgress(50);
    EXPECT_FALSE(offersRetry(awaitError()));
    click(L"onCancelClickDuringSelfUpdateError");
    awaitReleaseNotesPage();
    EXPECT_THAT(host.sent(targetType::kProcessExe, L"Quit"), IsEmpty());
}

TEST_F(SelfUpdateError, WithoutAWindowAnErrorCancelsTheUpdateUntilOneOpens) {
    keepUpToDate();
    update.publish();
    update.setScript(startedThen({error(23), kReceive}));
    world.launchAndSignIn();
    EXPECT_EQ(awaitReceived(1).valueOf(L"//action_type"), L"CANCEL");
    awaitReleaseNotesPage();
    EXPECT_THAT(shown(L"//status"), Not(Contains(L"error")));

    update.setScript(completedAfter({}));
    programs.startDesktopApp();
    host.send(L"OnUILaunch");
    awaitQuit();
}

// The test itself takes the program's end of the pipes, through the program, to which alone the
// library speaks.
TEST_F(SelfUpdateError, EveryMutatedPacketEndsInAProgressOrAnErrorScreen) {
    reachOffer();
    install({kConnect, kRelay});
    const std::wstring option =
        awaitServiceRequest(L"createProcess").value(L"//cmdArg[starts-with(., '--oqzPipeName=')]");
    testbed::BootstrapChannel channel;
    channel.connect(option.substr(option.find(L'=') + 1) + kRelaySuffix);
    channel.send("<message><name>NRQ_STARTED</name></message>");
    channel.receive();

    const std::string seeds[] = {
        "<message><name>PROGRESS</name><percent>57</percent><isCancelEnabled>true"
        "</isCancelEnabled></message>",
        "<message><name>ERROR</name><errorCode>45</errorCode><isRecoverable>true</isRecoverable>"
        "</message>"};
    const uint32_t start = seed(20261226);
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
    std::mt19937 random{start};
    for (int round = rounds(60); round > 0; --round) {
        const std::string bytes = damaged(seeds[random() % 2], random);
        SCOPED_TRACE(bytes);
        host.clear();
        channel.send({random(), random(), bytes.size()}, bytes);
        if (host.waitFor(L"SelfUpdateMessage").value(L"//status") != L"error") continue;
        host.send(L"onRetryClickDuringSelfUpdateError");
        ASSERT_THAT(channel.receive(), HasSubstr(L"RETRY"));
        host.waitFor(L"SelfUpdateMessage");
    }

    channel.send({10, 0xFFFF, UINT32_MAX}, "a size that nothing may be allocated for");
    EXPECT_FALSE(offersRetry(awaitError()));
}

}  // namespace
}  // namespace k7
