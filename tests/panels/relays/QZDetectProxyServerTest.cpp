#include <gmock/gmock.h>
#include <tlhelp32.h>

#include <random>

#include "panels/relays/QZDetectWebProxyServerImpl.h"
#include "testbed/Files.h"
#include "testbed/net/TcpPeer.h"
#include "tests/support/CapturedLog.h"

namespace k7 {
namespace {

using testbed::TcpPeer;

constexpr uint16_t kPort = 15292;

std::string noise(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::ranges::generate(bytes, std::minstd_rand{seed});
    return bytes;
}

int countThreads() {
    const Handle snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)};
    THREADENTRY32 entry{sizeof entry};
    int count = 0;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    }
    return count;
}

// Sockets, events and threads alike. Wine's GetProcessHandleCount always answers 0.
int countHandles() {
    int count = 0;
    DWORD flags = 0;
    for (uintptr_t value = 4; value < 8192; value += 4) {
        count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags);
    }
    return count;
}

testing::AssertionResult comesBackTo(int threads, int handles) {
    const auto deadline = std::chrono::steady_clock::now() + testbed::kPatience;
    while (countThreads() > threads || countHandles() > handles) {
        if (std::chrono::steady_clock::now() > deadline) {
            return testing::AssertionFailure() << countThreads() - threads << " threads and "
                                               << countHandles() - handles << " handles are left";
        }
        Sleep(10);
    }
    return testing::AssertionSuccess();
}

class WebRelay : public testing::Test {
protected:
    CapturedLog log;
    QZDetectWebProxyServerImpl relay;
};

class RelayedConnection : public WebRelay {
protected:
    void SetUp() override { relay.startQZDetectWorkflow(); }

    const TcpPeer service = TcpPeer::listen(443, testbed::kDetectionHost);
};

TEST_F(RelayedConnection, PassesBinaryDataUnchangedBothWaysAtOnce) {
    const TcpPeer browser = TcpPeer::connect(kPort).value();
    const TcpPeer upstream = service.accept();
    // More than the sockets hold, so that each direction has to wait for its reader.
    const std::string request = noise(8'000'000, 1);
    const std::string answer = noise(8'000'000, 2);

    const auto sendingUp = std::async(std::launch::async, [&] { browser.send(request); });
    const auto sendingDown = std::async(std::launch::async, [&] { upstream.send(answer); });
    EXPECT_TRUE(browser.receive(answer.size()) == answer);
    EXPECT_TRUE(upstream.receive(request.size()) == request);
}

TEST_F(RelayedConnection, EitherSideLearnsThatTheOtherHasFinished) {
    for (const bool browserFirst : {true, false}) {
        const TcpPeer browser = TcpPeer::connect(kPort).value();
        const TcpPeer upstream = service.accept();
        const TcpPeer& first = browserFirst ? browser : upstream;
        const TcpPeer& second = browserFirst ? upstream : browser;

        first.send("question");
        first.finishSending();
        EXPECT_EQ(second.receive(), "question");
        second.send("answer");
        second.finishSending();
        EXPECT_EQ(first.receive(), "answer");
    }
}

TEST_F(RelayedConnection, HoldsTwoHundredAtOnceAndGivesEverythingBack) {
    const auto exchange = [&](int count) {
        std::vector<std::pair<TcpPeer, TcpPeer>> connections;
        for (int i = 0; i < count; ++i) {
            TcpPeer browser = TcpPeer::connect(kPort).value();
            connections.emplace_back(std::move(browser), service.accept());
        }
        for (int i = 0; i < count; ++i) connections[i].first.send(noise(8, i + 1));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(connections[i].second.receive(8), noise(8, i + 1));
    };
    // Windows Sockets keeps a handle for each thread that has used it. The count starts once the
    // first connection's own thread has gone, or its handles would hide as many others.
    const int idleThreads = countThreads();
    exchange(1);
    ASSERT_TRUE(comesBackTo(idleThreads, INT_MAX));
    const int threads = countThreads();
    const int handles = countHandles();

    // The second round meets the socket values of the first again.
    exchange(200);
    exchange(20);

    // The relay still runs, and reports nothing when it has cleared a connection away.
    EXPECT_TRUE(comesBackTo(threads, handles));
}

TEST_F(RelayedConnection, ClosesConnectionsBeyondItsBoundUntilOneEnds) {
    std::vector<std::pair<TcpPeer, TcpPeer>> connections;
    for (int i = 0; i < 256; ++i) {
        TcpPeer browser = TcpPeer::connect(kPort).value();
        connections.emplace_back(std::move(browser), service.accept());
    }
    EXPECT_EQ(TcpPeer::connect(kPort)->receive(), "");
    EXPECT_TRUE(log.logged(L"QZDetectWebProxyServerThreadProc: too many connections"));

    // Those it holds still relay.
    connections.front().first.send("first");
    EXPECT_EQ(connections.front().second.receive(5), "first");

    const int threads = countThreads();
    connections.pop_back();
    ASSERT_TRUE(comesBackTo(threads - 1, INT_MAX));
    TcpPeer::connect(kPort)->send("again");
    EXPECT_EQ(service.accept().receive(5), "again");
}

TEST_F(RelayedConnection, AStopEndsOpenConnectionsAndTheRelayCanStartAgain) {
    const TcpPeer browser = TcpPeer::connect(kPort).value();
    const TcpPeer upstream = service.accept();

    relay.endQZDetectWorkflow();
    EXPECT_EQ(browser.receive(), "");
    EXPECT_EQ(upstream.receive(), "");
    EXPECT_FALSE(TcpPeer::connect(kPort));

    relay.qzDetectContextData(L"not XML");
    EXPECT_TRUE(TcpPeer::connect(kPort));
}

TEST_F(WebRelay, ListensOnTheLoopbackAddressOnly) {
    relay.startQZDetectWorkflow();
    EXPECT_TRUE(TcpPeer::connect(kPort));
    // A socket bound to every address would take this one.
    EXPECT_FALSE(TcpPeer::connect(kPort, "127.0.0.2"));
}

TEST_F(WebRelay, TakesTheFirstFreePortAndKeepsIt) {
    const TcpPeer taken = TcpPeer::listen(kPort);
    relay.startQZDetectWorkflow();
    EXPECT_TRUE(log.logged(L"QZDetectWebProxyServerThreadProc: bind failed"));
    EXPECT_TRUE(log.logged(L"Not able to bind on to any available port"));

    relay.qzDetectContextData(
        L"<prefs><ports><port-no>15500</port-no><port-no>15501</port-no></ports></prefs>");
    relay.qzDetectContextData(L"<prefs><ports><port-no>15502</port-no></ports></prefs>");
    EXPECT_TRUE(TcpPeer::connect(15500));
    EXPECT_FALSE(TcpPeer::connect(15501));
    EXPECT_FALSE(TcpPeer::connect(15502));
}

TEST_F(WebRelay, ClosesOnTheBrowserWhenTheServiceRefuses) {
    relay.startQZDetectWorkflow();
    EXPECT_EQ(TcpPeer::connect(kPort)->receive(), "");
    EXPECT_TRUE(log.logged(L"CreateServerSocket: Unable to connect to server!"));
}

class UnknownDetectionHost : public WebRelay {
protected:
    void SetUp() override {
        replaceDeployment(
            R"(<deployment><setting name="detection.host">nowhere.test</setting></deployment>)");
    }
    void TearDown() override { replaceDeployment(deployment_); }

private:
    static constexpr auto kPath = L"C:\\Tessaly\\bin\\deployment.xml";

    static void replaceDeployment(std::string_view text) {
        testbed::removeAll(kPath);
        testbed::writeBytes(kPath, text);
    }

    const std::string deployment_ = testbed::readBytes(kPath);
};

TEST_F(UnknownDetectionHost, TheLastFallbackHostServes) {
    relay.startQZDetectWorkflow();
    EXPECT_EQ(TcpPeer::connect(kPort)->receive(), "");
    EXPECT_TRUE(log.logged(L"Returning since Fallback URL is Empty"));

    const TcpPeer fallback = TcpPeer::listen(443, "127.0.0.10");
    relay.qzDetectContextData(L"<prefs><server-url>127.0.0.10</server-url></prefs>");
    relay.qzDetectContextData(L"<prefs/>");
    TcpPeer::connect(kPort)->send("hello");
    EXPECT_EQ(fallback.accept().receive(), "hello");
}

}  // namespace
}  // namespace k7
