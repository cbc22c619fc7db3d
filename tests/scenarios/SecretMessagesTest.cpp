// The host logs each message that it is asked to log; a message that carries a token or a password
// must not ask for that, whoever builds it.
#include "core/context/ApplicationContext.h"
#include "identity/UserProfileData.h"
#include "panels/JRVClientManager.h"
#include "tests/support/ClientTest.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testbed;
using namespace testing;

constexpr auto kProxyUser = L"proxy-user";
constexpr auto kProxyPassword = L"proxy-s3cr3t";
// The client secret of the production environment in the test bed's deployment file.
constexpr auto kClientSecret = L"00000000-0000-4000-8000-s3cr3t000001";

class SecretMessages : public ClientTest {
protected:
    // The messages of the library that hold one of the secrets in use.
    std::vector<Message> holdingSecrets() const {
        const std::wstring secrets[] = {world.identityService.lastAccessToken(), kProxyPassword,
                                        kClientSecret, SignInApplet::kPassword};
        std::vector<Message> found;
        for (const Message& message : host.sent()) {
            if (std::ranges::any_of(secrets, [&](const std::wstring& secret) {
                    return message.xmlData.find(secret) != std::wstring::npos;
                })) {
                found.push_back(message);
            }
        }
        return found;
    }
};

TEST_F(SecretMessages, NoneThatCarriesASecretAsksTheHostToLogIt) {
    world.store.saveProxyCredentials(kProxyUser, kProxyPassword);
    world.siblings.install();
    host.on(applet::kNativeUI, L"IsModalAlertVisible", L"false");
    world.launchAndSignIn();
    host.waitFor(L"sync.in.request.auth.grant");

    ApplicationContext::getInstance().getUserProfileData().edit()->qrbGuid = L"device-7";
    EXPECT_TRUE(JRVClientManager::connect({}));
    host.send(L"OnSignInKvd", xmlOf(L"SignInArgs", {{L"host", L"assets.test"},
                                                    {L"port", L"8443"},
                                                    {L"drive", L"K:"},
                                                    {L"usessl", L"true"},
                                                    {L"damroot", L"/dam/root"}}));
    host.waitFor(applet::kNativeUI, L"OnKvdLoginScreenLoaded");
    host.send(L"KVDSignInButtonClick", xmlOf(L"form", {{L"username", SignInApplet::kUser},
                                                       {L"password", SignInApplet::kPassword}}));
    host.waitFor(applet::kNativeUI, L"KvdLoginSuccess");
    host.settle();

    const std::vector<Message> secretCarrying = holdingSecrets();
    std::set<std::wstring> names;
    for (const Message& message : secretCarrying) {
        names.insert(message.message);
        EXPECT_FALSE(message.enableLog) << message.toXml();
    }
    // The messages that hand on the user's access token, the proxy password, the client secret
    // and the asset drive's password.
    for (const wchar_t* name :
         {L"any.zrws.app.SignedIn", L"sync.in.request.auth.grant", L"connect", L"KvdLoginSuccess",
          L"AuthorizeKVDUser", L"pwa_storeDeviceToken", L"SetProxyCredentials",
          L"proxyCredentialsUpdated", L"SignInComplete"}) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
    // Plain ones still ask for their log line.
    for (const wchar_t* name : {L"SetPersonGuid", L"RegisterObservers", L"DestroyIvxView"}) {
        const std::vector<Message> plain = host.sent(name);
        EXPECT_THAT(plain, Not(IsEmpty())) << name;
        for (const Message& message : plain) EXPECT_TRUE(message.enableLog) << name;
    }
}

}  // namespace
}  // namespace k7
