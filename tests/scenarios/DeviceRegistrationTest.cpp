#include "tests/support/ClientTest.h"
#include "utils/json/JsonUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using testbed::HttpCall;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr auto kDevice = testbed::DeviceRegistryService::kDevice;

class DeviceRegistrationTest : public ClientTest {
protected:
    // Returns the id of the registry that the UI is then told.
    std::wstring reportPushId(const std::wstring& id) {
        EXPECT_EQ(host.send(L"DeviceRegistered", xmlOf(L"data", {{L"device-id", id}})), L"true");
        return host.waitFor(applet::kNativeUI, L"UpdateQRBGuid").value(L"/data/QRBGuid");
    }

    std::vector<HttpCall> uploads() const { return world.web.calls("POST", kDevice); }
    Json::Value lastBody() const {
        return parseJson(uploads().at(uploads().size() - 1).body).value();
    }
    std::optional<std::wstring> preference(const std::wstring& key) const {
        return world.preferences.get(testbed::Preferences::kApp, key);
    }
};

TEST_F(DeviceRegistrationTest, RegistersOnceForEachPushIdAndRemovesTheDeviceAtSignOut) {
    world.launch();
    EXPECT_EQ(host.send(L"UploadDataToQRB"), L"") << "nobody is signed in";
    world.signIn();

    EXPECT_EQ(reportPushId(L"push <1>"), L"registered-1");
    const Json::Value body = lastBody();
    EXPECT_EQ(body["push-device-id"], "push <1>");
    EXPECT_EQ(body["provisioning-device-id"], "device-0001");
    EXPECT_EQ(body["device-name"], "Test Machine");
    EXPECT_TRUE(body["timezone-offset"].isInt());
    EXPECT_EQ(body["applications"],
              parseJson(R"([{"sapcode":"TRVQ","version":"4.6.0.391","locale":"en_US"}])"));
    EXPECT_EQ(body["incompatible-applications"], parseJson("[null]"));
    EXPECT_EQ(preference(L"QRBGuid"), L"registered-1");
    EXPECT_EQ(preference(L"PushDeviceID"), L"push <1>");

    for (const auto unchanged : {L"push <1>", L""})
        EXPECT_EQ(reportPushId(unchanged), L"registered-1");
    EXPECT_EQ(uploads().size(), 1U);

    host.send(L"HandleDevicePushNotificationStatus");
    host.waitFor(L"DisableDevicePush", [](const testbed::Message& message) {
        return message.value(L"//pushDeviceID") == L"push <1>";
    });
    host.send(L"DeviceUnRegistered");
    EXPECT_EQ(reportPushId(L"push <1>"), L"registered-1");
    EXPECT_EQ(uploads().size(), 2U);
    EXPECT_THAT(world.deviceRegistry.devices(), ElementsAre("registered-1"));

    world.signOut();
    EXPECT_THAT(world.deviceRegistry.devices(), IsEmpty());
    EXPECT_FALSE(preference(L"QRBGuid"));
}

TEST_F(DeviceRegistrationTest, UploadsTheUIsListAndKeepsItsIdUnlessAJsonAnswerChangesIt) {
    world.launchAndSignIn();
    EXPECT_EQ(host.send(L"UploadDataToQRB",
                        L"<applications><application><sapcode>A</sapcode></application>"
                        L"<incompatible-application><sapcode>B</sapcode></incompatible-application>"
                        L"</applications>"),
              L"registered-1");
    EXPECT_EQ(lastBody()["applications"][0]["sapcode"], "A");
    EXPECT_EQ(lastBody()["applications"][1]["sapcode"], "TRVQ");
    EXPECT_EQ(lastBody()["incompatible-applications"], parseJson(R"([{"sapcode":"B"}])"));

    const testbed::HttpReply failures[] = {
        {500, R"({"deviceId":"error"})"}, {200, "<html/>"}, {200}};
    for (const testbed::HttpReply& reply : failures) {
        world.web.onNext("POST", kDevice, reply);
        EXPECT_EQ(host.send(L"UploadDataToQRB", L"<not xml"), L"registered-1") << reply.body;
    }
    EXPECT_THAT(lastBody().getMemberNames(), testing::Not(testing::Contains("applications")));

    world.web.onNext("POST", kDevice, testbed::HttpReply{200, "[]"});
    EXPECT_EQ(host.send(L"UploadDataToQRB"), L"");
    EXPECT_EQ(preference(L"QRBGuid"), L"");
}

}  // namespace
}  // namespace k7
