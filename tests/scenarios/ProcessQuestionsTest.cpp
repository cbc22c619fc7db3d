// What other processes ask the client itself, and how each answer finds its way back: a message of
// its own to the requester, repeating the request's id.
#include "core/context/ApplicationContext.h"
#include "testbed/RecordingShell.h"
#include "tests/support/ClientTest.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testbed;
using namespace testing;

const std::wstring kPage = L"https://www.test/page";
const std::wstring kJump = IdentityService::kJumpUrl + std::wstring{L"?client_id=Tessaly_v4_6"};

class ProcessQuestions : public ClientTest {
protected:
    // As the command centre hands over what another process sent.
    std::wstring ask(const std::wstring& name, const std::wstring& payload,
                     const std::wstring& sourceID = L"PELA") {
        return world.commandCenter.handOver(name, payload, sourceID);
    }

    static std::wstring request(const std::wstring& id, const std::wstring& url,
                                const std::wstring& ackRequired = {}) {
        XmlElement request{L"request"};
        if (!id.empty()) request.add(L"request-id", id);
        if (!url.empty()) request.add(L"url", url);
        if (!ackRequired.empty()) request.add(L"ack-required", ackRequired);
        return request.toString();
    }

    // The answers sent to other processes so far, by their text.
    StringList answers(const std::wstring& name) {
        host.settle();
        StringList texts;
        for (const Message& answer : host.sent(targetType::kCommandCenter, name)) {
            EXPECT_EQ(answer.targetID + L' ' + answer.targetVersion, L"PELA 4.3") << name;
            texts.push_back(answer.xmlData);
        }
        return texts;
    }

    void failNextJumpRequest() {
        world.web.onNext("POST", IdentityService::kJumpToken, {.status = 503});
    }

    RecordingShell shell;
};

TEST_F(ProcessQuestions, AJumpUrlAnswerSaysWhetherTheUserArrivesSignedIn) {
    constexpr auto kGet = L"oqzk.app.GetIVXJumpUrlRequest";
    world.launchAndSignIn();
    EXPECT_EQ(ask(kGet, request(L"g-1", kPage)), L"");
    failNextJumpRequest();
    ask(kGet, request(L"g-2", kPage));
    ask(kGet, request(L"g-3", {}));
    ask(kGet, request({}, kPage));

    EXPECT_THAT(answers(L"oqzk.app.GetIVXJumpUrlResponse"),
                ElementsAre(L"<response><success>true</success><jump-url>" + kJump +
                                L"</jump-url><request-id>g-1</request-id></response>",
                            // The page's own address is no signed-in one.
                            L"<response><success>false</success><request-id>g-2</request-id>"
                            L"</response>",
                            L"<response><success>false</success><request-id>g-3</request-id>"
                            L"</response>"));
    EXPECT_TRUE(host.logged(L"url field is missing. Ignoring request "));
    EXPECT_TRUE(host.logged(L"request-id field is missing. Ignoring request "));
    EXPECT_THAT(shell.opened(), IsEmpty());
}

TEST_F(ProcessQuestions, AnOpenedPageIsReportedOnlyWhenTheRequesterWantsToKnow) {
    constexpr auto kOpen = L"oqzk.app.OpenIVXJumpUrlRequest";
    world.launchAndSignIn();
    ask(kOpen, request(L"o-1", kPage, L"TRUE"));
    failNextJumpRequest();
    ask(kOpen, request(L"o-2", kPage, L"true"));
    ask(kOpen, request(L"o-3", kPage));
    ask(kOpen, request(L"o-4", kPage, L"yes"));

    EXPECT_THAT(answers(L"oqzk.app.OpenIVXJumpUrlResponse"),
                ElementsAre(L"<response><success>true</success><request-id>o-1</request-id>"
                            L"</response>",
                            L"<response><success>true</success><IVXJumpUrlStatus>failure"
                            L"</IVXJumpUrlStatus><request-id>o-2</request-id></response>"));
    EXPECT_THAT(shell.opened(), ElementsAre(kJump, kPage, kJump, kJump));

    // Signed out, nothing opens.
    world.signOut();
    host.clear();
    ask(kOpen, request(L"o-5", kPage, L"true"));
    EXPECT_THAT(answers(L"oqzk.app.OpenIVXJumpUrlResponse"),
                ElementsAre(L"<response><success>false</success><request-id>o-5</request-id>"
                            L"</response>"));
}

TEST_F(ProcessQuestions, APingIsAnsweredUnderTheSendersOwnName) {
    host.initialize();
    ask(L"oqzk.app.PingRequest", {}, L"PELA");
    ask(L"oqzk.app.PingRequest", {}, L"OQZK");
    host.settle();
    EXPECT_THAT(host.sent(targetType::kCommandCenter, L"pela.app.PingResponse"), SizeIs(1));
    const auto desktop = host.sent(targetType::kCommandCenter, L"qzui.app.PingResponse");
    ASSERT_THAT(desktop, SizeIs(1));
    EXPECT_EQ(desktop[0].targetID, L"OQZK");
    EXPECT_THAT(host.sent(targetType::kCommandCenter, L"oqzk.app.PingResponse"), IsEmpty());
}

TEST_F(ProcessQuestions, FeatureDataAreGivenOnlyForASignedInUser) {
    constexpr auto kAsk = L"oqzk.app.UserContextDataRequest";
    constexpr auto kAnswer = L"ovxproduct.app.UserContextDataResponse";
    world.launch();
    ask(kAsk, request(L"u-1", {}));
    EXPECT_THAT(answers(kAnswer),
                ElementsAre(L"<response><request-id>u-1</request-id><error id=\"SignInPending\" "
                            L"msg=\"User is not signed in\"/></response>"));

    world.signIn();
    host.clear();
    ask(kAsk, request(L"u-2", {}));
    ask(kAsk, request({}, {}));
    const StringList answered = answers(kAnswer);
    ASSERT_THAT(answered, SizeIs(1));
    const XMLParser answer{answered[0]};
    EXPECT_EQ(answer.valueOf(L"/response/request-id"), L"u-2");
    EXPECT_EQ(answer.valueOf(L"/response/success"), L"true");
    const std::wstring features = ApplicationContext::getInstance().services.featuresXml.copy();
    EXPECT_THAT(features, StartsWith(L"<feature-response"));
    EXPECT_EQ(answer.valueOf(L"/response/UserfeatureXML"), features);
}

TEST_F(ProcessQuestions, APanelAskedForIsShownToASignedInUser) {
    constexpr auto kSwitch = L"oqzk.app.switchPanelRequest";
    const std::wstring apps =
        xmlOf(L"request", {{L"appletID", L"AppsPanel_BL"}, {L"appletVersion", L"1.0"}});
    world.launch();
    EXPECT_EQ(ask(kSwitch, apps), L"");
    host.settle();
    EXPECT_THAT(host.sent(applet::kNativeUI, L"ShowContainerWindow"), SizeIs(1));
    EXPECT_THAT(host.sent(applet::kNativeUI, L"ShowTab"), IsEmpty());

    world.signIn();
    host.clear();
    ask(kSwitch, xmlOf(L"request", {{L"appletVersion", L"1.0"}}));
    ask(kSwitch, apps);
    host.settle();
    EXPECT_THAT(host.sent(applet::kNativeUI, L"ShowContainerWindow"), SizeIs(1));
    EXPECT_THAT(host.sent(applet::kNativeUI, L"CloseTranslucentView"), SizeIs(1));
    const auto tabs = host.sent(applet::kNativeUI, L"ShowTab");
    ASSERT_THAT(tabs, SizeIs(1));
    EXPECT_EQ(tabs[0].xmlData,
              L"<data><TabId>AppsPanel_UI</TabId><TabVersion>1.0</TabVersion></data>");
}

}  // namespace
}  // namespace k7
