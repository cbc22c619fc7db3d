#include "core/context/ApplicationContext.h"
#include "core/timing/CounterUtil.h"
#include "processes/ProcessManager.h"
#include "processes/QznHandler.h"
#include "processes/SiblingWorkflows.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

constexpr Sibling kGone{7, L"Absent.exe", L"TEST", L"test.ping"};
// The test's own program runs for certain.
constexpr Sibling kAlive{7, L"processes_tests.exe", L"TEST", L"test.ping"};
constexpr Heartbeat kImpatient{.pingMissThreshold = 2, .maxExponentialBackoff = 4};

struct FakeProcess : IProcessHandlerInterface {
    void OnProcessPingMissThresholdReached() override {
        ++crossings;
        onCrossing();
    }
    void OnProcessLaunched() override {}
    bool OnProcessKilled() override {
        ++relaunches;
        return relaunch();
    }
    bool isRunning() const override { return false; }

    int crossings = 0;
    int relaunches = 0;
    std::function<bool()> relaunch = [] { return true; };
    std::function<void()> onCrossing = [] {};
};

class Watchdog : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }

    static ProcessManager& watchdog() { return ProcessManager::getInstance(); }

    // A letter for each tick: "p" a ping, "b" a back-off, "R" a relaunch, "." nothing.
    std::string ticks(int count, const wchar_t* ping = kGone.pingMessage) {
        std::string story;
        while (count-- > 0) {
            host.clear();
            process.crossings = process.relaunches = 0;
            ApplicationContext::getInstance().counterUtil().runDueSignals();
            story += process.relaunches        ? "R"
                     : process.crossings       ? "b"
                     : host.sent(ping).empty() ? "."
                                               : "";
            story.append(host.sent(ping).size(), 'p');
        }
        return story;
    }

    FakeProcess process;
};

TEST_F(Watchdog, RelaunchesAProcessThatIsGoneEverMoreRarely) {
    watchdog().registerProcess(kGone, kImpatient, false, process);
    EXPECT_EQ(ticks(27), ".ppRppppRppppppppRppppppppR");
}

TEST_F(Watchdog, GivesASilentProcessMoreTimeUpToTheMaximum) {
    watchdog().registerProcess(kAlive, kImpatient, true, process);
    EXPECT_EQ(ticks(17), "ppbppppbppppppppR");

    watchdog().resetPingMissCount(kAlive.id);
    EXPECT_EQ(ticks(3), "ppb");
}

TEST_F(Watchdog, AFailedRelaunchIsTriedAgainFromTheOldCount) {
    process.relaunch = [] { return false; };
    watchdog().registerProcess(kGone, kImpatient, true, process);
    EXPECT_EQ(ticks(3), "ppR");
    EXPECT_TRUE(host.logged(L"Launch Process for Absent.exe Failed"));
    EXPECT_EQ(ticks(3), ".pR");
}

TEST_F(Watchdog, KeepsOneEntryAndOneSignalForAnId) {
    watchdog().registerProcess(kGone, {}, false, process);
    watchdog().registerProcess(kGone, {.pingInterval = 1h}, true, process);
    watchdog().activatePing(kGone.id);
    EXPECT_EQ(ticks(1), "p");

    for (int round = 0; round < 2; ++round) {
        watchdog().unregisterProcess(kGone.id);
        watchdog().registerProcess(kGone, {}, true, process);
    }
    EXPECT_EQ(ticks(1), "p");
    watchdog().unregisterProcess(kGone.id);
    watchdog().resetPingMissCount(kGone.id);
    EXPECT_EQ(ticks(2), "..");
}

// An answer that comes while a tick is at work neither waits for it nor is undone by it: it counts
// as coming after the tick's back-off, so the next limit is the first one again.
TEST_F(Watchdog, AnAnswerDuringATickCountsAfterIt) {
    const auto answer = [&] {
        host.post(L"qznprocess.out.response.app.ping");
        host.settle();
    };
    process.relaunch = [&] {
        answer();
        return true;
    };
    constexpr Sibling kGoneQzn{kQzn.id, kGone.exeName, kGone.processCode, kGone.pingMessage};
    watchdog().registerProcess(kGoneQzn, kImpatient, true, process);
    EXPECT_EQ(ticks(6), "ppRppR");

    watchdog().unregisterProcess(kQzn.id);
    process.onCrossing = answer;
    constexpr Sibling kAliveQzn{kQzn.id, kAlive.exeName, kAlive.processCode, kAlive.pingMessage};
    watchdog().registerProcess(kAliveQzn, kImpatient, true, process);
    EXPECT_EQ(ticks(6), "ppbppb");
}

// A start-up that the process announces while a tick relaunches it is not undone by that tick,
// though the relaunch fails: the next tick counts the process as started and pings it.
TEST_F(Watchdog, AStartUpDuringATickCountsAfterIt) {
    process.relaunch = [] { return false; };
    process.onCrossing = [] { watchdog().activatePing(kGone.id); };
    watchdog().registerProcess(kGone, kImpatient, true, process);
    EXPECT_EQ(ticks(3), "ppR");
    EXPECT_EQ(ticks(1), "p");
}

TEST_F(Watchdog, TheFeatureDataChangesOnlyTheHeartbeatValuesThatMakeSense) {
    QznHandler& qzn = ApplicationContext::getInstance().qznHandler();
    pingQznProcess();
    EXPECT_EQ(ticks(2, kQzn.pingMessage), ".p");

    qzn.setHeartbeatPrefs(
        L"<prefs><pingInterval>30000</pingInterval>"
        L"<maxExponentialBackoff>-1</maxExponentialBackoff></prefs>",
        true);
    qzn.setHeartbeatPrefs(L"not XML", true);
    EXPECT_EQ(qzn.heartbeat(), Heartbeat{.pingInterval = 30s});
    EXPECT_EQ(ticks(4, kQzn.pingMessage), ".p.p");

    qzn.setHeartbeatPrefs({}, false);
    EXPECT_EQ(ticks(2, kQzn.pingMessage), "..");
    qzn.setHeartbeatPrefs({}, true);
    EXPECT_EQ(ticks(2, kQzn.pingMessage), ".p");
}

}  // namespace
}  // namespace k7
