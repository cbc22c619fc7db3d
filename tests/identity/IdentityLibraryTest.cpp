// What the client asks of the identity library, and what a poor reply of the library leaves behind.
#include <future>
#include <thread>

#include "core/context/ApplicationContext.h"
#include "identity/IVXLibHelper.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using namespace testbed;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr auto kOpenSession = L"pwa_openIVXLibSessionWithXMLParams";

// The host answers in place of the applets and records what it is sent. Tests set replies with
// host.on(), call the helper, and then read the recorded messages.
class IdentityLibrary : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }

    static ApplicationContext& context() { return ApplicationContext::getInstance(); }
    // The instance that holds the long-lived session.
    static IVXLibHelper& sessionHolder() {
        return context().signInStateMachine().identityLibrary();
    }

    // The identity library's commands so far, in order.
    std::vector<std::wstring> commands() {
        // Messages to other receivers are left out, so a test can compare the whole list exactly
        // and notice an extra command.
        std::vector<std::wstring> names;
        for (const Message& message : host.sent()) {
            if (message.receiver() == applet::kIdentity) names.push_back(message.message);
        }
        return names;
    }
};

TEST_F(IdentityLibrary, ASessionWithoutAKeyIsNotUsedAndIsAskedForAgainNextTime) {
    // Three ways to come back without a key: no text at all, a result without the session tag, and
    // a tag that is empty. Each has its own log line, so a log tells them apart.
    const struct {
        const wchar_t* reply;
        const wchar_t* logged;
    } kReplies[] = {
        {L"", L"Unable to open IVXSession!"},
        {L"<result/>", L"openIVXSession did not return session tag"},
        {L"<result><session/></result>", L"openIVXSession did not return proper sessionID"},
    };
    for (const auto& [reply, logged] : kReplies) {
        // Without this the second round would list two open commands and find log lines of the
        // first.
        host.clear();
        host.on(applet::kIdentity, kOpenSession, reply);
        UserProfileData profile;
        EXPECT_FALSE(
            sessionHolder().loadDefaultUser(L"PROD", profile, IVXLibHelper::Also::Nothing));
        // Neither the client group nor the default user is asked for without a session.
        EXPECT_THAT(commands(), ElementsAre(kOpenSession)) << reply;
        EXPECT_TRUE(host.logged(logged)) << reply;
    }

    host.clear();
    // The same instance that failed three times now gets a key, which shows that a failure is not
    // remembered.
    host.on(applet::kIdentity, kOpenSession, L"<result><session>key-1</session></result>");
    UserProfileData profile;
    sessionHolder().loadDefaultUser(L"PROD", profile, IVXLibHelper::Also::Nothing);
    // The second load reuses the key: opening and registering the group happen once, while the
    // default user is asked for each time.
    sessionHolder().loadDefaultUser(L"PROD", profile, IVXLibHelper::Also::Nothing);
    EXPECT_THAT(commands(),
                ElementsAre(kOpenSession, L"pwa_registerClientToGroup",
                            L"pwa_getDefaultUserForClientId", L"pwa_getDefaultUserForClientId"));
    const Message open = host.waitFor(kOpenSession);
    EXPECT_EQ(open.value(L"/pwaArgs/LEID"), L"GM");
    EXPECT_EQ(open.value(L"/pwaArgs/userAgent"), LR"({"ac":"QZDesktop_app","av":"4.6.0.391"})");
    // The group is registered with the key from the reply, so this has to come after the opening.
    const Message group = host.waitFor(L"pwa_registerClientToGroup");
    EXPECT_EQ(group.value(L"/pwaArgs/session"), L"key-1");
    EXPECT_EQ(group.value(L"/pwaArgs/groupId"), L"0");
}

// Two threads that find no session while one is being opened share that one, and the close ends it.
TEST_F(IdentityLibrary, TwoThreadsThatNeedTheSessionAtOnceOpenOneAndItIsClosed) {
    // Atomic because the handler may be entered from both threads at once.
    std::atomic<int> opens = 0;
    std::promise<void> firstIsOpening;
    std::promise<void> secondHasOpened;
    // Nobody fulfils this promise if the session is shared, so the handler's wait then lasts its
    // full two seconds.
    const std::shared_future<void> secondOpen = secondHasOpened.get_future().share();
    host.on(applet::kIdentity, kOpenSession, [&](const Message&) -> std::wstring {
        // The number goes into the key, so a second session would show up as key-2 in the commands
        // that follow.
        const int open = ++opens;
        if (open == 1) {
            // A promise can be fulfilled only once, so each is tied to one number of the count.
            firstIsOpening.set_value();
            // The second thread is given time to open one of its own, if it may.
            secondOpen.wait_for(2s);
        } else if (open == 2) {
            secondHasOpened.set_value();
        }
        return L"<result><session>key-" + std::to_wstring(open) + L"</session></result>";
    });
    const auto loadDefaultUser = [] {
        UserProfileData profile;
        sessionHolder().loadDefaultUser(L"PROD", profile, IVXLibHelper::Also::Nothing);
    };
    std::thread first{loadDefaultUser};
    // The second thread starts only when the first is inside the opening. Otherwise the first
    // might be done already, and the test would show nothing about the overlap.
    firstIsOpening.get_future().wait();
    std::thread second{loadDefaultUser};
    // Both threads have to end before the close, and before the locals that the handler refers to
    // go out of scope.
    first.join();
    second.join();
    sessionHolder().closeIVXSession();

    EXPECT_EQ(opens, 1);
    std::vector<std::wstring> keys;
    // Both loads must carry the first key. A thread that went on without waiting would send an
    // empty or different one.
    for (const Message& used : host.sent(L"pwa_getDefaultUserForClientId"))
        keys.push_back(used.value(L"/pwaArgs/session"));
    EXPECT_THAT(keys, ElementsAre(L"key-1", L"key-1"));
    // Two users of one session still mean one close, with the key they shared.
    const auto closes = host.sent(L"pwa_closeIVXLibSession");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].value(L"/pwaArgs/session"), L"key-1");
}

TEST_F(IdentityLibrary, ADefaultUserWithoutAStoredTokenIsKeptButDoesNotSignIn) {
    host.on(applet::kIdentity, L"pwa_getDefaultUserForClientId",
            L"<result><profileData><UserData><UserID>nobody@test</UserID>"
            L"<Email>nobody@example.test</Email></UserData></profileData></result>");
    UserProfileData profile;
    // Set beforehand, so that a token left alone can be told from one that was cleared.
    profile.edit()->deviceToken = L"earlier";
    // False here means only that there is no sign-in. The profile has still taken the user from
    // the reply, as the checks below show.
    EXPECT_FALSE(
        sessionHolder().loadDefaultUser(L"PROD", profile, IVXLibHelper::Also::ReadDeviceToken));

    const UserProfile user = profile.copy();
    EXPECT_EQ(user.userId, L"nobody@test");
    // The part of the user ID before the @: nobody@test gives nobody.
    EXPECT_EQ(user.userGuid, L"nobody");
    EXPECT_EQ(user.email, L"nobody@example.test");
    EXPECT_EQ(user.deviceToken, L"earlier");
}

TEST_F(IdentityLibrary, AMissingMachineIdKeepsTheDeviceAndStillClosesItsSession) {
    // Only this one reply is replaced; the device's ID and name still come from the applet's usual
    // answers.
    host.on(applet::kIdentity, L"pwa_getMachineHashedID", L"<result/>");
    UserProfileData profile;
    // A helper made on the spot, with a session of its own rather than the long-lived one. What
    // was read before the failure stays in the profile.
    EXPECT_FALSE(IVXLibHelper{context()}.getDeviceID(profile));

    const UserProfile device = profile.copy();
    EXPECT_EQ(device.deviceId, IdentityApplet::kDeviceId);
    EXPECT_EQ(device.deviceName, IdentityApplet::kDeviceName);
    EXPECT_THAT(device.machineId, IsEmpty());
    EXPECT_TRUE(host.logged(L"pwa_getMachineHashedID did not return proper machineId tag."));
    // The failure must not skip the close, or the session would stay open. It is closed with
    // commit 1 even so.
    const Message close = host.waitFor(applet::kIdentity, L"pwa_closeSession");
    EXPECT_EQ(close.value(L"/pwaArgs/session"), L"device-session");
    EXPECT_EQ(close.value(L"/pwaArgs/commit"), L"1");
}

TEST_F(IdentityLibrary, TheLicenceRecordNeedsASessionOfItsOwnAndASuccess) {
    // Without a key neither the record nor a close is sent, as there is no session to name in
    // them.
    host.on(applet::kIdentity, L"pwa_openSession", L"<result><session/></result>");
    EXPECT_FALSE(IVXLibHelper{context()}.setLicenseAgreement(L"ada@test", L"en_US"));
    EXPECT_THAT(commands(), ElementsAre(L"pwa_openSession"));

    host.clear();
    host.on(applet::kIdentity, L"pwa_openSession", L"<result><session>s</session></result>");
    // An answer without a success in it makes the call fail, yet the close still follows as the
    // last command.
    host.on(applet::kIdentity, L"pwa_setLicenseAgreementInformation", L"<result/>");
    EXPECT_FALSE(IVXLibHelper{context()}.setLicenseAgreement(L"ada@test", L"en_US"));
    EXPECT_THAT(commands(), ElementsAre(L"pwa_openSession", L"pwa_setLicenseAgreementInformation",
                                        L"pwa_closeSession"));
    const Message record = host.waitFor(L"pwa_setLicenseAgreementInformation");
    // Both sides go through the same parser, so the comparison is of the parsed documents written
    // out again, with their order and values.
    EXPECT_EQ(
        XMLParser{record.xmlData}.getXMLString(),
        XMLParser{L"<pwaArgs><session>s</session><licenseAgreementType>1</licenseAgreementType>"
                  L"<licenseAgreementPhase>0</licenseAgreementPhase><version>1000</version>"
                  L"<dguid>ada@test</dguid><locale>en_US</locale></pwaArgs>"}
            .getXMLString());
}

TEST_F(IdentityLibrary, ProxyCredentialsGoEncodedAndWithoutASessionIfThereIsNone) {
    // Nothing has opened a session in this test, and setting the credentials does not open one.
    sessionHolder().setProxyCredentials(L"Zo\u00eb", L"pw", true);
    const Message sent = host.waitFor(L"pwa_setProxyCredentialsInIVXLibSession");
    // Looked for separately, so the empty value in the next check is known to belong to a tag that
    // is present.
    EXPECT_TRUE(XMLParser{sent.xmlData}.nodeExistsXQuery(L"/pwaArgs/session"));
    EXPECT_THAT(sent.value(L"/pwaArgs/session"), IsEmpty());
    // UTF-8 first, then base64 with its padding.
    EXPECT_EQ(sent.value(L"/pwaArgs/userName"), L"Wm/Dqw==");
    EXPECT_EQ(sent.value(L"/pwaArgs/userPassword"), L"cHc=");
    EXPECT_EQ(sent.value(L"/pwaArgs/saveOnDisk"), L"true");
}

TEST_F(IdentityLibrary, SigningOutAndRenewingUseTheSessionAsItWasOpened) {
    // Without a session there is nobody to sign out, so the call fails without sending a command
    // or opening a session for it.
    EXPECT_FALSE(sessionHolder().logOutCurrentUser(context().getUserProfileData()));
    EXPECT_THAT(commands(), IsEmpty());

    UserProfileData profile;
    sessionHolder().loadDefaultUser(L"STG", profile, IVXLibHelper::Also::Nothing);
    // Changed after the session was opened, so values fixed at the opening can be told from values
    // looked up at each call.
    context().launch.environment.set(L"PROD");
    profile.edit()->userId = L"ada@test";
    EXPECT_TRUE(sessionHolder().fetchAccessTokenForCurrentUser(profile));
    const Message fetch = host.waitFor(L"pwa_fetchAccessToken");
    EXPECT_EQ(fetch.value(L"/pwaArgs/session"), L"identity-session");
    EXPECT_EQ(fetch.value(L"/pwaArgs/clientSecret"), L"00000000-0000-4000-8000-s3cr3t000002");
    // The tag gets the whole user ID, not the shortened form before the @ that the profile keeps
    // as its userGuid.
    EXPECT_EQ(fetch.value(L"/pwaArgs/userGUID"), L"ada@test");

    EXPECT_TRUE(sessionHolder().logOutCurrentUser(profile));
    // A reader of the payload drops a text that is only blanks, so the text itself is looked at.
    EXPECT_THAT(host.waitFor(L"pwa_logOutUserForClient").xmlData,
                HasSubstr(L"<clientSecret> </clientSecret>"));
}

TEST_F(IdentityLibrary, OnlyTheExactWordUnloadsTheApplet) {
    // Only the first pair names its type; the list's type is deduced from it and the other braces
    // follow.
    for (const auto& [reply, unloaded] :
         {std::pair{L"true", true}, {L"TRUE", false}, {L"", false}, {L"1", false}}) {
        // A later reply for the same command takes the place of the earlier one, so each round
        // sees its own.
        host.on(targetType::kCore, L"UnloadApplet", reply);
        EXPECT_EQ(IVXLibHelper{context()}.unloadNativeApplet(), unloaded) << reply;
    }
}

}  // namespace
}  // namespace k7
