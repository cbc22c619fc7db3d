// The host's main thread, which serves the user's clicks and also what the library shows: a call
// that the host makes on it must never wait for a library thread that waits for it in turn.
#include <iostream>

#include "tests/support/ClientTest.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

using namespace testing;
using testbed::Message;

// Far longer than any of these calls takes, and far shorter than the sandbox's limit.
constexpr auto kStuckAfter = 20s;

constexpr auto kOfflineRetry = L"periodicAccessTokenRefresh: Not connected to Network";

class MainThread : public ClientTest {
protected:
    void TearDown() override {
        hold.reset();
        ClientTest::TearDown();
    }

    // Signed in, offline, and the periodic thread inside the token refresh's synchronous
    // "ShowAlert", which waits for the main thread that `hold` keeps busy.
    void holdThePeriodicThreadInAnAlert() {
        world.launch();
        world.signIn();
        world.acknowledgeSignOuts();
        host.on(targetType::kCore, L"IsOnline", L"false");
        host.on(targetType::kProcessExe, L"Quit", [&](const Message& quit) {
            quitsDelivered.push_back(quit.xmlData);
            return L"";
        });
        hold = host.holdMainThread();
        // The token refresh is due every other pass.
        clock.skipWait(kTickInterval);
        clock.awaitWait(kTickInterval);
        clock.skipWait(kTickInterval);
        host.waitFor(applet::kNativeUI, L"ShowAlert");
        host.clear();
    }

    // A deadlock cannot be undone, and the sandbox's limit would only say that time ran out.
    void endIfStuck(bool hasReturned, const char* call) {
        if (hasReturned) return;
        std::cout << "STUCK: " << call << " on the main thread has not returned after "
                  << Milliseconds{kStuckAfter}.count() << " ms\n"
                  << host.tail() << std::endl;
        TerminateProcess(GetCurrentProcess(), 3);
    }

    std::unique_ptr<testbed::TestHost::MainThreadHold> hold;
    // Only the main thread adds to it.
    std::vector<std::wstring> quitsDelivered;
};

class QuitOnTheMainThread : public MainThread, public WithParamInterface<const wchar_t*> {};

TEST_P(QuitOnTheMainThread, ReturnsWhileThePeriodicThreadWaitsForIt) {
    holdThePeriodicThreadInAnAlert();
    ASSERT_FALSE(world.ui.alertOnScreen());

    const auto answer = hold->send(GetParam(), {}, kStuckAfter);
    endIfStuck(answer.has_value(), "the quit");
    EXPECT_EQ(answer, L"true");
    // The host serves the waiting alert, and then the quit's message to it.
    hold.reset();
    host.settle();
    EXPECT_THAT(quitsDelivered, ElementsAre(L"</Quit>"));
    EXPECT_TRUE(periodicThreadEnds());
    // The refresh that the alert held up sets no timer afterwards.
    EXPECT_FALSE(host.logged(kOfflineRetry));
    EXPECT_EQ(host.send(L"Quit"), L"false");
}

INSTANTIATE_TEST_SUITE_P(, QuitOnTheMainThread, Values(L"ForceQuit", L"Quit"),
                         [](const auto& name) {
                             return StringUtils::wideToUTF8String(name.param);
                         });

TEST_F(MainThread, FinalizeThereRefusesWhatWaitsForIt) {
    holdThePeriodicThreadInAnAlert();

    endIfStuck(hold->finalize(kStuckAfter), "finalize");
}

}  // namespace
}  // namespace k7
