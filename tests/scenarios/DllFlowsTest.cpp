// The real DLL, loaded once, takes its users through whole flows again and again: a sign-in
// through the page, the update check with its downloads of the version document and the release
// notes, the offer put off, the load with the user's context and the panels' data, the sibling
// processes told of the user and asking what they ask, and a sign-out. After a warm-up, no round
// may leave a thread, a handle or memory behind: what grows a little with each message or each
// flow grows with the rounds. The package download is left out, since once the bootstrap program
// has started there is no client to go back to but one that quits.
#include "testbed/BootstrapScript.h"
#include "tests/scenarios/ProcessFigures.h"
#include "tests/support/ClientTest.h"
#include "tests/support/Seeded.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testbed;

class DllFlows : public testing::Test {
protected:
    static constexpr int kWarmUp = 5;

    void SetUp() override {
        world.siblings.install();
        world.prepareSelfUpdate();
        world.features.set(L"PanelsOPXData", L"ENABLED", PanelDataServices::kPersonalDataUrl);
        // With its window open the client offers its update, where it would otherwise go on alone.
        world.programs.startDesktopApp();
        world.launch();
        world.signInPage.awaitShown();
        // The launch checks too, and each sign-in is to find it.
        world.update.publish();
        host.clear();
    }

    // One user's whole session. Each step waits for what shows that it happened, and the round
    // ends with the sign-in page back and the host at rest.
    void runRound(int round) {
        const TestUser& user = round % 2 ? kBen : kAda;
        world.signInPage.signIn(user);
        world.awaitSignedIn();
        EXPECT_EQ(XMLParser{host.send(L"GetUserProfileXml")}.valueOf(L"//Email"), user.email);

        // The offer holds the load back until the user answers it.
        world.update.awaitRest(SelfUpdateState::WaitForChoice);
        EXPECT_EQ(world.update.awaitOffer().value(L"//releaseNotesInfo/version"),
                  ClientUpdate::kVersion);
        host.send(L"onRemindMeLaterClick");

        host.waitFor(Panels::kApps, L"SignInComplete");
        const Message data = host.waitFor(applet::kNativeUI, L"PanelsData");
        EXPECT_NE(data.value(L"/data/serverPanelsData"), L"");
        EXPECT_NE(data.value(L"/data/opxPanelsData"), L"");

        host.waitFor(L"sync.in.request.auth.grant");
        host.waitFor(L"any.zrws.app.SignedIn");
        askAsTheSiblingsDo(round);

        world.signOut();
        world.signInPage.awaitShown();
        host.settle();
        EXPECT_THAT(host.faults(), testing::IsEmpty());
        // The transcript and the record of requests would otherwise grow with the rounds.
        host.clear();
        world.web.clear();
    }

    // What the other processes ask of a signed-in client, each answered to its requester.
    void askAsTheSiblingsDo(int round) {
        const std::wstring id = L"r-" + std::to_wstring(round);
        const std::wstring request = xmlOf(L"request", {{L"request-id", id}});
        const std::wstring page =
            xmlOf(L"request", {{L"request-id", id}, {L"url", L"https://www.test/page"}});
        world.commandCenter.handOver(L"oqzk.app.UserContextDataRequest", request);
        world.commandCenter.handOver(L"oqzk.app.GetIVXJumpUrlRequest", page);
        world.commandCenter.handOver(L"oqzk.app.PingRequest", {});
        world.commandCenter.handOver(L"sync.out.response.app.ping", {});
        for (const wchar_t* answer :
             {L"ovxproduct.app.UserContextDataResponse", L"oqzk.app.GetIVXJumpUrlResponse"}) {
            EXPECT_EQ(XMLParser{host.waitFor(answer).xmlData}.valueOf(L"//request-id"), id);
        }
        host.waitFor(L"pela.app.PingResponse");
    }

    World world{Library::load()};
    TestHost& host = world.host;
};

// The memory in use, the heaps' free blocks left out. Between rounds it moves by a few KiB, and
// over 450 rounds it grew by 147 KiB, a third of a KiB a round, about what the identity stand-in
// keeps of each sign-in: the access token it issued, with its user. A leak of 100 KiB a round, a
// large buffer a flow or a few hundred bytes with each message, goes over this within the short
// run; one of a KiB a round within 500.
constexpr SIZE_T kMostGrowth = 256 << 10;

TEST_F(DllFlows, LeaveNothingBehind) {
    const Growth growth = measureRounds(kWarmUp, rounds(12), [&](int round) { runRound(round); });
    if (!HasFailure()) growth.expectNone(kMostGrowth);
}

}  // namespace
}  // namespace k7
