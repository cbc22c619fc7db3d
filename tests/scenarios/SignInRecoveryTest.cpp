// What goes wrong on the way to a token, and how a token is kept fresh.
#include "core/context/ApplicationContext.h"
#include "core/timing/CounterUtil.h"
#include "identity/SignInStateMachine.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using namespace testbed;
using namespace testing;

constexpr auto kFetchToken = L"pwa_fetchAccessToken";
constexpr auto kCredentials =
    L"<proxy-preferences><proxy-user>pat</proxy-user><proxy-password>s3cr3t</proxy-password>"
    L"<fSaveProxyCredentials>false</fSaveProxyCredentials></proxy-preferences>";

class SignInRecovery : public ClientTest {
protected:
    static SignInStateMachine& machine() {
        return ApplicationContext::getInstance().signInStateMachine();
    }
    std::wstring accessToken() {
        return XMLParser{host.send(L"GetUserProfileXml")}.valueOf(L"//AccessToken");
    }

    void signInAndForget() {
        world.launchAndSignIn();
        world.acknowledgeSignOuts();
        host.clear();
    }
    void renewToken() {
        machine().startWorkflow(SignInWorkflow::AUTHORISE_USER_WORKFLOW);
        host.settle();
    }
    Message awaitScrim(const std::wstring& action) {
        return host.waitFor(L"ShowAlert", [&](const Message& alert) {
            return alert.receiver() == applet::kLibrary &&
                   alert.value(L"//onActionMessage") == action;
        });
    }
    std::wstring awaitErrorDialog() {
        return host
            .waitFor(L"ShowIvxErrorDialog",
                     [](const Message& dialog) {
                         return dialog.value(L"//visibilityState") == L"signin";
                     })
            .value(L"//context");
    }
};

TEST_F(SignInRecovery, ThePeriodicRefreshRenewsAnExpiredTokenAndTellsEveryone) {
    world.identityService.tokenLifetime = 55s;
    signInAndForget();
    const std::wstring first = accessToken();
    tick(2);
    EXPECT_THAT(host.sent(kFetchToken), IsEmpty());

    tick(2);
    EXPECT_THAT(host.sent(kFetchToken), SizeIs(1));
    EXPECT_THAT(accessToken(), AllOf(Ne(first), Eq(world.identityService.lastAccessToken())));
    EXPECT_THAT(host.waitFor(L"sync.in.request.auth.update").xmlData, HasSubstr(accessToken()));
    EXPECT_THAT(host.sent(Panels::kApps, L"UpdateUserProfile"), SizeIs(1));
    EXPECT_THAT(host.sent(L"SignInComplete"), IsEmpty());
}

// The file-synchronisation process tries a new token as soon as it hears of it, and may find at
// once that it fails too: the client counts as signed in again by then, so it renews the token.
// The panels, told after the process, hold the renewal until the process has reported, so that the
// report comes before the renewal goes on, on whichever thread the process hears of it.
TEST_F(SignInRecovery, ATokenThatFailsAsSoonAsItIsHandedOnIsRenewedAgain) {
    signInAndForget();
    std::promise<void> reported;
    const std::shared_future<void> hasReported = reported.get_future().share();
    std::atomic<int> updates = 0;
    host.on(targetType::kCommandCenter, L"sync.in.request.auth.update", [&](const Message&) {
        if (updates++ > 0) return L"";
        world.commandCenter.handOver(L"sync.out.broadcast.auth.failed", {}, L"PELA", L"4.3.10", {});
        reported.set_value();
        return L"";
    });
    std::atomic<bool> isHeld = false;
    host.on(Panels::kApps, L"UpdateUserProfile", [&isHeld, hasReported](const Message&) {
        if (!isHeld.exchange(true)) hasReported.wait_for(kPatience);
        return L"true";
    });

    renewToken();
    EXPECT_FALSE(host.logged(L"Ignoring authorizeUser call"));
    EXPECT_THAT(host.sent(kFetchToken), SizeIs(2));
    EXPECT_EQ(updates, 2);
}

// Whoever is told of the renewal may ask at once whether the client is signed in, and must not find
// it still fetching the token.
TEST_F(SignInRecovery, TheRenewalsListenerFindsTheClientSignedIn) {
    signInAndForget();
    std::atomic<SignInState> heardState = SignInState::VOID_STATE;
    std::atomic<SignInWorkflow> heardWorkflow = SignInWorkflow::VOID_WORKFLOW;
    std::atomic<int> notices = 0;
    machine().addWorkflowListener(SignInWorkflow::AUTHORISE_USER_WORKFLOW, [&](SignInWorkflow) {
        heardState = machine().state();
        heardWorkflow = machine().workflow();
        ++notices;
    });
    renewToken();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(heardState, SignInState::SIGNED_IN_STATE);
    EXPECT_EQ(heardWorkflow, SignInWorkflow::IDLE_SIGN_IN_WORKFLOW);
}

TEST_F(SignInRecovery, AllServicesRenewsTheTokenOrElseTheIdentityLibraryDoes) {
    world.preferences.configure(L"useOQZService", L"true");
    world.identityService.tokenLifetime = 20s;
    signInAndForget();
    world.web.clear();
    tick(2);
    host.waitFor(Panels::kApps, L"UpdateUserProfile");
    world.awaitSignedIn();
    const HttpCall refresh = world.web.waitFor("GET", AllServices::kEndpoint);
    EXPECT_EQ(refresh.parameter("mode"), "refresh");
    EXPECT_EQ(refresh.header("x-refresh-token"), "refresh-s3cr3t");
    EXPECT_THAT(host.sent(kFetchToken), IsEmpty());

    // The daily refresh asks outside any workflow.
    world.web.on("GET", AllServices::kEndpoint, HttpReply{.status = 503});
    machine().fetchAllServicesData(SignInStateMachine::AllServicesMode::Refresh);
    host.waitFor(kFetchToken);
    world.awaitSignedIn();
    EXPECT_EQ(accessToken(), world.identityService.lastAccessToken());
}

TEST_F(SignInRecovery, ANetworkErrorWaitsForTheUsersRetry) {
    world.identity.setDefaultUser(kAda);
    world.identity.failNext(L"IVX_ERROR_TIMEOUT");
    world.launch();
    EXPECT_EQ(awaitScrim(L"IVXNetworkErrorAlertRetry").value(L"//ActionReceiverClientInfo/id"),
              applet::kLibrary);
    host.waitFor(applet::kNativeUI, L"InvalidateUserProfile");

    host.send(L"ProxyDataBroadcast", kCredentials);
    host.settle();
    EXPECT_THAT(host.sent(kFetchToken), SizeIs(1));
    host.send(L"IVXNetworkErrorAlertRetry");
    world.awaitSignedIn();
}

TEST_F(SignInRecovery, AProxyErrorWaitsForCredentials) {
    world.identity.failNext(L"ProxyAuthReq");
    world.launch();
    world.signInPage.awaitShown();
    world.signInPage.signIn();
    host.waitFor(applet::kLibrary, L"ShowProxyDialog");

    host.send(L"IVXNetworkErrorAlertRetry");
    host.settle();
    EXPECT_THAT(host.sent(L"pwa_storeDeviceToken"), SizeIs(1));
    EXPECT_EQ(host.send(L"ProxyDataBroadcast", kCredentials), L"true");
    world.awaitSignedIn();

    const Message handed = host.waitFor(L"pwa_setProxyCredentialsInIVXLibSession");
    EXPECT_EQ(handed.value(L"//userName"), L"cGF0");
    EXPECT_EQ(handed.value(L"//userPassword"), L"czNjcjN0");
    EXPECT_FALSE(host.logged(L"czNjcjN0"));
    EXPECT_THAT(host.sent(Panels::kApps, L"proxyCredentialsUpdated"), SizeIs(1));
}

TEST_F(SignInRecovery, APageThatDoesNotLoadGetsTheScrimOfItsCause) {
    world.signInPage.loads = false;
    world.launch();
    world.signInPage.failToLoad(L"ERR_TUNNEL_CONNECTION_FAILED");
    host.waitFor(applet::kLibrary, L"ShowProxyDialog");
    world.signInPage.failToLoad(L"ERR_FAILED");
    EXPECT_TRUE(host.logged(L"IVX already in error state => 2"));

    // The launch returned once the periodic thread waited, so the page-load timer that the
    // credentials start counts the ticks below alone.
    host.send(L"ProxyDataBroadcast", kCredentials);
    tick(5);
    EXPECT_FALSE(host.logged(L"IVX Loading timed out"));
    tick();
    awaitScrim(L"IVXNetworkErrorAlertRetry");

    world.signInPage.loads = true;
    host.send(L"IVXNetworkErrorAlertRetry");
    world.signIn();
    EXPECT_THAT(host.sent(L"CreateIvxView"), SizeIs(3));
}

TEST_F(SignInRecovery, TheUsersSignOutOutweighsATokenRefresh) {
    signInAndForget();
    world.identity.holdAnswers();
    renewToken();
    host.send(L"SignOut");
    EXPECT_EQ(host.waitFor(L"pwa_logOutUserForClient").value(L"//userGUID"), kAda.id);

    world.identity.releaseAnswers();
    world.signInPage.awaitShown();
    host.settle();
    EXPECT_THAT(host.sent(targetType::kCore, L"SignOutComplete"), SizeIs(1));
    EXPECT_THAT(host.sent(Panels::kApps, L"UpdateUserProfile"), IsEmpty());
    EXPECT_EQ(host.send(L"GetUserProfileXml"), L"");
}

// A sign-out asked for while another is on its way is refused before it does anything of its own.
TEST_F(SignInRecovery, OfTwoSignOutsAtOnceTheSecondIsRefusedBeforeItDisconnects) {
    signInAndForget();
    world.identity.holdAnswers();
    std::atomic<bool> isFirst = true;
    host.onLogged(L"Inside JRVClientManager::disconnect", [&] {
        if (!isFirst.exchange(false)) return;
        host.post(L"SignOut");
        host.settle();
    });
    host.send(L"SignOut");
    host.settle();
    EXPECT_EQ(host.sent(L"JRVClient", L"disconnect").size(), 1u);
    EXPECT_EQ(host.sent(L"pwa_logOutUserForClient").size(), 1u);
    EXPECT_TRUE(host.logged(L"Sign-in workflow is running so Ignoring Sign Out"));

    world.identity.releaseAnswers();
    world.signInPage.awaitShown();
}

TEST_F(SignInRecovery, AnHttpErrorIsRetriedFiveTimesBeforeTheUserIsAsked) {
    signInAndForget();
    world.identity.failNext(L"HTTP_503", L"", 6);
    renewToken();
    EXPECT_EQ(awaitScrim(L"IVXHttpErrorAlertRetry").value(L"//visibilityState"),
              L"no_network_retryafter");
    EXPECT_THAT(host.sent(kFetchToken), SizeIs(6));

    host.send(L"IVXHttpErrorAlertRetry");
    world.awaitSignedIn();
    EXPECT_THAT(host.sent(kFetchToken), SizeIs(7));
}

TEST_F(SignInRecovery, RetryAfterSetsAWaitThatTheUserOrFinalizeCanEnd) {
    world.identity.setDefaultUser(kAda);
    world.identity.failNext(L"429", LR"({"Retry-After":"0x186A0"})");
    world.identity.failNext(L"429", LR"({"Retry-After":200000})");
    world.identity.failNext(L"429", LR"({"Retry-After":300000})");
    world.launch();
    EXPECT_EQ(awaitErrorDialog(), L"IvxErrorGeneral");

    clock.skipWait(100s);
    clock.awaitWait(200s);
    host.send(L"IVXHttpErrorAlertRetry");
    clock.awaitWait(300s);
    host.finalize();
    EXPECT_THAT(host.sent(kFetchToken), SizeIs(3));
    EXPECT_TRUE(host.logged(L"beginAutoRetry thread terminated"));
}

TEST_F(SignInRecovery, ARetryArmedDuringALongWaitComesAfterItsOwnWait) {
    world.identity.setDefaultUser(kAda);
    world.identity.failNext(L"429", LR"({"Retry-After":300000})");
    world.identity.failNext(L"HTTP_503");
    world.launch();
    awaitErrorDialog();
    clock.awaitWait(300s);

    host.send(L"IVXErrorRetry");
    world.awaitSignedIn();
    EXPECT_THAT(host.sent(kFetchToken), SizeIs(3));
}

TEST_F(SignInRecovery, AnAccountErrorLeadsThroughTheAccountPage) {
    signInAndForget();
    world.identity.failNext(L"IVX_ERROR_TOU_CHANGED",
                            LR"({"jump":"https://identity.test/terms?v=2"})");
    renewToken();
    EXPECT_EQ(world.signInPage.awaitShown(),
              L"https://identity.test/terms?v=2&client_id=Tessaly_v4_6");

    world.signInPage.signIn();
    world.awaitSignedIn();
    EXPECT_THAT(host.sent(Panels::kApps, L"UpdateUserProfile"), SizeIs(1));
    EXPECT_THAT(host.sent(L"SignInComplete"), IsEmpty());
}

TEST_F(SignInRecovery, AnyOtherErrorSignsOutAsSoonAsThatIsAllowed) {
    signInAndForget();
    host.send(L"DisableSignOut");
    host.send(L"SignOut");
    world.identity.failNext(L"IVX_ERROR_ACCT_DISABLED");
    renewToken();
    tick(2);
    EXPECT_THAT(host.sent(L"pwa_logOutUserForClient"), IsEmpty());

    host.send(L"EnableSignOut");
    tick(2);
    EXPECT_EQ(awaitErrorDialog(), L"IvxErrorAccountUpdate");
    EXPECT_THAT(host.sent(L"CreateIvxView"), IsEmpty());
    host.send(L"IVXErrorRetry");
    world.signIn();
}

// Before the first sign-in has loaded, no periodic refresh runs that could take the sign-out up.
TEST_F(SignInRecovery, ASignOutPutOffDuringTheFirstSignInFollowsAsSoonAsItIsAllowed) {
    world.identity.setDefaultUser(kAda);
    world.identity.failNext(L"IVX_ERROR_ACCESS_DENIED");
    world.identity.holdAnswers();
    world.launch();
    host.send(L"DisableSignOut");
    world.identity.releaseAnswers();
    host.waitForLog(L"CurrentSignInState - WAITING_SIGN_OUT_ENABLE");
    tick(2);
    EXPECT_THAT(host.sent(L"pwa_logOutUserForClient"), IsEmpty());

    world.acknowledgeSignOuts();
    host.send(L"EnableSignOut");
    EXPECT_EQ(awaitErrorDialog(), L"IvxErrorAccessDenied");
    EXPECT_EQ(host.waitFor(L"pwa_logOutUserForClient").value(L"//userGUID"), kAda.id);
    host.send(L"IVXErrorRetry");
    world.signIn();
}

TEST_F(SignInRecovery, ASuccessWithoutATokenIsAFailure) {
    signInAndForget();
    world.identity.failNext(L"success", L"{}");
    renewToken();

    EXPECT_EQ(awaitErrorDialog(), L"IvxErrorGeneral");
    EXPECT_EQ(host.waitFor(L"pwa_logOutUserForClient").value(L"//userGUID"), kAda.id);
    EXPECT_THAT(host.sent(L"UpdateUserProfile"), IsEmpty());
}

TEST_F(SignInRecovery, AnIdentityLibraryThatDoesNotAnswerEndsInTheErrorDialog) {
    host.on(applet::kIdentity, L"pwa_openIVXLibSessionWithXMLParams",
            L"<result><session/></result>");
    host.on(applet::kIdentity, L"pwa_getMachineHashedID", L"<result/>");
    world.launch();
    EXPECT_THAT(world.signInPage.awaitShown(), HasSubstr(L"device_id=device-0001"));
    EXPECT_THAT(host.sent(L"pwa_closeSession"), SizeIs(1));

    world.signInPage.signIn();
    EXPECT_EQ(awaitErrorDialog(), L"IvxErrorGeneral");
    EXPECT_THAT(host.sent(L"pwa_registerClientToGroup"), IsEmpty());
}

}  // namespace
}  // namespace k7
