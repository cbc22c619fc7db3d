#include "core/context/ApplicationContext.h"
#include "panels/SluvaneDataHandler.h"
#include "testbed/Files.h"
#include "tests/support/ClientTest.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

using testbed::FlagService;
using testbed::Message;
using testbed::Panels;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr auto kError = L"<SluvaneData><data>error</data></SluvaneData>";

class FeatureFlags : public ClientTest {
protected:
    // Signed in, without the library having started its flags.
    void signIn() {
        world.launchAndSignIn();
        host.clear();
    }

    static ApplicationContext& context() { return ApplicationContext::getInstance(); }
    static bool start() { return context().sluvaneDataHandler().QFInitialize(); }

    std::wstring nextFlags() { return host.waitFor(Panels::kHome, L"SluvaneData").xmlData; }
    int calls(const std::string& start) {
        return std::ranges::count_if(world.flags.calls(),
                                     [&](const auto& call) { return call.starts_with(start); });
    }
};

TEST_F(FeatureFlags, ReachThePanelsAfterTheSignIn) {
    world.features.set(L"useSluvane");
    world.flags.set({.flags = {{"Zebra", "z\xC3\xA9 <1>"},
                               {"Twice", "2"},
                               {"not<a>name", "x"},
                               {"Twice", "1"},
                               {FlagService::kPreviewFlag, "4.6.0.1"}}});
    world.launchAndSignIn();

    EXPECT_EQ(nextFlags(),
              L"<SluvaneData><QZDA_Preview>4.6.0.1</QZDA_Preview><Twice>2</Twice><Twice>1</Twice>"
              L"<Zebra>z\u00E9 &lt;1&gt;</Zebra></SluvaneData>");
    const std::wstring clientId = host.send(L"getIVXClientID");
    EXPECT_THAT(
        world.flags.calls(),
        ElementsAre(
            "QFSetProxyCredential  ",
            StringUtils::wideToUTF8String(L"QFInit " + clientId + L" Bearer " +
                                          world.identityService.lastAccessToken() + L" " +
                                          clientId + L" TRVQ 4.2 en_US " + testbed::kAda.id),
            "QFGetFeatures", "QFReleaseFeatures 5", "QFIsFeatureEnabled QZDA_Preview Varnok_Update",
            "QFReleaseFeatures 1", "QFDestroy"));
}

TEST_F(FeatureFlags, EachOutcomeOfAStartDestroysItsSessionOnce) {
    const std::pair<std::string, std::optional<std::string>> preview{FlagService::kPreviewFlag,
                                                                     "5.0"},
        emptyPreview{FlagService::kPreviewFlag, std::nullopt},
        release{FlagService::kReleaseLineFlag, "4.7"};
    const struct {
        FlagService::Script script;
        bool mayGoOn;
        const wchar_t* version;
        bool keepsSession;
        bool reportsError;
    } cases[] = {
        {{2, 0, {release, preview}}, true, L"5.0", false, false},
        {{2, 0, {release}}, true, L"4.7", false, false},
        {{2, 1, {release}}, true, L"4.7", false, true},
        {{2, 0, {emptyPreview, release}}, false, L"", false, false},
        {{2, 0, {}}, false, L"", true, false},
        {{1, 0, {release}}, false, L"", true, false},
        {{3, 0, {release}}, false, L"", true, false},
        {{9, 0, {release}}, false, L"", true, true},
        {{4, 0, {release}}, true, L"", false, true},
    };
    signIn();
    for (const auto& expected : cases) {
        SCOPED_TRACE(&expected - cases);
        host.clear();
        world.flags.set(expected.script);
        EXPECT_EQ(start(), expected.mayGoOn);
        EXPECT_EQ(context().update.selfUpdateVersion.exchange({}), expected.version);
        EXPECT_EQ(calls("QFInit") - calls("QFDestroy"), expected.keepsSession ? 1 : 0);
        const auto sent = host.sent(Panels::kHome, L"SluvaneData");
        EXPECT_EQ(!sent.empty() && sent.back().xmlData == kError, expected.reportsError);
    }
    world.analytics.awaitEvent(L"OQZK_UPDATE_QFINIT_FAILED");
    host.finalize();
    EXPECT_EQ(calls("QFDestroy"), std::ssize(cases));
}

TEST_F(FeatureFlags, LateDataEndsTheWaitAndFailuresReachThePanels) {
    signIn();
    context().features.useSluvane = true;
    world.flags.set({.initStatus = 1, .flags = {{FlagService::kReleaseLineFlag, "4.7"}}});
    world.flags.deliver(1);
    host.send(L"refreshSluvaneData");
    EXPECT_TRUE(host.logged(L"Data successfully synced"));
    EXPECT_EQ(nextFlags(), L"<SluvaneData><QZDA_Release>4.7</QZDA_Release></SluvaneData>");
    EXPECT_EQ(context().update.selfUpdateVersion.copy(), L"4.7");

    for (const int event : {2, 3, 7}) {
        world.flags.deliver(event);
        EXPECT_EQ(nextFlags(), kError) << event;
    }
    world.analytics.awaitEvent(L"OQZK_UPDATE_QFSYNC_TIMEDOUT");
    world.analytics.awaitEvent(L"OQZK_QF_EVENT_PROXY_AUTH_FAILED");
}

TEST_F(FeatureFlags, TheSessionAndTheLibraryOutliveACallbackThatFinalizeMeets) {
    signIn();
    world.flags.set({.initStatus = 1});
    start();
    host.on(applet::kScriptContainer, L"BroadcastData", [](const Message& broadcast) {
        // Holds the callback until the library shuts down.
        if (broadcast.value(L"/data/message") == L"SluvaneData") sleepFor(testbed::kPatience);
        return L"";
    });
    world.flags.deliver(0);
    nextFlags();

    host.finalize();
    const auto calls = world.flags.calls();
    EXPECT_THAT(std::vector(calls.end() - 2, calls.end()),
                ElementsAre("QFIsFeatureEnabled QZDA_Release Varnok_Update", "QFDestroy"));
    EXPECT_EQ(GetModuleHandleW(L"Brevix.dll"), nullptr);
}

TEST_F(FeatureFlags, ASignOutEndsTheSessionOfItsUser) {
    signIn();
    world.flags.set({.initStatus = 1, .flags = {{FlagService::kReleaseLineFlag, "4.7"}}});
    EXPECT_FALSE(start());
    world.signOut();
    // Left open, it would go on with the token of the user who has gone, and its next data would
    // bring back the version that the sign-out cleared.
    EXPECT_EQ(calls("QFDestroy"), 1);
    EXPECT_FALSE(start());
    host.finalize();
    EXPECT_EQ(calls("QFInit"), 1);
    EXPECT_EQ(calls("QFDestroy"), 1);
}

TEST_F(FeatureFlags, NeedAUserAndTheWholeLibrary) {
    host.initialize();
    EXPECT_FALSE(start());
    EXPECT_THAT(world.flags.calls(), IsEmpty());
    EXPECT_THAT(host.sent(L"SluvaneData"), IsEmpty());
    host.finalize();

    testbed::removeAll(FlagService::libraryPath());
    testbed::installStandIn(L"ZNTAVO.dll", FlagService::libraryPath());
    for (const wchar_t* reason : {L"lib function QFSetProxyCredentialProc()", L"Could not load"}) {
        host.initialize();
        EXPECT_TRUE(host.logged(reason));
        EXPECT_FALSE(start());
        EXPECT_EQ(host.waitFor(L"SluvaneData").xmlData, kError);
        host.finalize();
        testbed::removeAll(FlagService::libraryPath());
    }
}

}  // namespace
}  // namespace k7
