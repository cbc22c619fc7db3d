/*
 * Follows the panels' data from its two sources, the server's document and the personal answer to
 * a POST, into the one PanelsData message for the native UI. Tests sign in or reopen the window,
 * take both halves with nextData and compare them with earlier ones. The number of personal
 * requests tells whether that half came from the network or from a kept copy. The copy on disk
 * lies in a folder named after the user's ID and counts only until it expires.
 */
#include "core/context/ApplicationContext.h"
#include "panels/OPXClient.h"
#include "testbed/Files.h"
#include "tests/support/ClientTest.h"
#include "utils/CheckedDataFile.h"

namespace k7 {
namespace {

using testbed::HttpReply;
using testbed::kAda;
using testbed::Message;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using Services = testbed::PanelDataServices;

class PanelsData : public ClientTest {
protected:
    struct Halves {
        std::wstring server;
        std::wstring personal;

        bool operator==(const Halves&) const = default;
    };

    // The feature entry both switches the personal half on and carries the address to ask, so it
    // has to be set before the sign-in.
    void SetUp() override {
        world.features.set(L"PanelsOPXData", L"ENABLED", Services::kPersonalDataUrl);
    }

    Halves nextData() {
        const Message data = host.waitFor(applet::kNativeUI, L"PanelsData");
        return {data.value(L"/data/serverPanelsData"), data.value(L"/data/opxPanelsData")};
    }

    Halves signIn() {
        world.launchAndSignIn();
        return nextData();
    }

    // Each sign-in asks for fresh data.
    Halves signInAgain(const testbed::TestUser& user = kAda) {
        world.signOut();
        world.signIn(user);
        return nextData();
    }

    Halves reopenWindow() {
        host.send(L"OnUILaunch", L"<launch/>");
        return nextData();
    }

    // Counts up to the last world.web.clear(), so the tests compare running totals and not
    // differences.
    size_t personalRequests() { return world.web.calls("POST", Services::kPersonalData).size(); }
};

TEST_F(PanelsData, BothHalvesAreMergedAndANewWindowGetsThemFromMemory) {
    const Halves data = signIn();
    EXPECT_THAT(data.server, HasSubstr(L"https://content.test/home.html"));
    EXPECT_THAT(data.server, Not(HasSubstr(L"{BaseURL}")));
    EXPECT_THAT(data.personal, HasSubstr(L"HOME_BANNER"));
    EXPECT_THAT(host.waitFor(L"InitConfig").xmlData, HasSubstr(L"expirationDTS"));

    const auto request = world.web.waitFor("POST", Services::kPersonalData);
    EXPECT_EQ(
        request.body,
        R"({"clientCode":"OQZK","contextualParams":{"clientLanguage":"en_US","countryCode":"GB"},)"
        R"("surfaceID":["APPS_OFFER","HOME_BANNER","OQZ"]})"
        "\n");
    EXPECT_EQ(world.identityService.bearerOf(request)->id, kAda.id);

    // With the record of requests cleared, an empty list proves that the reopened window was
    // served without the network. InitConfig is not repeated either.
    world.web.clear();
    EXPECT_EQ(reopenWindow(), data);
    EXPECT_THAT(world.web.calls(), IsEmpty());
    EXPECT_THAT(host.sent(L"InitConfig"), SizeIs(1));
}

TEST_F(PanelsData, WithoutItsFeatureNothingPersonalIsAskedFor) {
    world.features.set(L"PanelsOPXData", L"DISABLED");
    const Halves data = signIn();
    EXPECT_THAT(data.server, HasSubstr(L"HomePanel_UI"));
    EXPECT_EQ(data.personal, L"");
    EXPECT_EQ(personalRequests(), 0);
}

TEST_F(PanelsData, IsKeptThroughServerErrors) {
    const Halves before = signIn();
    world.web.on("GET", Services::kServerData, HttpReply{.status = 503, .body = "busy"});
    world.web.on("POST", Services::kPersonalData, HttpReply{.status = 500, .body = "broken"});

    // The daily refresh, by which time the personal half has expired.
    clock.advance(25h);
    const Halves refreshed = nextData();
    EXPECT_EQ(refreshed.server, before.server);
    EXPECT_EQ(refreshed.personal, L"");
    EXPECT_EQ(world.analytics.awaitEvent(L"OQZ_SERVER_PANEL_DATA_ERROR").parameters[L"Error_Code"],
              L"503");
    EXPECT_EQ(world.analytics.awaitEvent(L"OQZK_OPX_ERROR").parameters,
              (StringMap{{L"OPX_Endpoint_URL", Services::kPersonalDataUrl},
                         {L"Error_Code", L"500"},
                         {L"Personalized_Item", L"OQZ_PANELS_DATA"}}));
    // The refresh above sent an empty personal half, yet its failure did not wipe what memory
    // holds: the reopened window gets both halves as they were.
    EXPECT_EQ(reopenWindow(), before);
}

TEST_F(PanelsData, TheCopyOnDiskServesItsOwnUserOnly) {
    const Halves first = signIn();
    EXPECT_EQ(signInAgain(), first);
    // Two sign-ins but one request, so the second was served from the kept copy.
    EXPECT_EQ(personalRequests(), 1);

    world.web.on("POST", Services::kPersonalData, HttpReply{.body = R"({"for":"another"})"});
    EXPECT_EQ(signInAgain(testbed::kBen).personal, LR"({"for":"another"})");
}

TEST_F(PanelsData, AUserIdThatIsNoFolderNameGetsNoCopyOnDisk) {
    testbed::TestUser parent = kAda, none = kAda;
    // As a folder name, .. would lead out of the cache folder and an empty ID would name the cache
    // folder itself.
    parent.id = L"..";
    none.id = L"";
    world.launchAndSignIn({}, parent);
    EXPECT_THAT(nextData().personal, HasSubstr(L"OQZ"));
    signInAgain(parent);
    EXPECT_EQ(personalRequests(), 2);

    // Otherwise all accounts without one would share a copy.
    signInAgain(none);
    EXPECT_THAT(signInAgain(none).personal, HasSubstr(L"OQZ"));
    // One request for each sign-in shows that no copy was used: two for .. and two more for the
    // empty ID make four.
    EXPECT_EQ(personalRequests(), 4);
}

TEST_F(PanelsData, DocumentsOfAnUnexpectedShapeAreSkipped) {
    // Only GOOD is taken. TOO_DEEP sits in a list inside a list, NO_LIST is a string where a list
    // belongs, and the object, the empty string and the nested list beside GOOD are no surface
    // names.
    world.web.on("GET", Services::kServerData, HttpReply{.body = R"({
        "a": [1, [{"opxSurfaceList": ["TOO_DEEP"]}], {"opxSurfaceList": "NO_LIST"}],
        "b": {"c": [{"opxSurfaceList": [{}, "", ["X"], "GOOD"]}]}})"});
    // A copy that holds a list and no object counts as expired. The first answer below is not
    // reused either, since its expirationDTS is an object, so both sign-ins ask the server and the
    // second shows the surfaces requested.
    CheckedDataFile{Services::cacheFolder() + L"\\" + kAda.id + L"\\PanelData"}.write(L"[1]");
    world.web.onNext("POST", Services::kPersonalData, HttpReply{.body = R"({"expirationDTS":{}})"});

    signIn();
    EXPECT_TRUE(host.logged(L"Cached OPX data has expired."));
    EXPECT_THAT(signInAgain().personal, HasSubstr(LR"("surfaces":["GOOD","OQZ"])"));
}

TEST_F(PanelsData, AnAnswerThatComesAfterTheSignOutIsDropped) {
    // An empty answer leaves no personal half to reuse, so the reopened window below has to ask
    // again.
    world.web.onNext("POST", Services::kPersonalData, HttpReply{});
    EXPECT_EQ(signIn().personal, L"");
    world.web.clear();

    world.web.onNext("POST", Services::kPersonalData,
                     HttpReply{.body = R"({"for":"Ada"})", .mishap = testbed::Mishap::Stall});
    // Runs on a second thread because reopenWindow blocks while the request is stalled, and the
    // sign-out has to happen before the release.
    auto late = std::async(std::launch::async, [&] { return reopenWindow(); });
    world.web.waitFor("POST", Services::kPersonalData);
    world.signOut();
    world.web.release();
    EXPECT_EQ(late.get().personal, L"");
}

TEST_F(PanelsData, AForcedFetchReplacesAValidCopyButAFailedOneKeepsIt) {
    const std::wstring cached = signIn().personal;
    const CheckedDataFile copy{Services::cacheFolder() + L"\\" + kAda.id + L"\\PanelData"};
    ASSERT_EQ(copy.read(), cached);

    // With surfaces of its own, so that its answer differs from the copy.
    const OPXClient client{ApplicationContext::getInstance().getExternalGateway(), {L"OWN"}};
    // The second argument forces a request although the copy is still valid, and the new answer
    // then replaces that copy.
    const std::optional<std::wstring> fresh =
        client.fetchPanelData(Services::kPersonalDataUrl, true);
    ASSERT_THAT(fresh, testing::Optional(HasSubstr(L"OWN")));
    EXPECT_EQ(personalRequests(), 2);
    EXPECT_EQ(copy.read(), *fresh);

    world.web.on("POST", Services::kPersonalData, HttpReply{.status = 500, .body = "broken"});
    // A failed forced fetch returns nothing instead of the old copy but leaves it on disk, so the
    // plain fetch below finds it and the count stays at three.
    EXPECT_EQ(client.fetchPanelData(Services::kPersonalDataUrl, true), std::nullopt);
    EXPECT_EQ(personalRequests(), 3);
    EXPECT_EQ(client.fetchPanelData(Services::kPersonalDataUrl), fresh);
    EXPECT_EQ(personalRequests(), 3);
}

}  // namespace
}  // namespace k7
