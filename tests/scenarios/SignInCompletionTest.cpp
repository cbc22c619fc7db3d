// What the client does once a user has signed in: whom it tells, and what it fetches for them.
#include "tests/support/ClientTest.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testing;
using namespace testbed;

class SignInCompletion : public ClientTest {
protected:
    // The script container has not yet said that its panels are there.
    void signInUntilTheLoadWaitsForThePanels() {
        world.serverView.loadsByItself = false;
        world.launch();
        world.acknowledgeSignOuts();
        world.signInPage.awaitShown();
        world.signInPage.signIn();
        // The observers are the load's last step before its wait.
        for (int observer = 0; observer < 4; ++observer) {
            host.waitFor(applet::kNotificationEngine, L"RegisterObservers");
        }
        clock.awaitWait(60s);
    }
};

TEST_F(SignInCompletion, TellsTheExtensionsTheViewsAndTheOtherProcesses) {
    world.launchAndSignIn();

    EXPECT_EQ(host.waitFor(applet::kPreferences, L"SetPersonGuid").xmlData,
              L"<k7prefs><pguid>" + kAda.guid() + L"</pguid></k7prefs>");
    EXPECT_EQ(host.waitFor(applet::kAnalytics, L"SetPersonGuid").value(L"/k7prefs/pguid"), kAda.id);
    EXPECT_TRUE(host.waitFor(applet::kNativeUI, L"DestroyIvxView").mainThread);

    StringList observed;
    for (const Message& registration :
         host.sent(applet::kNotificationEngine, L"RegisterObservers")) {
        EXPECT_EQ(registration.value(L"//observersList/type"), L"com.orvex.oqzk.command.v1");
        observed.push_back(registration.value(L"//observersList/subtype") + L" " +
                           registration.value(L"/data/namespace"));
    }
    EXPECT_THAT(observed,
                ElementsAre(L"action.selfupdate.check oqzk.app.SelfUpdateCommandNotificationData",
                            L"action.forceSelfUpdate.check "
                            L"oqzk.app.SelfUpdateCommandNotificationData",
                            L"action.feature.check oqzk.app.FeatureCommandNotificationData",
                            L"action.signout oqzk.app.SignOutCommandNotificationData"));

    const Message signedIn = host.waitFor(L"any.zrws.app.SignedIn");
    EXPECT_EQ(signedIn.value(L"/message/email"), kAda.email);
    EXPECT_EQ(signedIn.value(L"/message/userid"), kAda.id);
    EXPECT_FALSE(signedIn.value(L"/message/ivxprofile").empty());
}

TEST_F(SignInCompletion, OnlyTheExactWordAsksForTheAssetDrivesData) {
    world.launchAndSignIn();
    for (const auto& [flag, forAssetDrive] : {std::pair{L"TRUE", false}, {L"true", true}}) {
        world.web.clear();
        EXPECT_EQ(host.send(L"FetchUserContextData",
                            L"<UserContextDataArgs><KvdAutomountCall>" + std::wstring{flag} +
                                L"</KvdAutomountCall></UserContextDataArgs>"),
                  L"Success");
        const HttpCall call = world.web.waitFor("GET", FeatureService::kFeatures);
        EXPECT_EQ(call.target.find("application=KVD") != std::string::npos, forAssetDrive)
            << call.target;
    }
}

TEST_F(SignInCompletion, TheFeatureDataGivesTheActionsOfEachListAndPhase) {
    world.features.set(L"appsActions", L"ENABLED",
                       LR"(<actionLists><actionList id="L1">)"
                       LR"(<actions phase="install"><run>a</run></actions>)"
                       LR"(<actions phase="remove"><run>b</run></actions>)"
                       LR"(</actionList></actionLists>)");
    world.launchAndSignIn();

    const auto actions = [&](const wchar_t* list, const wchar_t* phase) {
        return host.send(L"GetActionsForId",
                         xmlOf(L"data", {{L"actionListID", list}, {L"phase", phase}}));
    };
    EXPECT_EQ(actions(L"L1", L"remove"), LR"(<actions phase="remove"><run>b</run></actions>)");
    EXPECT_EQ(actions(L"L1", L"update"), L"");
    EXPECT_EQ(actions(L"L2", L"install"), L"");
}

// The notification engine may hand over a remote sign-out as soon as the load registers for it,
// while the load still waits for the panels. The load must not then announce the user who left.
TEST_F(SignInCompletion, ASignOutDuringTheLoadIsNotFollowedByItsAnnouncements) {
    signInUntilTheLoadWaitsForThePanels();

    EXPECT_EQ(
        host.send(L"oqzk.app.SignOutCommandNotificationData",
                  xmlOf(L"notification",
                        {{L"payload",
                          LR"({"filter-info":{"additional-info":{"start-timestamp":"5000"}}})"}})),
        L"");
    host.waitFor(L"ShowIvxErrorDialog");
    host.clear();
    world.serverView.reportLoaded();
    host.settle();

    EXPECT_THAT(host.sent(L"any.zrws.app.SignedIn"), IsEmpty());
    for (const Message& icon : host.sent(applet::kLibrary, L"ChangeNotificationIcon")) {
        EXPECT_EQ(icon.value(L"//iconType"), L"offline");
    }
    EXPECT_THAT(host.sent(L"proxyCredentialsUpdated"), IsEmpty());
    EXPECT_EQ(host.send(L"GetUserProfileXml"), L"");

    // The user can sign in again from the dialog, and that load goes to its end.
    EXPECT_EQ(host.send(L"IVXErrorRetry"), L"true");
    world.signIn();
    EXPECT_EQ(host.waitFor(L"any.zrws.app.SignedIn").value(L"/message/userid"), kAda.id);
}

// The sign-out is refused while the load waits for the panels, so what runs for the user stays.
TEST_F(SignInCompletion, ASignOutThatTheLoadRefusesLeavesTheWebMessagingUp) {
    signInUntilTheLoadWaitsForThePanels();
    host.clear();
    EXPECT_EQ(host.send(L"SignOut"), L"");
    world.serverView.reportLoaded();
    world.awaitSignedIn();
    EXPECT_THAT(host.sent(L"SignedOut"), IsEmpty());
    EXPECT_THAT(host.sent(MessagingApplet::kId, L"disconnect"), IsEmpty());

    // Once the load has ended, the user can sign out.
    world.signOut();
    EXPECT_THAT(host.sent(MessagingApplet::kId, L"disconnect"), SizeIs(1));
    world.signInPage.awaitShown();
}

struct OrganisationsCase {
    const char* body;
    StringList ids;
};

class Organisations : public ClientTest, public WithParamInterface<OrganisationsCase> {};

TEST_P(Organisations, AreTakenFromTheTopLevelOnly) {
    world.web.on("GET", IdentityService::kOrganizations, HttpReply{.body = GetParam().body});
    world.launchAndSignIn();

    StringList ids;
    XMLParser{host.send(L"GetUserProfileXml")}.stringValueListForXQuery(L"//OrgIDs/OrgID", ids);
    EXPECT_EQ(ids, GetParam().ids) << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(
    SignInCompletion, Organisations,
    Values(OrganisationsCase{R"([{"orgRef":{"ident":"A"}},{"orgRef":{"ident":"B"}}])",
                             {L"A", L"B"}},
           OrganisationsCase{R"({"orgRef":{"ident":"C","name":"Cee"},"ident":"D"})", {L"C"}},
           OrganisationsCase{R"({"data":[{"orgRef":{"ident":"A"}}]})", {}},
           OrganisationsCase{R"([{"orgRef":{"ident":7}},{"orgRef":"E"}])", {}},
           OrganisationsCase{"not json", {}}));

}  // namespace
}  // namespace k7
