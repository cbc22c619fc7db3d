#include "core/context/ApplicationContext.h"
#include "tests/support/ClientTest.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testbed;
using namespace testing;

std::wstring signalOf(const std::wstring& subType) {
    return L"<notifications-signal><notification-signal sub-type='" + subType +
           L"'><notification-ids><notification-id>n&amp;7</notification-id></notification-ids>"
           L"</notification-signal></notifications-signal>";
}

std::wstring notificationOf(const std::wstring& timestampJson) {
    return xmlOf(L"notification",
                 {{L"payload", LR"({"filter-info":{"additional-info":{"start-timestamp":)" +
                                   timestampJson + L"}}}"}});
}

class RemoteCommands : public ClientTest {
protected:
    void SetUp() override {
        world.launchAndSignIn();
        world.acknowledgeSignOuts();
        world.web.clear();
    }
    static std::wstring afterSignIn(Milliseconds later) {
        return std::to_wstring(ApplicationContext::getInstance().session.signInCompletedAt * 1000 +
                               later.count());
    }
    static std::wstring issuedAfterSignIn(Milliseconds later) {
        return notificationOf(L'"' + afterSignIn(later) + L'"');
    }
    size_t featureFetches() { return world.web.calls("GET", FeatureService::kFeatures).size(); }
};

TEST_F(RemoteCommands, ASignalAsksForItsNotificationUnderTheNameOfTheCommand) {
    const struct {
        const wchar_t *signal, *subType, *answer, *response;
    } cases[] = {
        {L"oqzk.app.SelfUpdateCheckCommand", L"action.selfupdate.check", L"true",
         L"oqzk.app.SelfUpdateCommandNotificationData"},
        {L"oqzk.app.SelfUpdateCheckCommand", L"action.forceSelfUpdate.check", L"true",
         L"oqzk.app.ForceSelfUpdateCommandNotificationData"},
        {L"oqzk.app.FeatureCheckCommand", L"", L"true", L"oqzk.app.FeatureCommandNotificationData"},
        {L"oqzk.app.SignOutCommand", L"", L"", L"oqzk.app.SignOutCommandNotificationData"},
    };
    for (const auto& [signal, subType, answer, response] : cases) {
        host.clear();
        EXPECT_EQ(host.send(signal, L"no xml"), L"");
        EXPECT_EQ(host.send(signal, L"<notifications-signal/>"), L"");
        EXPECT_EQ(host.send(signal, signalOf(subType)), answer);

        const auto requests = host.sent(applet::kNotificationClient, L"oqzk.notifications");
        ASSERT_THAT(requests, SizeIs(1)) << signal;
        EXPECT_EQ(requests[0].value(L"/NEMessage[@action='GetDataByID']/request-context"),
                  response);
        EXPECT_EQ(requests[0].value(L"//notification-id"), L"n&7");
    }
}

TEST_F(RemoteCommands, OnlyACommandFromAfterTheSignInIsObeyed) {
    constexpr auto kCommand = L"oqzk.app.FeatureCommandNotificationData";
    for (const std::wstring& ignored :
         {issuedAfterSignIn(999ms), notificationOf(afterSignIn(1h)), notificationOf(L"\"-5000\""),
          notificationOf(L"{"), xmlOf(L"notification")}) {
        EXPECT_EQ(host.send(kCommand, ignored), L"") << ignored;
    }
    EXPECT_EQ(featureFetches(), 0U);

    EXPECT_EQ(host.send(kCommand, issuedAfterSignIn(1s)), L"true");
    EXPECT_EQ(featureFetches(), 1U);
}

TEST_F(RemoteCommands, ARemoteSignOutEndsInTheErrorDialog) {
    host.clear();
    ASSERT_TRUE(world.notificationEngine.signal(L"action.signout", issuedAfterSignIn(1s)));
    EXPECT_EQ(host.waitFor(L"ShowIvxErrorDialog").value(L"//context"), L"IvxErrorGeneral");
    EXPECT_FALSE(world.identity.defaultUser());
    EXPECT_EQ(host.send(L"GetUserProfileXml"), L"");
}

TEST_F(RemoteCommands, SelfUpdateChecksAreFiveMinutesApart) {
    constexpr auto kNeedsUpdate = L"sync.out.broadcast.app.needsupdate";
    clock.advance(4min);
    EXPECT_EQ(host.send(kNeedsUpdate), L"false");
    EXPECT_EQ(featureFetches(), 0U);

    clock.advance(1min);
    EXPECT_EQ(host.send(L"oqzk.app.SelfUpdateCommandNotificationData", issuedAfterSignIn(1s)),
              L"true");
    EXPECT_EQ(featureFetches(), 1U);
    EXPECT_EQ(host.send(kNeedsUpdate), L"false");
}

}  // namespace
}  // namespace k7
