// The feature data and the avatar: from their services, and from each user's own cache.
#include "testbed/Files.h"
#include "tests/support/ClientTest.h"
#include "utils/FileUtils.h"

namespace k7 {
namespace {

using namespace testbed;
using namespace testing;

class UserCaches : public ClientTest {
protected:
    // What the panels get from one more fetch, if anything.
    std::wstring fetchFeatures() {
        // Clearing first makes sure that the data returned comes from this fetch. An empty string
        // means that the panels got nothing.
        host.clear();
        host.send(L"FetchUserContextData", L"<UserContextDataArgs/>");
        const auto sent = host.sent(Panels::kApps, L"UserContextData");
        return sent.empty() ? L"" : sent.back().xmlData;
    }
    // Affects only calls made after it, so a test that needs a filled cache must sign in before it
    // breaks the service.
    void breakFeatureService() {
        world.web.on("GET", FeatureService::kFeatures, HttpReply{.status = 404});
    }
    // The request and its answer share one name; waiting on the receiver kNativeUI tells them
    // apart.
    Message showCard() {
        host.send(L"ShowUserProfilePic");
        return host.waitFor(applet::kNativeUI, L"ShowUserProfilePic");
    }
};

// The panels get the service's answer unchanged, while the broadcast is arranged by domain. A
// registered domain without features of its own, such as com.other, is still listed, but with no
// features element.
TEST_F(UserCaches, TheFeatureDataReachesThePanelsAndEachRegisteredDomain) {
    world.features.set(L"files");
    world.features.setXml(
        L"featureManagement", L"ENABLED",
        L"<registeredDomains><domain>com.orvex.qebo.oqz.v1.fi</domain><domain>com.other</domain></registeredDomains>");
    world.launchAndSignIn();

    const HttpCall call = world.web.waitFor("GET", FeatureService::kFeatures);
    EXPECT_EQ(call.header("x-orvex-app-id"), "oqzk-container-desktop");
    EXPECT_EQ(call.parameter("platform"), "win32");
    EXPECT_EQ(host.waitFor(L"any.oqzk.app.UserContextData").xmlData, world.features.response());

    const XMLParser domains{host.waitFor(L"oqzk.out.broadcast.FeatureData").xmlData};
    EXPECT_THAT(domains.getNodeListForXQuery(L"/message/domain[1]/features/feature-entry"),
                SizeIs(1));
    EXPECT_EQ(domains.valueOf(L"/message/domain[2]/@id"), L"com.other");
    EXPECT_FALSE(domains.nodeExistsXQuery(L"/message/domain[2]/features"));
}

// Ada's sign-in fills her cache while the service still works. Ben signs in after it broke and
// must get nothing rather than her data, and her cache must outlast both sign-outs.
TEST_F(UserCaches, EachUserFallsBackToTheirOwnFeatureData) {
    world.features.set(L"files");
    world.launchAndSignIn();
    breakFeatureService();
    EXPECT_EQ(fetchFeatures(), world.features.response());
    EXPECT_EQ(
        world.analytics.awaitEvent(L"OQZK_FALLBACK_SERVER_DATA").parameters[L"Fallback_Endpoint"],
        L"Features");

    world.signOut();
    world.signIn(kBen);
    EXPECT_EQ(fetchFeatures(), L"");
    EXPECT_TRUE(host.logged(L"No cached VOZ xml exists, showing error!."));

    world.signOut();
    world.signIn(kAda);
    EXPECT_EQ(fetchFeatures(), world.features.response());
}

TEST_F(UserCaches, AUserIdNeverLeadsOutOfTheCacheFolders) {
    TestUser intruder = kAda;
    intruder.id = L"..\\escaped";
    world.launchAndSignIn({}, intruder);
    // Showing the card brings the avatar's cache into play too, next to that of the features.
    showCard();

    const std::wstring folder = FileUtils::getLocalAppDataVendorFolder() + L"\\QEBO";
    // Joined unchecked to a path, ..\escaped climbs one level: from QEBO\com.orvex.oqzk.container
    // it ends at QEBO\escaped, and from a folder below that at
    // QEBO\com.orvex.oqzk.container\escaped. Both places must stay empty.
    EXPECT_FALSE(exists(folder + L"\\escaped"));
    EXPECT_FALSE(exists(folder + L"\\com.orvex.oqzk.container\\escaped"));
    EXPECT_NE(fetchFeatures(), L"");
}

TEST_F(UserCaches, TheAvatarIsAskedForConditionallyAndForgottenAtSignOut) {
    world.launchAndSignIn();
    // The first request has nothing cached and sends 0 as its tag; the second sends the tag that
    // came with the first answer. The card must look the same both times.
    for (const std::string etag : {"0", PortfolioService::kETag}) {
        const Message card = showCard();
        EXPECT_EQ(world.web.waitFor("GET", PortfolioService::kUsers).header("If-None-Match"), etag);
        EXPECT_EQ(card.value(L"//userId"), kAda.email);
        EXPECT_EQ(card.value(L"//userName"), L"Artist Ada");
        EXPECT_EQ(card.value(L"//profilePicUrl_2x"), L"https://www.test/138.png");
    }

    // With the service failing, Ada's card comes from the cache. Ben has none, so his shows the
    // first name from his profile and no picture.
    world.web.on("GET", PortfolioService::kUsers, HttpReply{.status = 500, .body = "{}"});
    EXPECT_EQ(showCard().value(L"//userName"), L"Artist Ada");
    world.signOut();
    world.signIn(kBen);
    const Message card = showCard();
    EXPECT_EQ(card.value(L"//userName"), kBen.firstName);
    EXPECT_EQ(card.value(L"//profilePicUrl_1x"), L"");
}

TEST_F(UserCaches, TheMarketingContextIsFetchedUnlessAllServicesFoundNone) {
    const StringMap arguments{{L"appletID", L"AppsPanel_BL"}, {L"inputXmlPath", L"C:\\offer.xml"}};
    const auto marketingContext = [&] {
        return world.analytics.awaitEvent(L"OQZK_MKT_CONTEXT").parameters[L"Marketing_Context"];
    };
    world.preferences.configure(L"useOQZService", L"true");
    // A 404 inside the all-services answer means that there is no context, so the client reports
    // an empty one and asks no further. A 500 leaves the matter open, and the marketing service is
    // asked.
    world.allServices.setError(L"context_qzui_mktg", 404);
    world.launchAndSignIn(arguments);
    EXPECT_EQ(marketingContext(), L"");
    EXPECT_THAT(world.web.calls("GET", FeatureService::kMarketing), IsEmpty());

    // The client must be shut down before the same world launches it again, and clearing removes
    // the first run's messages.
    host.finalize();
    host.clear();
    world.allServices.setError(L"context_qzui_mktg", 500);
    world.launchAndSignIn(arguments);
    EXPECT_EQ(marketingContext(), FeatureService::kMarketingContext);
}

}  // namespace
}  // namespace k7
