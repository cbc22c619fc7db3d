#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using testbed::Message;
using testbed::Panels;
using testing::IsEmpty;
using testing::SizeIs;

class FullQuit : public ClientTest {
protected:
    std::vector<Message> quitsOfTheHost() { return host.sent(targetType::kProcessExe, L"Quit"); }
};

TEST_F(FullQuit, EndsTheSiblingsThenTheAppletsThenTheHostAndOnlyOnce) {
    world.siblings.install();
    world.launchAndSignIn();
    host.clear();

    EXPECT_EQ(host.send(L"Quit"), L"true");
    const StringList landmarks{L"sync.in.request.app.shutdown",
                               L"qzlibraries.service.TerminateServiceRequest",
                               L"qznprocess.TerminateServiceRequest",
                               L"ShuttingDown",
                               L"UnloadApplet",
                               L"DeleteView",
                               L"Quit"};
    StringList order;
    for (const Message& sent : host.sent()) {
        if (std::ranges::count(landmarks, sent.message) &&
            !std::ranges::count(order, sent.message)) {
            order.push_back(sent.message);
        }
    }
    EXPECT_EQ(order, landmarks);
    EXPECT_EQ(quitsOfTheHost().at(0).xmlData, L"</Quit>");
    EXPECT_THAT(world.analytics.events(L"OQZK_QUIT"), SizeIs(1));
    for (const wchar_t* applet : {Panels::kHome, Panels::kAssets, applet::kIdentity}) {
        EXPECT_FALSE(world.core.isLoaded(applet)) << applet;
    }
    world.siblings.awaitExit(L"PELA");
    world.siblings.awaitExit(L"QZNP");
    EXPECT_EQ(host.send(L"CanQuitNow"), L"true");

    EXPECT_EQ(host.send(L"Quit"), L"false");
    EXPECT_THAT(quitsOfTheHost(), SizeIs(1));
}

TEST_F(FullQuit, APanelCanRefuseItButNotAForcedOne) {
    world.panels.refuse(Panels::kApps, L"canQuit");
    world.launchAndSignIn();

    EXPECT_EQ(host.send(L"Quit"), L"false");
    EXPECT_THAT(host.sent(L"ShuttingDown"), IsEmpty());
    EXPECT_EQ(host.send(L"CanQuitNow"), L"false");

    host.clear();
    EXPECT_EQ(host.send(L"ForceQuit", L"<quit><sendQuitAnalytics>false</sendQuitAnalytics></quit>"),
              L"true");
    EXPECT_THAT(host.sent(L"canQuit"), IsEmpty());
    EXPECT_THAT(world.analytics.events(L"OQZK_QUIT"), IsEmpty());
    EXPECT_THAT(quitsOfTheHost(), SizeIs(1));
}

TEST_F(FullQuit, AForcedOneOvertakesOneThatAPanelIsStillThinkingAbout) {
    world.launchAndSignIn();
    host.on(Panels::kAssets, L"canQuit", [&](const Message&) {
        std::thread{[&] { EXPECT_EQ(host.send(L"ForceQuit"), L"true"); }}.join();
        return L"";
    });
    EXPECT_EQ(host.send(L"Quit"), L"false");
    EXPECT_THAT(quitsOfTheHost(), SizeIs(1));
}

TEST_F(FullQuit, FromTheLoginPageIsCountedAsAnAbandonedSignIn) {
    world.launch();
    world.signInPage.awaitShown();
    world.signInPage.switchTo(L"login");
    host.settle();

    EXPECT_EQ(host.send(L"Quit"), L"true");
    EXPECT_EQ(
        world.analytics.awaitEvent(L"OQZK_SIGN_IN_ACTION").parameters[L"OQZK_Sign_In_Action_Taken"],
        L"Quit");
}

TEST_F(FullQuit, ASignInThatIsAnsweredAfterAForcedOneLoadsNothing) {
    world.siblings.install();
    world.identity.setDefaultUser(testbed::kAda);
    world.identity.holdAnswers();
    world.launch();
    EXPECT_EQ(host.send(L"ForceQuit"), L"true");
    host.clear();

    world.identity.releaseAnswers();
    host.waitForLog(L"The client is quitting. Skipping the load");
    host.settle();
    EXPECT_THAT(host.sent(L"SignInComplete"), IsEmpty());
    EXPECT_THAT(host.sent(L"RegisterObservers"), IsEmpty());
    EXPECT_FALSE(host.logged(L"handleSignInForPellora"));
    EXPECT_FALSE(host.logged(L"Self Update Workflow launched"));
}

TEST_F(FullQuit, ReleasesASignInThatWaitsForThePanels) {
    world.serverView.loadsByItself = false;
    world.launch();
    world.signInPage.awaitShown();
    world.signInPage.signIn();
    clock.awaitWait(60s);

    EXPECT_EQ(host.send(L"Quit"), L"true");
    host.settle();
    EXPECT_THAT(world.analytics.events(L"OQZK_BROWSER_ERROR"), IsEmpty());
    // The released sign-in goes no further than the panels.
    EXPECT_THAT(host.sent(L"any.zrws.app.SignedIn"), IsEmpty());
    EXPECT_THAT(host.sent(L"ChangeNotificationIcon"), IsEmpty());
}

}  // namespace
}  // namespace k7
