// The client's work in the background: the panels' refresh, the token's and the daily one.
#include <future>
#include <mutex>

#include "core/context/ApplicationContext.h"
#include "core/timing/CounterUtil.h"
#include "identity/UserProfileData.h"
#include "testbed/Files.h"
#include "tests/scenarios/SelfUpdateScenario.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testing;
using testbed::FeatureService;
using testbed::HttpReply;
using testbed::Panels;

constexpr auto kFetchToken = L"pwa_fetchAccessToken";
constexpr auto kOffline = L"periodicAccessTokenRefresh: Not connected to Network";

// A stand-in's answer that waits at its first question until the test lets it go, so that the test
// can quit meanwhile; later questions are answered at once. What the handler shares outlives the
// test's body, since the library may still ask until finalize.
class HeldAnswer {
public:
    explicit HeldAnswer(std::wstring reply) : state_{std::make_shared<State>(std::move(reply))} {}
    HeldAnswer(const HeldAnswer&) = delete;
    HeldAnswer& operator=(const HeldAnswer&) = delete;
    ~HeldAnswer() { release(); }

    testbed::TestHost::Handler handler() const {
        return [state = state_](const testbed::Message&) {
            if (!state->isAsked.exchange(true)) state->asked.set_value();
            state->mayAnswer.wait_for(testbed::kPatience);
            return state->reply;
        };
    }
    // False when nobody asks within the patience.
    bool awaitAsked() const {
        return state_->hasBeenAsked.wait_for(testbed::kPatience) == std::future_status::ready;
    }
    void release() {
        std::call_once(state_->releasing, [&] { state_->answer.set_value(); });
    }

private:
    struct State {
        explicit State(std::wstring text) : reply{std::move(text)} {}

        const std::wstring reply;
        std::atomic<bool> isAsked = false;
        std::promise<void> asked;
        const std::shared_future<void> hasBeenAsked = asked.get_future().share();
        std::promise<void> answer;
        const std::shared_future<void> mayAnswer = answer.get_future().share();
        std::once_flag releasing;
    };

    std::shared_ptr<State> state_;
};

class PeriodicTasks : public ClientTest {
protected:
    void signInAndForget() {
        world.launch();
        world.signIn();
        world.acknowledgeSignOuts();
        host.clear();
    }
    // Signs in and starts the daily refresh, whose request for the feature data is answered by
    // `features` and has reached the server on return.
    void startADailyRefresh(testbed::HttpServer::Handler features) {
        signInAndForget();
        world.web.clear();
        world.web.on("GET", FeatureService::kFeatures, std::move(features));
        ApplicationContext::getInstance().counterUtil().forceSignal3();
        clock.skipWait(kTickInterval);
        world.web.waitFor("GET", FeatureService::kFeatures);
    }
    void startADailyRefreshThatWaitsForTheServer() {
        startADailyRefresh(
            [](const testbed::HttpCall&) { return HttpReply{.mishap = testbed::Mishap::Stall}; });
    }
    // Without its cache the feature data cannot be made up for.
    static void dropFeatureCache() {
        testbed::removeAll(FileUtils::getLocalAppDataVendorFolder() +
                           L"\\QEBO\\com.orvex.oqzk.container\\features");
    }
    // Quits while the periodic thread waits for `held`, lets it answer, and returns once that
    // thread has ended, with what it did after the quit in the transcript.
    void quitWhileItWaits(HeldAnswer& held) {
        EXPECT_EQ(host.send(L"ForceQuit"), L"true");
        host.clear();
        held.release();
        ASSERT_TRUE(periodicThreadEnds());
        host.settle();
    }
};

TEST_F(PeriodicTasks, ThePanelsAreToldToRefreshAtTheConfiguredInterval) {
    world.preferences.configure(L"refreshInterval", L"45000");
    signInAndForget();
    tick(3);

    const auto toPanel = host.sent(Panels::kApps, L"PeriodicRefresh");
    ASSERT_THAT(toPanel, SizeIs(1));
    EXPECT_EQ(toPanel[0].value(L"/AutoRefresh/@refreshDuration"), L"45");
    EXPECT_THAT(host.sent(targetType::kCore, L"PeriodicRefresh"), SizeIs(1));
    EXPECT_EQ(host.sent(applet::kNativeUI, L"PeriodicRefresh").at(0).xmlData, L"");
}

TEST_F(PeriodicTasks, OfflineTheTokenRefreshShowsTheAlertAndComesBackSoon) {
    signInAndForget();
    host.on(targetType::kCore, L"IsOnline", L"false");

    tick(2);
    EXPECT_EQ(host.timesLogged(kOffline), 1U);
    EXPECT_EQ(world.ui.awaitAlert().value(L"//visibilityState"), L"no_network");
    // Sooner than its period of two passes.
    tick();
    EXPECT_EQ(host.timesLogged(kOffline), 2U);
    EXPECT_THAT(host.sent(kFetchToken), IsEmpty());
}

TEST_F(PeriodicTasks, FailedDailyRefreshesAreRetriedTwiceAndThenWaitForTheirPeriod) {
    signInAndForget();
    dropFeatureCache();
    std::atomic<bool> isDown = true;
    world.web.on("GET", FeatureService::kFeatures, [&](const testbed::HttpCall&) {
        return isDown ? HttpReply{.status = 500}
                      : HttpReply{.body = StringUtils::wideToUTF8String(world.features.response())};
    });
    const auto force = [&] {
        ApplicationContext::getInstance().counterUtil().forceSignal3();
        tick();
    };
    constexpr auto kFirst = L"Setting Retryable Interval of 30m";
    constexpr auto kSecond = L"Setting Retryable Interval of 60m";
    constexpr auto kGivenUp = L"Error keeps occruring even after the retrials";

    force();
    EXPECT_EQ(host.timesLogged(kFirst), 1U);
    clock.advance(29min);
    tick();
    EXPECT_EQ(host.timesLogged(kSecond), 0U);
    clock.advance(1min);
    tick();
    EXPECT_EQ(host.timesLogged(kSecond), 1U);
    clock.advance(60min);
    tick();
    EXPECT_EQ(host.timesLogged(kGivenUp), 1U);
    EXPECT_EQ(host.timesLogged(L"24Hr workflow end."), 3U);

    // A success between two failures starts the count again.
    force();
    force();
    isDown = false;
    force();
    isDown = true;
    dropFeatureCache();
    force();
    EXPECT_EQ(host.timesLogged(kFirst), 3U);
    EXPECT_EQ(host.timesLogged(kSecond), 2U);
    EXPECT_EQ(host.timesLogged(kGivenUp), 1U);
}

TEST_F(PeriodicTasks, AForcedContextFetchTakesTheDailyRoadEvenWithAllServices) {
    constexpr auto kAllServicesRefresh =
        L"Inside periodicContextDataFetch. Made call to OQZ Service";
    constexpr auto kDailyRoad = L"Force Triggered - Performing VOZ refresh";
    world.preferences.configure(L"useOQZService", L"true");
    world.preferences.configure(L"contextDataFetchInterval", L"45000");
    signInAndForget();

    ApplicationContext::getInstance().counterUtil().forceSignal3();
    tick();
    EXPECT_EQ(host.timesLogged(kDailyRoad), 1U);
    EXPECT_EQ(host.timesLogged(kAllServicesRefresh), 0U);

    // Once due by its period, it asks the all-services endpoint instead.
    tick(3);
    EXPECT_EQ(host.timesLogged(kAllServicesRefresh), 1U);
    EXPECT_EQ(host.timesLogged(kDailyRoad), 1U);
}

TEST_F(PeriodicTasks, FinalizeEndsADailyRefreshThatWaitsForTheServer) {
    startADailyRefreshThatWaitsForTheServer();

    host.finalize();
    EXPECT_FALSE(host.logged(L"Deferring CEF Helper memory check"));
    EXPECT_THAT(host.sent(L"oqzk.app.Refresh"), IsEmpty());
    EXPECT_THAT(host.sent(L"Start24HrWorkflow"), IsEmpty());
}

// The daily refresh may still wait for the user's feature data when that user signs out.
TEST_F(PeriodicTasks, ADailyRefreshThatOutlastsItsUserHandsTheirDataToNobody) {
    std::promise<void> answer;
    const std::shared_future<void> mayAnswer = answer.get_future().share();
    // By value: the server's thread may still answer after this test's body has ended.
    startADailyRefresh([mayAnswer, features = StringUtils::wideToUTF8String(
                                       world.features.response())](const testbed::HttpCall&) {
        mayAnswer.wait_for(30s);
        return HttpReply{.body = features};
    });

    world.signOut();
    world.signInPage.awaitShown();
    host.clear();
    answer.set_value();
    host.waitForLog(L"24Hr workflow end.");
    host.settle();

    EXPECT_THAT(host.sent(L"UserContextData"), IsEmpty());
    EXPECT_THAT(host.sent(L"any.oqzk.app.UserContextData"), IsEmpty());
    EXPECT_THAT(host.sent(L"Start24HrWorkflow"), IsEmpty());
    EXPECT_EQ(host.send(L"GetUserProfileXml"), L"");
}

TEST_F(PeriodicTasks, AQuitDoesNotWaitForADailyRefreshThatWaitsForTheServer) {
    startADailyRefreshThatWaitsForTheServer();

    auto quit = std::async(std::launch::async, [&] { return host.send(L"Quit"); });
    // Far less than the request's own time limit of 80 seconds.
    const bool hasQuit = quit.wait_for(20s) == std::future_status::ready;
    world.web.release();
    EXPECT_TRUE(hasQuit);
    EXPECT_EQ(quit.get(), L"true");
    EXPECT_THAT(host.sent(L"Start24HrWorkflow"), IsEmpty());
}

// What the daily refresh does after a step that waits, here a panel that is slow to take the
// user's feature data, it leaves undone once a quit has begun meanwhile.
TEST_F(PeriodicTasks, ADailyRefreshStartsNothingAfterAQuitThatCameWhileItWaited) {
    signInAndForget();
    HeldAnswer panel{L"true"};
    host.on(Panels::kHome, L"UserContextData", panel.handler());
    ApplicationContext::getInstance().counterUtil().forceSignal3();
    clock.skipWait(kTickInterval);
    ASSERT_TRUE(panel.awaitAsked());

    quitWhileItWaits(panel);
    for (const wchar_t* afterwards :
         {L"oqzk.app.Refresh", L"Start24HrWorkflow", L"pwa_getDeviceID", L"SetPersonGuid"})
        EXPECT_THAT(host.sent(afterwards), IsEmpty()) << afterwards;
    EXPECT_FALSE(host.logged(L"Self Update Workflow launched"));
    EXPECT_FALSE(host.logged(L"Setting Retryable Interval"));
}

// A lost token makes the context-data fetch ask the panels whether the client could quit, and a
// quit may come while they answer.
TEST_F(PeriodicTasks, AContextFetchSetsNoRetryAfterAQuitThatCameWhileThePanelsWereAsked) {
    signInAndForget();
    ApplicationContext::getInstance().getUserProfileData().edit()->accessToken.clear();
    HeldAnswer plugIn{xmlOf(L"response", {{L"canQuit", L"1"}})};
    host.on(applet::kPlugIn, L"canQuit", plugIn.handler());
    ApplicationContext::getInstance().counterUtil().forceSignal3();
    clock.skipWait(kTickInterval);
    ASSERT_TRUE(plugIn.awaitAsked());

    quitWhileItWaits(plugIn);
    EXPECT_FALSE(host.logged(L"handlePeriodicContextDataFetch: Current User Access-Token"));
}

TEST_F(PeriodicTasks, ATokenRefreshShowsNoAlertAfterAQuitThatCameWhileItAskedForTheNetwork) {
    signInAndForget();
    HeldAnswer isOnline{L"false"};
    host.on(targetType::kCore, L"IsOnline", isOnline.handler());
    // The token refresh is due every other pass.
    tick();
    clock.skipWait(kTickInterval);
    ASSERT_TRUE(isOnline.awaitAsked());

    quitWhileItWaits(isOnline);
    EXPECT_THAT(host.sent(applet::kNativeUI, L"ShowAlert"), IsEmpty());
    EXPECT_FALSE(host.logged(kOffline));
}

using HeldLoad = SelfUpdateScenario;

TEST_F(HeldLoad, StartsTheTokenRefreshOnceTheUserHasAnswered) {
    world.identityService.tokenLifetime = 55s;
    reachOffer();
    world.acknowledgeSignOuts();
    host.send(L"onRemindMeLaterClick");
    host.clear();

    tick(4);
    EXPECT_THAT(host.sent(kFetchToken), SizeIs(1));
}

TEST_F(HeldLoad, AnUpdateUnderWayPutsOffThePanelsRefreshButNotThePendingCheck) {
    world.preferences.configure(L"refreshInterval", L"45000");
    reachOffer();
    ApplicationContext::getInstance().update.pendingSelfUpdateLaunch = true;
    host.clear();

    tick(3);
    EXPECT_TRUE(host.logged(L"Self Update Workflow is running so ignoring periodicAutoRefresh."));
    EXPECT_TRUE(host.logged(L"Self Update Workflow pending detected in periodicAutoRefresh."));
    EXPECT_FALSE(host.logged(L"Self Update Workflow launched in periodicAutoRefresh."));
    EXPECT_THAT(host.sent(L"PeriodicRefresh"), IsEmpty());
}

}  // namespace
}  // namespace k7
