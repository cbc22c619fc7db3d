#include "core/context/ApplicationContext.h"
#include "processes/KPZClient.h"
#include "processes/PelloraHandler.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using testing::IsEmpty;

class FileSyncProcess : public ClientTest {
protected:
    static PelloraHandler& pellora() { return ApplicationContext::getInstance().pelloraHandler(); }

    // Returns the id of the process.
    DWORD start() {
        world.siblings.install(L"PELA", L"1.0");
        host.initialize();
        KPZClient::registerMessageTypes();
        host.settle();
        EXPECT_TRUE(pellora().launchPellora(false));
        host.waitFor(L"any.zrws.app.StartedUp");
        return world.siblings.processId(L"PELA");
    }

    // Lets the seconds fly while it runs.
    bool terminateInFastMotion(bool killIfNoAck) {
        auto result = std::async(std::launch::async, [=] {
            return pellora().terminatePelloraApplication(killIfNoAck, true);
        });
        while (result.wait_for(1ms) != std::future_status::ready) clock.advance(1s);
        return result.get();
    }
};

TEST_F(FileSyncProcess, OneThatIgnoresTheRequestToQuitIsKilledOnlyWhenAsked) {
    const DWORD process = start();
    world.siblings.hang(L"PELA");
    host.send(L"sync.out.response.app.shutdown", L"<message><status>Success</status></message>");

    EXPECT_FALSE(terminateInFastMotion(false));
    EXPECT_EQ(host.waitFor(L"sync.in.request.app.shutdown").value(L"/message/reason"), L"update");
    EXPECT_EQ(world.siblings.processId(L"PELA"), process);

    EXPECT_TRUE(terminateInFastMotion(true));
    EXPECT_EQ(world.siblings.processId(L"PELA"), 0);
}

TEST_F(FileSyncProcess, AnAcknowledgementEndsTheWaitAlthoughItStillRuns) {
    const DWORD process = start();
    world.siblings.hang(L"PELA");
    host.post(L"RestartPellora");
    host.waitFor(L"sync.in.request.app.shutdown");
    host.send(L"sync.out.response.app.shutdown", L"<message><status>success</status></message>");
    host.waitFor(targetType::kCore, L"pelloraTerminated");
    EXPECT_EQ(world.siblings.processId(L"PELA"), process);
}

TEST_F(FileSyncProcess, FinalizeEndsTheWaitAndKillsNothing) {
    const DWORD process = start();
    world.siblings.hang(L"PELA");
    host.post(L"RestartPellora");
    host.waitFor(L"sync.in.request.app.shutdown");
    host.finalize();
    EXPECT_FALSE(host.logged(L"Pela quit acknowlegement not received"));
    EXPECT_EQ(world.siblings.processId(L"PELA"), process);
}

TEST_F(FileSyncProcess, UnderADebuggerItSurvivesARelaunch) {
    world.preferences.configure(L"debugPellora", L"TRUE");
    const DWORD process = start();
    EXPECT_TRUE(pellora().OnProcessKilled());
    EXPECT_TRUE(pellora().isRunning());
    EXPECT_THAT(host.sent(L"sync.in.request.app.shutdown"), IsEmpty());
    EXPECT_EQ(world.siblings.processId(L"PELA"), process);
}

TEST_F(FileSyncProcess, ItsFirstGoodPingAnswerStandsForTheAnnouncement) {
    host.initialize();
    EXPECT_FALSE(pellora().launchPellora(false));
    host.send(L"sync.out.response.app.ping", L"<message><status>busy</status></message>");
    EXPECT_FALSE(pellora().isStartedUp());

    for (int answer = 0; answer < 2; ++answer) {
        host.send(L"oqzk.app.PingResponse", L"<message><status>success</status></message>");
    }
    EXPECT_EQ(host.sent(L"any.zrws.app.StartedUp").size(), 1);
    EXPECT_THAT(host.sent(L"sync.in.request.auth.grant"), IsEmpty());
    EXPECT_THAT(host.sent(L"sync.in.request.auth.invalidate"), IsEmpty());
}

}  // namespace
}  // namespace k7
