/*
 * Checks the local ports through which web pages reach the client, using real TCP connections to
 * both. A page that connects to the messaging port makes the client ask the messaging applet to
 * connect, with the user, the device, the access token and the service's address. The port is open
 * only while a user is signed in, and its connections are short-lived, unlike those of the web
 * port.
 */
#include "core/context/ApplicationContext.h"
#include "identity/UserProfileData.h"
#include "panels/JRVClientManager.h"
#include "testbed/AdminConfiguration.h"
#include "testbed/net/TcpPeer.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using testbed::MessagingApplet;
using testbed::TcpPeer;

constexpr uint16_t kWebPort = 15292;
constexpr uint16_t kMessagingPort = 15393;

class WebMessaging : public ClientTest {
protected:
    void SetUp() override {
        world.features.set(L"jrvDetect", L"ENABLED",
                           L"<prefs><jrv-url>wss://feature.test/</jrv-url></prefs>");
    }

    // Writes the device straight into the client's profile, so the tests call it after the
    // sign-in.
    static void setRegisteredDevice(const std::wstring& guid) {
        ApplicationContext::getInstance().getUserProfileData().edit()->qrbGuid = guid;
    }

    const TcpPeer service = TcpPeer::listen(443, testbed::kDetectionHost);
};

TEST_F(WebMessaging, APageThatFindsTheClientConnectsTheAppletUntilTheSignOut) {
    world.launch();
    EXPECT_FALSE(TcpPeer::connect(kMessagingPort));
    world.signIn();
    setRegisteredDevice(L"device-7");

    // value() throws when nothing listens, so a closed port ends the test here.
    const TcpPeer page = TcpPeer::connect(kMessagingPort).value();
    const TcpPeer upstream = service.accept();
    const testbed::Message request = host.waitFor(MessagingApplet::kId, L"connect");
    EXPECT_EQ(request.value(L"/data/userId"), testbed::kAda.id);
    EXPECT_EQ(request.value(L"/data/deviceId"), L"device-7");
    EXPECT_EQ(request.value(L"/data/accessToken"), world.identityService.lastAccessToken());
    host.settle();
    EXPECT_EQ(world.messaging.service(), L"wss://feature.test/");

    world.signOut();
    EXPECT_EQ(world.messaging.service(), L"");
    EXPECT_FALSE(TcpPeer::connect(kMessagingPort));
}

TEST_F(WebMessaging, OnlyItsConnectionsAreClosedAfterFiveSeconds) {
    world.launchAndSignIn();
    const TcpPeer webPage = TcpPeer::connect(kWebPort).value();
    const TcpPeer webUpstream = service.accept();
    const TcpPeer page = TcpPeer::connect(kMessagingPort).value();
    const TcpPeer upstream = service.accept();
    page.send("1");
    // Shows that bytes pass through to the service before the time limit is put to the test.
    EXPECT_EQ(upstream.receive(1), "1");

    clock.advance(5s);
    // An empty answer means that the connection was closed.
    EXPECT_EQ(page.receive(), "");
    webPage.send("2");
    EXPECT_EQ(webUpstream.receive(1), "2");

    host.finalize();
    EXPECT_EQ(webPage.receive(), "");
    EXPECT_FALSE(TcpPeer::connect(kWebPort));
}

TEST_F(WebMessaging, NeedsAUserARegisteredDeviceAndTheAppsPanel) {
    const testbed::AdminConfiguration file{testbed::AdminConfiguration::kAppsPanelHidden};
    // The apps panel is hidden from the start, yet it is named last: the token is checked first,
    // then the device, then the panel.
    const auto expectRefusal = [&](const wchar_t* reason) {
        EXPECT_FALSE(JRVClientManager::connect({}));
        EXPECT_TRUE(host.logged(reason)) << reason;
    };
    world.launch();
    expectRefusal(L"AccessToken is invalid");
    world.signIn();
    setRegisteredDevice({});
    expectRefusal(L"QRBGUID is empty");
    setRegisteredDevice(L"device-7");
    expectRefusal(L"AppsPanel is hidden");

    EXPECT_THAT(host.sent(L"connect"), testing::IsEmpty());
    EXPECT_FALSE(TcpPeer::connect(kMessagingPort));
}

TEST_F(WebMessaging, TheConfiguredAddressComesBeforeTheFeatures) {
    world.preferences.configure(L"JRVServiceURL", L"wss://configured.test/");
    world.launchAndSignIn();
    setRegisteredDevice(L"device-7");
    TcpPeer::connect(kMessagingPort);
    // The fixture's feature still offers feature.test, so this address can only come from the
    // preference.
    EXPECT_EQ(host.waitFor(L"connect").value(L"/data/jrvURL"), L"wss://configured.test/");
}

}  // namespace
}  // namespace k7
