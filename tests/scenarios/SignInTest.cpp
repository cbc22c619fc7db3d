// The roads to a signed-in client, and the road back.
#include "testbed/RecordingShell.h"
#include "tests/support/ClientTest.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testbed;
using namespace testing;

class SignIn : public ClientTest {
protected:
    // Asks the client anew on each call, so the value is that of the moment and not of a recorded
    // message. The client answers with an empty string once nobody is signed in, so the tests for
    // that compare the raw reply.
    std::wstring profileValue(const wchar_t* query) {
        return XMLParser{host.send(L"GetUserProfileXml")}.valueOf(query);
    }
    // Counts since the last host.clear(), so a test that clears after its first sign-in expects 1
    // for the second.
    size_t signInsAnnounced() { return host.sent(Panels::kApps, L"SignInComplete").size(); }
    // Settles after the page is shown, so that what is recorded later answers the test's own steps
    // and not the launch.
    void openPage() {
        world.launch();
        world.signInPage.awaitShown();
        host.settle();
    }
    // Has to come before the launch, since the choice between the two roads is made while the
    // client signs in.
    void useAllServices() { world.preferences.configure(L"useOQZService", L"true"); }

    RecordingShell shell;
};

// Builds its own World around Library::load() where the tests below use the fixture's, and
// therefore finalizes the host and checks the faults by itself.
TEST(SignInWithTheDll, GoesFromThePageToThePanelsAndBack) {
    World world{Library::load()};
    world.launchAndSignIn();
    EXPECT_THAT(world.host.sent(Panels::kApps, L"SignInComplete"), SizeIs(1));

    // A second user shows that the profile is replaced: an address left over from the first
    // sign-in would fail the comparison.
    world.signOut();
    world.signIn(kBen);
    EXPECT_EQ(XMLParser{world.host.send(L"GetUserProfileXml")}.valueOf(L"//Email"), kBen.email);
    world.host.finalize();
    EXPECT_THAT(world.host.faults(), IsEmpty());
}

// Every test ends by asking the host for its faults, so a leak anywhere fails the test that has it.
TEST(TheTestHost, FaultsEachLogLineThatHoldsASecret) {
    World world{Library::linked()};
    world.host.initialize();
    const Log log{L"Probe"};
    const std::wstring token = kAda.deviceToken();
    // The log masks a secret that it knows by its name, and only then.
    log.info(L"redirected to %s", L"https://www.test/?device_token=" + token + L"&state=done");
    // The name counts in JSON as well as in a query: neither this line nor the one before it
    // appears among the expected faults.
    log.info(L"answered %s", LR"({"refresh_token":")" + token + LR"("})");
    // Nothing in this line names the token as a secret, so it is written out in full and makes the
    // single fault expected below.
    log.info(L"stored %s for later", token);
    world.host.finalize();
    EXPECT_THAT(world.host.faults(),
                ElementsAre(L"a secret was logged: stored " + token + L" for later"));
}

// Follows the plain road, without all services: the page yields a device token, the identity
// library stores it, and the access token then reaches the profile.
TEST_F(SignIn, ThePageGivesADeviceTokenThatTheIdentityLibraryStores) {
    world.launch();
    EXPECT_EQ(
        world.signInPage.awaitShown(),
        LR"(https://identity.test/ivx/authorize/v1?client_id=Tessaly_v4_6)"
        LR"(&state={"ac":"QZDesktop_app","av":"4.6.0.391"}&locale=en_US&response_type=device)"
        L"&device_id=device-0001&device_name=Test Machine&scope=openid,OrvexID,tessaly,quarnel,"
        L"read_organizations,sao.qze_private,additional_info.account_type"
        L"&redirect_uri=https://www.test/&force_marketing_permission=true");
    // Moving to another part of the page is no sign-in, but it must be reported. Waiting for the
    // event here also keeps it apart from the sign-in that follows.
    world.signInPage.switchTo(L"create");
    EXPECT_EQ(
        world.analytics.awaitEvent(L"OQZK_SIGN_IN_ACTION").parameters[L"OQZK_Sign_In_Action_Taken"],
        L"Create_Orvex_ID");

    world.signInPage.signIn();
    world.awaitSignedIn();

    EXPECT_EQ(host.waitFor(L"pwa_storeDeviceToken").value(L"//deviceToken"), kAda.deviceToken());
    // The token came from the page, so foundToken is false. With a stored user the same message
    // says true.
    EXPECT_EQ(host.waitFor(Panels::kApps, L"SignInComplete").value(L"//foundToken"), L"false");
    EXPECT_EQ(profileValue(L"//AccessToken"), world.identityService.lastAccessToken());
    EXPECT_EQ(profileValue(L"//MachineID"), IdentityApplet::kMachineId);
    EXPECT_EQ(profileValue(L"//OrgID"), IdentityService::kOrganizationId);
    // Compares only the two counts: a session with the identity library that is opened and not
    // closed again makes them differ.
    EXPECT_EQ(host.sent(L"pwa_openSession").size(), host.sent(L"pwa_closeSession").size());
}

// With a default user in the identity library the client signs in without creating the page's
// view. The all-services preference is not set here, so that endpoint must stay unused too.
TEST_F(SignIn, AStoredUserNeedsNoPage) {
    world.identity.setDefaultUser(kAda);
    world.launchAndSignIn();

    EXPECT_THAT(host.sent(L"CreateIvxView"), IsEmpty());
    EXPECT_THAT(world.web.calls("GET", AllServices::kEndpoint), IsEmpty());
    EXPECT_EQ(host.waitFor(Panels::kApps, L"SignInComplete").value(L"//foundToken"), L"true");
    EXPECT_EQ(profileValue(L"//UserGuid"), kAda.guid());
}

// One answer serves two purposes: it completes the sign-in with token and profile together, and it
// brings the feature data that would otherwise need a call of its own.
TEST_F(SignIn, AllServicesAnswersForThePageAndForTheFeatures) {
    useAllServices();
    world.launchAndSignIn();

    const HttpCall call = world.web.waitFor("GET", AllServices::kEndpoint);
    // The target is matched in pieces because the value of osVersion lies between them and depends
    // on the machine. The mode is signin because the user came through the page; a stored user
    // gives relaunch.
    EXPECT_THAT(call.target,
                AllOf(HasSubstr("/all?mode=signin&osVersion="),
                      HasSubstr("&package:appName=Tessaly&package:appName=QZNRQ&platform=win32"),
                      EndsWith("&product:channel=qzm&product:type=Desktop")));
    EXPECT_FALSE(call.headers.contains("x-refresh-token"));
    EXPECT_EQ(host.waitFor(L"pwa_storeDeviceTokenAndUserProfile").value(L"//deviceToken"),
              kAda.deviceToken());
    // Token and profile go to the library in one message, so the message for the token alone must
    // not follow. The panels still get their feature data once, although the feature service was
    // never asked.
    EXPECT_THAT(host.sent(L"pwa_storeDeviceToken"), IsEmpty());
    EXPECT_THAT(world.web.calls("GET", FeatureService::kFeatures), IsEmpty());
    EXPECT_THAT(host.sent(Panels::kApps, L"UserContextData"), SizeIs(1));
}

TEST_F(SignIn, AProfileThatTheIdentityLibraryRefusesLeavesItTheTokenAtLeast) {
    useAllServices();
    // A result without a success element counts as a refusal, which makes the client try again
    // with the token alone.
    host.on(applet::kIdentity, L"pwa_storeDeviceTokenAndUserProfile", L"<result/>");
    world.launchAndSignIn();

    const Message withProfile = host.waitFor(L"pwa_storeDeviceTokenAndUserProfile");
    const Message tokenOnly = host.waitFor(L"pwa_storeDeviceToken");
    // The second attempt must carry over the same device and token as the refused one; otherwise
    // the library would hold a token for something else.
    for (const auto query : {L"//deviceId", L"//deviceToken"})
        EXPECT_EQ(tokenOnly.value(query), withProfile.value(query)) << query;
    EXPECT_THAT(tokenOnly.value(L"//scope"), StartsWith(L"openid,"));
    // Two attempts at storing still make one sign-in, so the panels hear of it once.
    EXPECT_EQ(signInsAnnounced(), 1U);
}

// The identity library knows a user whose device token the store no longer holds, so the page
// comes, and nobody is signed in until the user has used it.
class SignInAfterALostToken : public SignIn {
protected:
    // The answer is in place before the tests launch the client, so its first question for a
    // default user already finds this one.
    void SetUp() override {
        host.on(applet::kIdentity, L"pwa_getDefaultUserForClientId",
                L"<result><profileData><UserData><UserID>gone@test</UserID>"
                L"<Email>gone@example.test</Email></UserData></profileData></result>");
    }
};

TEST_F(SignInAfterALostToken, AllServicesHasThePagesTokenStored) {
    useAllServices();
    world.launchAndSignIn();
    EXPECT_EQ(host.waitFor(L"pwa_storeDeviceTokenAndUserProfile").value(L"//deviceToken"),
              kAda.deviceToken());
    // The profile must be that of the user who used the page, not the gone@test that the identity
    // library named at first.
    EXPECT_EQ(profileValue(L"//UserID"), kAda.id);
}

TEST_F(SignInAfterALostToken, AFailureOnThePageSignsNobodyOut) {
    world.identity.failNext(L"IVX_ERROR_ACCESS_DENIED");
    openPage();
    world.signInPage.signIn();
    // The filter passes over error dialogs with another visibilityState, so that the context
    // compared below belongs to the sign-in dialog.
    const Message dialog = host.waitFor(L"ShowIvxErrorDialog", [](const Message& shown) {
        return shown.value(L"//visibilityState") == L"signin";
    });
    EXPECT_EQ(dialog.value(L"//context"), L"IvxErrorAccessDenied");
    // An absence proves something only once the client is idle; without this a sign-out still on
    // its way would be missed.
    host.settle();
    EXPECT_THAT(host.sent(L"pwa_logOutUserForClient"), IsEmpty());
    EXPECT_THAT(host.sent(L"SigningOut"), IsEmpty());
}

TEST_F(SignIn, TheIdentityLibraryTakesOverWhenAllServicesFails) {
    useAllServices();
    // Set with on and not onNext, so every call fails, and the client has to finish through the
    // identity library with the token-only message.
    world.web.on("GET", AllServices::kEndpoint, HttpReply{.status = 500});
    world.launchAndSignIn();

    EXPECT_THAT(host.sent(L"pwa_storeDeviceToken"), SizeIs(1));
    EXPECT_EQ(signInsAnnounced(), 1U);
}

TEST_F(SignIn, TheIdentityLibraryTakesOverWhenAllServicesIsStillBusy) {
    useAllServices();
    world.identity.setDefaultUser(kAda);
    // Only the next call stalls. Ada's sign-in has to complete without it, while Ben's gets an
    // ordinary answer again.
    world.web.onNext("GET", AllServices::kEndpoint, HttpReply{.mishap = Mishap::Stall});
    world.launchAndSignIn();

    world.signOut();
    world.signIn(kBen);
    // Shows that the stalled call was given up and reported, rather than left to end later in the
    // middle of Ben's session.
    EXPECT_TRUE(host.logged(L"Unable to fetch all services data from server. Error code: 4"));
    EXPECT_EQ(profileValue(L"//Email"), kBen.email);
}

TEST_F(SignIn, TheTokenAnswerAfterAllServicesCompletesNothing) {
    useAllServices();
    world.identity.setDefaultUser(kAda);
    // Fixes the order of the race: all services answers only after the token has been asked for,
    // and the token's answer is held until the sign-in is complete. The late answer then finds
    // nothing left to finish.
    world.web.onNext("GET", AllServices::kEndpoint, [&](const HttpCall& call) {
        host.waitForLog(L"FetchAccessToken call successful");
        return world.allServices.answer(call);
    });
    world.identity.holdAnswers();
    world.launchAndSignIn();
    const HttpCall call = world.web.waitFor("GET", AllServices::kEndpoint);
    // A stored user makes this a relaunch, and the device token from the store goes along in a
    // header.
    EXPECT_EQ(call.parameter("mode"), "relaunch");
    EXPECT_EQ(call.header("x-device-token"), "device-s3cr3t-Ada");

    world.identity.releaseAnswers();
    host.settle();
    // The callback did arrive, once, so the single announcement below is not due to a missing
    // answer.
    EXPECT_THAT(host.sent(L"HandlePWACallback"), SizeIs(1));
    EXPECT_EQ(signInsAnnounced(), 1U);
    EXPECT_EQ(profileValue(L"//AccessToken"), world.identityService.lastAccessToken());
}

TEST_F(SignIn, AnswersThatComeAfterASignOutSignNobodyIn) {
    useAllServices();
    world.identity.setDefaultUser(kAda);
    // A stored user needs no page, so CreateIvxView appears only after the sign-out. Waiting for
    // it here makes the all-services answer arrive too late.
    world.web.onNext("GET", AllServices::kEndpoint, [&](const HttpCall& call) {
        host.waitFor(L"CreateIvxView");
        return world.allServices.answer(call);
    });
    world.launchAndSignIn();
    // Keeps the token answer of the first sign-in, to be delivered a second time after the
    // sign-out.
    const std::wstring tokenAnswer = host.waitFor(L"HandlePWACallback").xmlData;

    world.signOut();
    // The late all-services answer must have been received before the old token answer is
    // replayed; then both have had their chance to sign somebody in.
    host.waitForLog(L"Response recieved after fetching data for all services: 0");
    host.send(L"HandlePWACallback", tokenAnswer);
    EXPECT_EQ(host.send(L"GetUserProfileXml"), L"");
    // Finalizing ends the work still under way, so that a second SigningIn could not slip in after
    // the count.
    host.finalize();
    EXPECT_THAT(host.sent(L"SigningIn"), SizeIs(1));
}

TEST_F(SignIn, ASignOutMakesWayForAnotherUser) {
    world.launchAndSignIn();
    // Drops the messages of the sign-in, so that the counts and the icons below belong to the
    // sign-out and to Ben's sign-in.
    host.clear();
    host.send(L"SignOut");
    // Nobody acknowledges the sign-out in this test, so the client would wait out its five
    // seconds; the clock skips them and the log confirms that the wait ran out.
    clock.skipWait(5s);
    host.waitForLog(L"Pela sign-out acknowlegement not received");
    world.signInPage.awaitShown();

    const Message logOut = host.waitFor(L"pwa_logOutUserForClient");
    // The element is called userGUID but carries the user's id, not the value of guid().
    EXPECT_EQ(logOut.value(L"//userGUID"), kAda.id);
    // The secret is sent as a single space, not as an empty element.
    EXPECT_THAT(logOut.xmlData, HasSubstr(L"<clientSecret> </clientSecret>"));
    EXPECT_THAT(world.analytics.events(L"OQZK_SIGN_OUT"), SizeIs(1));
    EXPECT_THAT(host.sent(L"RecreateServerView"), SizeIs(1));
    EXPECT_EQ(host.send(L"GetUserProfileXml"), L"");

    world.signInPage.signIn(kBen);
    world.awaitSignedIn();
    EXPECT_EQ(profileValue(L"//UserID"), kBen.id);
    EXPECT_EQ(profileValue(L"//DeviceID"), IdentityApplet::kDeviceId);

    // The tray keeps an icon for each sender, so the sign-in must take back the sign-out's.
    const auto icons = host.sent(applet::kLibrary, L"ChangeNotificationIcon");
    // An assertion that stops the test, because the lines below index both icons.
    ASSERT_THAT(icons, SizeIs(2));
    EXPECT_EQ(icons[0].value(L"//iconType"), L"offline");
    EXPECT_EQ(icons[1].value(L"//iconType"), L"normal");
    EXPECT_EQ(icons[0].sourceInstanceID, icons[1].sourceInstanceID);
}

TEST_F(SignIn, ASignOutEndsEvenWhenItsAnswerOvertakesTheReply) {
    world.launchAndSignIn();
    // Runs while the client still waits for the reply to its log-out request. The status message
    // is sent from inside the handler, so the answer overtakes the reply.
    host.on(applet::kIdentity, L"pwa_logOutUserForClient", [&](const Message&) {
        // From here on the library knows no default user, so the sign-in that follows the sign-out
        // does not find Ada again.
        host.on(applet::kIdentity, L"pwa_getDefaultUserForClientId", L"<error/>");
        host.send(L"pwaui_logOutUserForClientStatus",
                  L"<result><response>success</response></result>");
        // Holds the reply back until the client has gone on to the next sign-in; the reply then
        // arrives in a state that no longer expects it.
        host.waitForLog(L"CurrentSignInState - SIGNING_IN_DEFAULT_USER");
        return L"<result><success/></result>";
    });
    host.clear();

    world.signOut();
    world.signIn(kBen);
    EXPECT_EQ(profileValue(L"//UserID"), kBen.id);
}

// The host, the views and the file-synchronisation process were told that a sign-out began, and
// wait to hear that it ended, even when a new sign-in overtakes its answer.
TEST_F(SignIn, ASignInThatStartsDuringASignOutLetsItEndFirst) {
    world.launchAndSignIn();
    // With the acknowledgement given, the sign-out waits only for the identity library, whose
    // answers are held next.
    world.acknowledgeSignOuts();
    world.identity.holdAnswers();
    host.clear();
    host.send(L"SignOut");
    host.waitFor(L"pwa_logOutUserForClient");

    // The view's renderer has gone, so the host asks for the sign-in page again.
    host.send(L"OnRenderProcessTerminated");
    // Checked without settling first: the end of the sign-out must be announced by the time the
    // host's message has been handled, before the new page is shown.
    EXPECT_THAT(host.sent(targetType::kCore, L"SignOutComplete"), SizeIs(1));
    EXPECT_THAT(host.sent(Panels::kApps, L"SignedOut"), SizeIs(1));
    EXPECT_THAT(host.sent(L"sync.in.request.auth.revoke"), SizeIs(1));
    EXPECT_THAT(world.analytics.events(L"OQZK_SIGN_OUT"), SizeIs(1));
    world.signInPage.awaitShown();

    // The real answer to the log-out comes only now. The count must stay at one, or the host would
    // hear of the same end twice.
    world.identity.releaseAnswers();
    host.settle();
    EXPECT_THAT(host.sent(targetType::kCore, L"SignOutComplete"), SizeIs(1));
    world.signInPage.signIn(kBen);
    world.awaitSignedIn();
    EXPECT_EQ(profileValue(L"//UserID"), kBen.id);
    EXPECT_EQ(signInsAnnounced(), 1U);
}

// Whoever is told that the sign-out has ended may ask at once for a panel, which needs a user.
TEST_F(SignIn, ThoseToldOfTheEndOfASignOutFindTheUserGone) {
    world.launchAndSignIn();
    // Atomic, so that a handler running on another thread than the test can raise it.
    std::atomic<int> asked = 0;
    const std::pair<const wchar_t*, const wchar_t*> told[] = {
        {targetType::kCore, L"SignOutComplete"},
        {Panels::kApps, L"SignedOut"},
        {applet::kNativeUI, L"SignOutComplete"},
    };
    for (const auto& [receiver, name] : told) {
        // The receiver is copied into the handler because the loop's binding is gone by the time
        // the handler runs; it is then passed as the sender of the panel request.
        host.on(receiver, name, [&, receiver](const Message&) {
            ++asked;
            host.send(L"oqzk.app.switchPanelRequest",
                      xmlOf(L"request", {{L"appletID", Panels::kApps}, {L"appletVersion", L"1.0"}}),
                      receiver);
            return L"true";
        });
    }
    host.clear();
    world.signOut();
    // Makes sure that all three were told and did ask; without it the missing ShowTab would prove
    // nothing.
    EXPECT_EQ(asked, 3);
    EXPECT_THAT(host.sent(L"ShowTab"), IsEmpty());
    // The revocation must still name Ada although the profile is already gone, so her id has to be
    // taken before the user is removed.
    EXPECT_THAT(host.sent(L"sync.in.request.auth.revoke").at(0).xmlData, HasSubstr(kAda.id));
}

TEST_F(SignIn, ARedirectWithoutATokenStoresNothing) {
    openPage();
    // Four ways to come back without a token: no query, two errors, and a device_token that is
    // present but empty. Each must lead to the same general error dialog.
    for (const auto tail :
         {L"", L"?error=invalid_request", L"?error=access_denied&x=1", L"?device_token="}) {
        host.clear();
        world.signInPage.redirect(tail);
        EXPECT_EQ(host.waitFor(L"ShowIvxErrorDialog").value(L"//context"), L"IvxErrorGeneral")
            << tail;
        EXPECT_THAT(host.sent(L"pwa_storeDeviceToken"), IsEmpty()) << tail;

        // Retrying brings the page back, so each round starts from an open page, and settling
        // keeps its messages out of the next round.
        host.send(L"IVXErrorRetry");
        world.signInPage.awaitShown();
        host.settle();
    }
}

TEST_F(SignIn, ThePageCanHandOverToTheBrowserButOnlyToAWebAddress) {
    openPage();
    const std::wstring start =
        L"delegation_start?internal_url=https%3A%2F%2Fidentity.test%2Fpoll&external_url=";
    // The external address decodes to ms-msdt:/id, which is no web address. The page still moves
    // on to its internal address, but nothing may be opened in the shell.
    world.signInPage.redirect(start + L"ms-msdt%3A%2Fid");
    EXPECT_EQ(world.signInPage.awaitShown(), L"https://identity.test/poll");
    host.settle();
    EXPECT_THAT(shell.opened(), IsEmpty());

    world.signInPage.redirect(start + L"https%3A%2F%2Fwww.test%2Fsocial");
    world.signInPage.awaitShown();
    EXPECT_EQ(host.waitFor(L"HideWindow").value(L"//minimize"), L"true");
    // The client appends mv and mv2 to the address before it opens it. The list holds one entry,
    // so the refused address was not opened later either.
    EXPECT_THAT(shell.opened(), ElementsAre(L"https://www.test/social?mv=product&mv2=oqzk"));

    world.signInPage.redirect(L"delegation_error?internal_url=https%3A%2F%2Fidentity.test%2Fsorry");
    EXPECT_EQ(world.signInPage.awaitShown(), L"https://identity.test/sorry");
    world.signInPage.redirect(L"delegation_end?internal_url=https%3A%2F%2Fidentity.test%2Fdone");
    host.settle();
    world.signInPage.signIn();
    world.awaitSignedIn();

    StringList statuses;
    for (auto event : world.analytics.events(L"OQZK_SOCIAL_SIGN_IN"))
        statuses.push_back(event.parameters[L"status"]);
    // There are two starts because the refused hand-over is reported as well as the one that
    // reached the browser.
    EXPECT_THAT(statuses, ElementsAre(L"Start", L"Start", L"Error", L"End"));
}

TEST_F(SignIn, AnEnterpriseHasAViewOfItsOwnAndAWayBack) {
    openPage();
    const std::wstring toEnterprise = L"type3?redirect_uri=https%3A%2F%2Fcorp.test%2Fsso";
    world.signInPage.redirect(toEnterprise);
    EXPECT_EQ(host.waitFor(L"CreateType3IvxView").value(L"//IvxUrl"), L"https://corp.test/sso");
    host.waitFor(L"ShowType3IvxView");
    // A failure to load the enterprise's own page must lead back to the ordinary sign-in page
    // instead of leaving the user stuck there.
    world.signInPage.failToLoad(L"ERR_NAME_NOT_RESOLVED");
    EXPECT_THAT(world.signInPage.awaitShown(),
                StartsWith(L"https://identity.test/ivx/authorize/v1"));
    host.settle();

    world.signInPage.redirect(toEnterprise);
    host.waitFor(L"ShowType3IvxView");
    // The library has to know the user before the redirect below, which only tells the client that
    // the enterprise's page is done; the profile then shows this user.
    world.identity.setDefaultUser(kAda);
    world.signInPage.redirect(L"#access_token=s3cr3t");
    world.awaitSignedIn();
    // The enterprise view was shown twice but hidden once.
    EXPECT_THAT(host.sent(L"HideType3IvxView"), SizeIs(1));
    EXPECT_EQ(profileValue(L"//UserID"), kAda.id);
}

TEST_F(SignIn, TheClientFollowsTheUserOfOtherProcesses) {
    // Acts like another process: the identity library changes its user first and the event
    // follows, since the client learns from the event only that it should look.
    const auto signInElsewhere = [&](const TestUser& user) {
        world.identity.setDefaultUser(user);
        host.send(L"oqzk.localapps.panel.refresh.ssoevent",
                  L"<request><event_type>signin_success</event_type></request>");
        world.awaitSignedIn();
        return profileValue(L"//UserID");
    };
    openPage();
    world.acknowledgeSignOuts();
    EXPECT_EQ(signInElsewhere(kAda), kAda.id);
    // The same user again is no new sign-in: the announcements stay at one.
    EXPECT_EQ(signInElsewhere(kAda), kAda.id);
    EXPECT_EQ(signInsAnnounced(), 1U);
    // A different user means that Ada is logged out first, which is why sign-outs are acknowledged
    // above.
    EXPECT_EQ(signInElsewhere(kBen), kBen.id);
    EXPECT_EQ(host.waitFor(L"pwa_logOutUserForClient").value(L"//userGUID"), kAda.id);
}

}  // namespace
}  // namespace k7
