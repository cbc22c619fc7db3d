// The client's work in the background: the panels' refresh, the token's and the daily one.
#include <future>

#include "core/context/ApplicationContext.h"
#include "core/timing/CounterUtil.h"
#include "testbed/Files.h"
#include "tests/scenarios/SelfUpdateScenario.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

using namespace testing;
using testbed::FeatureService;
using testbed::HttpReply;
using testbed::Panels;

constexpr auto kFetchToken = L"pwa_fetchAccessToken";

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
    constexpr auto kOffline = L"periodicAccessTokenRefresh: Not connected to Network";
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
    // Without its cache the feature data cannot be made up for.
    const auto dropCache = [] {
        testbed::removeAll(FileUtils::getLocalAppDataVendorFolder() +
                           L"\\QEBO\\com.orvex.oqzk.container\\features");
    };
    dropCache();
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
    dropCache();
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
    std::promise<void> answer;
    const std::shared_future<void> mayAnswer = answer.get_future().share();
    // Shared: the panel's stand-in may be asked again after this test's body has ended.
    const auto waits = std::make_shared<std::promise<void>>();
    const auto hasWaited = std::make_shared<std::atomic<bool>>(false);
    host.on(Panels::kHome, L"UserContextData", [=](const testbed::Message&) {
        if (!hasWaited->exchange(true)) waits->set_value();
        mayAnswer.wait_for(30s);
        return std::wstring{L"true"};
    });
    ApplicationContext::getInstance().counterUtil().forceSignal3();
    clock.skipWait(kTickInterval);
    waits->get_future().wait();

    EXPECT_EQ(host.send(L"ForceQuit"), L"true");
    host.clear();
    answer.set_value();
    host.waitForLog(L"24Hr workflow end.");
    host.settle();
    for (const wchar_t* afterwards :
         {L"oqzk.app.Refresh", L"Start24HrWorkflow", L"pwa_getDeviceID", L"SetPersonGuid"})
        EXPECT_THAT(host.sent(afterwards), IsEmpty()) << afterwards;
    EXPECT_FALSE(host.logged(L"Self Update Workflow launched"));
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
