// An update that is broken off at each of its stages, by the user or by `finalize`.
#include "tests/scenarios/SelfUpdateScenario.h"

namespace k7 {
namespace {

using namespace testing;
using namespace testbed::script;
using testbed::ClientUpdate;

// A stage lasts for good, so whatever waits for its end makes the test run out of time.
struct Stage {
    const char* name;
    ClientUpdate::Service service;
    Script script;
    // The log line that shows that it has been reached.
    const wchar_t* reached;
    bool isProgramAtWork = false;
};

void PrintTo(const Stage& stage, std::ostream* out) {
    *out << stage.name;
}

std::vector<Stage> stages() {
    using enum ClientUpdate::Service;
    return {
        {"AwaitingTheService", Silent, {}, L"asking service to launch nrq"},
        {"Connecting", Fails, {kHang}, L"doing createprocess"},
        {"AwaitingTheAck", Fails, {kConnect, kReceive}, L"currNRQState = 2"},
        {"InProgress", Fails, startedThen({progress(30), kReceive}), L"self update: 30", true},
        {"OnTheErrorScreen", Starts, startedThen({error(23), kReceive}), L"ErrorCode: 23", true},
        {"AwaitingTheQuit", Starts, startedThen({progress(100), kReceive}), L"currNRQState = 4",
         true},
    };
}

class SelfUpdateStage : public SelfUpdateScenario, public WithParamInterface<Stage> {
protected:
    void SetUp() override {
        update.service = GetParam().service;
        reachOffer();
        awaitOffer();
        install(GetParam().script);
        host.waitForLog(GetParam().reached);
        host.settle();
    }

    void expectProgramWasTold() {
        if (GetParam().isProgramAtWork) {
            EXPECT_EQ(awaitReceived(1).valueOf(L"//action_type"), L"CANCEL");
        } else {
            EXPECT_THAT(programs.journal(L"received"), IsEmpty());
        }
    }
};

TEST_P(SelfUpdateStage, ACancelReturnsToTheOffer) {
    host.send(L"onCancelClickDuringSelfUpdate");
    awaitReleaseNotesPage();
    EXPECT_EQ(awaitOffer().value(L"//SecondaryButton/clickAction"), L"onQuitClickSU");
    expectProgramWasTold();
    host.settle();
    EXPECT_TRUE(world.ui.quitEnabled);
}

TEST_P(SelfUpdateStage, FinalizeDoesNotWaitForItsEnd) {
    host.finalize();
    expectProgramWasTold();
}

INSTANTIATE_TEST_SUITE_P(Stages, SelfUpdateStage, ValuesIn(stages()), PrintToStringParamName());

using SelfUpdateSignOut = SelfUpdateScenario;

// The signed-out client must not keep a run whose screens answer nobody, nor refuse the next one.
TEST_F(SelfUpdateSignOut, EndsTheRunningUpdateAndLetsTheNextSignInUpdate) {
    update.service = Service::Fails;
    reachOffer();
    install(startedThen({progress(30), kReceive}));
    awaitProgress(30);
    host.settle();
    world.signOut();
    EXPECT_EQ(awaitReceived(1).valueOf(L"//action_type"), L"CANCEL");

    // The run that is still ending gives way to the next one.
    update.setScript(completedAfter({}));
    world.signIn();
    awaitRest(SelfUpdateState::WaitForChoice);
    host.send(L"onInstallSelfUpdateClick");
    awaitQuit();
}

// A program that has been told to cancel and goes on all the same.
class SelfUpdateStalledCancel : public SelfUpdateScenario {
protected:
    void ignoreTheCancel() {
        update.service = Service::Fails;
        reachOffer();
        install(startedThen({progress(30), kHang}));
        awaitProgress(30);
        host.settle();
        host.send(L"onCancelClickDuringSelfUpdate");
        clock.skipWait(1500ms);
    }
};

using SelfUpdateFinalize = SelfUpdateStalledCancel;

TEST_F(SelfUpdateFinalize, EndsAStalledVersionRequest) {
    world.launchAndSignIn();
    world.web.clear();
    world.web.on("GET", ClientUpdate::kVersionPattern, {.mishap = testbed::Mishap::Stall});
    host.post(L"SUNoNetworkErrorRetry");
    world.web.waitFor("GET", ClientUpdate::kVersionPattern);
    host.finalize();
    EXPECT_THAT(host.sent(applet::kNativeUI, L"ShowAlert"), IsEmpty());
}

TEST_F(SelfUpdateFinalize, EndsAStalledPackageDownload) {
    reachOffer();
    world.web.on("GET", ClientUpdate::kAssetPattern, {.mishap = testbed::Mishap::Stall});
    host.post(L"onInstallSelfUpdateClick");
    world.web.waitFor("GET", ClientUpdate::kAssetPattern);
    host.finalize();
    EXPECT_THAT(host.sent(L"sendMessageToService"), IsEmpty());
}

TEST_F(SelfUpdateStalledCancel, ReturnsToTheOfferInTheEnd) {
    ignoreTheCancel();
    clock.skipWait(100s);
    awaitReleaseNotesPage();
    host.settle();
    EXPECT_TRUE(world.ui.quitEnabled);
}

TEST_F(SelfUpdateFinalize, EndsTheWaitForAProgramThatIgnoresItsCancel) {
    ignoreTheCancel();
    host.finalize();
    EXPECT_THAT(shown(L"//screenID"), Not(Contains(L"Screen_ReleaseNotes")));
}

}  // namespace
}  // namespace k7
