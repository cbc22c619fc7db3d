#include "core/JSManager.h"
#include "core/context/ApplicationContext.h"
#include "tests/support/ClientTest.h"
#include "utils/StringUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using testbed::Message;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

ApplicationContext& context() {
    return ApplicationContext::getInstance();
}

class ServiceStores : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }
};

TEST_F(ServiceStores, KeepEachServicesPayloadOrErrorAndAnswerWithTheProfile) {
    EXPECT_FALSE(context().parseAndStoreServiceXmls(L"<services>"));
    EXPECT_TRUE(host.logged(L"initWithXMLString failed in parseAndStoreServiceXmls..."));

    // A name is compared as it stands, however it is spelt.
    const std::wstring first =
        L"<services><service name=\"ivx\"><error><code>401</code></error></service>"
        L"<service name=\"a']|//*|x['\"><payload>odd</payload></service>"
        L"<service name=\"files\"><payload>one</payload></service>"
        L"<service name=\"files\"><payload>two</payload></service>"
        L"<service name=\"empty\"/><service name=\"empty\"><payload>late</payload></service>"
        L"<service><payload>nameless</payload></service></services>";
    EXPECT_FALSE(context().parseAndStoreServiceXmls(first));
    EXPECT_TRUE(host.logged(L"parseAndStoreServiceXmls: ivx profile not found"));
    // Each element looks up the first of its name, and one without a name finds none.
    EXPECT_EQ(host.timesLogged(L"parseAndStoreServiceXmls: payload and error node not found"), 3u);
    EXPECT_THAT(context().services.serviceXmls.copy(),
                ElementsAre(Pair(L"a']|//*|x['", L"odd"), Pair(L"files", L"one")));
    EXPECT_THAT(context().services.serviceErrors.copy(),
                ElementsAre(Pair(L"ivx", L"<error><code>401</code></error>")));

    EXPECT_EQ(context().parseAndStoreServiceXmls(
                  L"<services><service name=\"ivx\"><payload>{profile}</payload></service>"
                  L"</services>"),
              L"{profile}");
    EXPECT_EQ(context().services.serviceXmls.copy().size(), 3u);
}

TEST_F(ServiceStores, AnswerAboutTheFeatureEntriesByIdAndPrefix) {
    context().services.featuresXml.set(
        L"<feature-response><feature-entry id=\"a.one\" state=\"ON\"><data>1</data></feature-entry>"
        L"<feature-entry id=\"a.two\"/><feature-entry/><feature-entry id=\"b.one\"/>"
        L"<feature-entry id=\"a.one\" state=\"later\"/></feature-response>");
    EXPECT_EQ(context().getFeatureEntryXml(L"a.one"),
              L"<feature-entry id=\"a.one\" state=\"ON\"><data>1</data></feature-entry>");
    EXPECT_EQ(context().getFeatureEntryXml(L"A.one"), L"");
    EXPECT_EQ(context().buildFeaturesXml(L"a."),
              L"<features><feature-entry id=\"a.one\" state=\"ON\"><data>1</data></feature-entry>"
              L"<feature-entry id=\"a.two\"/><feature-entry id=\"a.one\" state=\"later\"/>"
              L"</features>");
    EXPECT_EQ(context().buildFeaturesXml(L"c."), L"<features/>");

    context().services.featuresXml.set(L"<unclosed");
    EXPECT_EQ(context().getFeatureEntryXml(L"a.one"), L"");
    EXPECT_EQ(context().buildFeaturesXml(L""), L"");
}

class DevicePush : public ClientTest {
protected:
    void SetUp() override { world.launchAndSignIn(); }

    std::vector<std::wstring> toEngine(const wchar_t* name) {
        host.settle();
        std::vector<std::wstring> payloads;
        for (const Message& message : host.sent(applet::kNotificationEngine, name)) {
            payloads.push_back(message.xmlData);
        }
        return payloads;
    }
    std::optional<std::wstring> storedToken() const {
        return world.preferences.get(testbed::Preferences::kApp, L"MachineDeviceToken");
    }
};

TEST_F(DevicePush, ANewMachineTokenIsStoredAndReachesTheEngineOnceItsViewIsLoaded) {
    host.clear();
    context().setDeviceTokenForPushNotifications(L"token-1");
    context().setDeviceTokenForPushNotifications(L"token-1");
    EXPECT_THAT(toEngine(L"UpdateMachineDeviceToken"),
                ElementsAre(L"<data><machineDeviceToken>token-1</machineDeviceToken></data>"));
    EXPECT_EQ(storedToken(), L"token-1");
    EXPECT_TRUE(host.logged(L"Current machine device-Token is same. Ignoring any action."));

    context().jsManager().setLoaded(false);
    context().setDeviceTokenForPushNotifications(L"token-2");
    EXPECT_EQ(toEngine(L"UpdateMachineDeviceToken").size(), 1u);
    EXPECT_EQ(storedToken(), L"token-2");
}

TEST_F(DevicePush, EachDisableResendsTheFirstOneBeforeItsOwn) {
    host.clear();
    context().features.devicePushEnabled = false;
    context().disableDevicePush();
    context().features.devicePushEnabled = true;
    context().disableDevicePush();
    EXPECT_THAT(toEngine(L"DisableDevicePush"),
                ElementsAre(L"<data><reason>FeatureDisabled</reason></data>",
                            L"<data><reason>FeatureDisabled</reason></data>", L"<data/>"));
}

TEST_F(DevicePush, TheDeviceIsRemovedFromTheRegistryAndItsIdForgottenEvenWhenThatFails) {
    host.send(L"DeviceRegistered", xmlOf(L"data", {{L"device-id", L"push-1"}}));
    const std::wstring guid = host.waitFor(L"UpdateQRBGuid").value(L"/data/QRBGuid");
    context().deRegisterDeviceFromQRB();
    const auto calls = world.web.calls("DELETE", testbed::DeviceRegistryService::kDevice);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].header("x-orvex-device-id"), StringUtils::wideToUTF8String(guid));
    EXPECT_EQ(calls[0].header("x-orvex-app-id"), "TessalyDesktopPXR");
    EXPECT_EQ(calls[0].header("x-api-key"), "Tessaly_v4_6");
    EXPECT_EQ(calls[0].header("Content-Type"), "application/json");
    EXPECT_EQ(calls[0].body, "test");
    EXPECT_TRUE(host.logged(L"deRegisterDeviceFromQRB: Device successfully deregistered"));
    EXPECT_FALSE(world.preferences.get(testbed::Preferences::kApp, L"QRBGuid"));

    world.preferences.set(testbed::Preferences::kApp, L"QRBGuid", guid);
    context().deRegisterDeviceFromQRB();
    EXPECT_TRUE(host.logged(L"deRegisterDeviceFromQRB: Device didn't successfully deregistered"));
    EXPECT_FALSE(world.preferences.get(testbed::Preferences::kApp, L"QRBGuid"));
}

}  // namespace
}  // namespace k7
