/*
 * Opens web pages through the client's messages and checks which address the shell is handed. A
 * request that wants the page signed in first posts a form to IdentityService::kJumpToken and
 * opens the jump address from the answer; one that does not opens the page itself with the mv
 * markers. Tests queue a different answer with answerNext before they send.
 */
#include "core/payloads/JumpUrlData.h"
#include "testbed/RecordingShell.h"
#include "tests/support/ClientTest.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testbed;
using namespace testing;

const std::wstring kPage = L"https://www.test/page";
const std::wstring kMarkedPage = kPage + L"?mv=product&mv2=oqzk";
const std::wstring kJump = IdentityService::kJumpUrl + std::wstring{L"?client_id=Tessaly_v4_6"};

class JumpUrl : public ClientTest {
protected:
    void answerNext(HttpReply reply) {
        world.web.onNext("POST", IdentityService::kJumpToken, std::move(reply));
    }

    RecordingShell shell;
};

TEST_F(JumpUrl, EachMessageDecidesWhetherThePageOpensSignedIn) {
    world.launchAndSignIn();
    EXPECT_EQ(host.send(L"LaunchIVXJumpURL", kPage), L"0");
    host.send(L"OpenURL", xmlOf(L"data", {{L"url", kPage}, {L"needSSO", L"TRUE"}}));
    host.send(L"OpenURL", xmlOf(L"data", {{L"url", kPage}, {L"needSSO", L"yes"}}));
    host.send(L"oqzk.app.ViewInWebBrowser", xmlOf(L"message", {{L"url", kPage}}));
    host.send(L"oqzk.app.ViewInWebBrowser",
              xmlOf(L"message", {{L"url", kPage}, {L"needAuth", L"False"}}));

    // One entry for each message above. A needSSO of yes does not count as TRUE, so that page
    // opens marked, while ViewInWebBrowser signs in unless needAuth refuses it.
    EXPECT_THAT(shell.opened(), ElementsAre(kJump, kJump, kMarkedPage, kJump, kMarkedPage));
    EXPECT_EQ(
        world.web.waitFor("POST", IdentityService::kJumpToken).body,
        "bearer_token=access-s3cr3t-1&target_client_id=TessalyWeb1"
        "&target_redirect_uri=https%3A%2F%2Fwww.test%2Fpage%3Fmv%3Dproduct%26mv2%3Doqzk"
        "&target_scope=openid,tessaly&target_response_type=token&locale=en_US&client_id=Tessaly_v4_6");
    EXPECT_FALSE(host.logged(L"one-time"));
}

TEST_F(JumpUrl, ARequesterCannotAddFieldsToTheForm) {
    world.launchAndSignIn();
    host.send(L"OpenIVXJumpURL", JumpUrlData{.clientId = L"a&b=1",
                                             .redirectURI = kPage + L"?q=1",
                                             .scope = L"x,y&b=2",
                                             .responseType = L"token&b=3"}
                                     .toXml());

    const HttpCall call = world.web.waitFor("POST", IdentityService::kJumpToken);
    // The comma may stay, but & and = inside a value must be escaped, or x,y&b=2 would end the
    // scope early and add a field b.
    EXPECT_THAT(call.body, AllOf(HasSubstr("&target_scope=x,y%26b%3D2&"), Not(HasSubstr("&b="))));
    // The page already has a query, so the markers join it with & and not with a second question
    // mark.
    EXPECT_EQ(call.parameter("target_redirect_uri"),
              "https://www.test/page?q=1&mv=product&mv2=oqzk");
}

TEST_F(JumpUrl, AFailedRequestOpensThePageItselfUnlessTheCallerHandlesErrors) {
    world.launchAndSignIn();
    answerNext({.status = 503});
    EXPECT_EQ(host.send(L"OpenIVXJumpURL",
                        JumpUrlData{.redirectURI = kPage, .errorHandlingEnabled = L"TRUE"}.toXml()),
              L"503");
    // These answers name no error status but hold no address that the client accepts, and then the
    // page is not opened as a fallback either.
    for (const auto body : {R"({"JUMP":"https://www.test/"})", "[]", "no json"}) {
        answerNext({.body = body});
        EXPECT_EQ(host.send(L"LaunchIVXJumpURL", kPage), L"-1") << body;
    }
    EXPECT_THAT(shell.opened(), IsEmpty());

    answerNext({.status = 503});
    EXPECT_EQ(host.send(L"LaunchIVXJumpURL", kPage), L"0");
    EXPECT_THAT(shell.opened(), ElementsAre(kPage));
}

TEST_F(JumpUrl, NothingOpensSignedOutOrOfflineOrFromTheDisk) {
    world.launch();
    EXPECT_EQ(host.send(L"LaunchIVXJumpURL", kPage), L"-1");
    world.signIn();

    const std::wstring program = L"file:///C:/Windows/notepad.exe";
    // After a 503 a web page opens by itself, as the test above shows. A file address must not
    // take that road, or the client would start the program.
    answerNext({.status = 503});
    EXPECT_EQ(host.send(L"LaunchIVXJumpURL", program), L"-1");
    host.send(L"OpenURL", xmlOf(L"data", {{L"url", program}}));

    world.core.online = false;
    EXPECT_EQ(host.send(L"LaunchIVXJumpURL", kPage), L"-1");
    EXPECT_EQ(world.ui.awaitAlert().value(L"//visibilityState"), L"no_network");
    EXPECT_THAT(shell.opened(), IsEmpty());
}

}  // namespace
}  // namespace k7
