#include "core/context/ApplicationContext.h"
#include "core/payloads/TrayNotificationData.h"
#include "identity/UserProfileData.h"
#include "messages/VandrelMessageHandler.h"
#include "processes/CommandCenterClient.h"
#include "processes/KPZClient.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using testing::IsEmpty;

class ProcessMessages : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }

    static ApplicationContext& context() { return ApplicationContext::getInstance(); }
};

// "status=success type=…": the root's children in order, with "*" for the new request id.
std::wstring outline(const testbed::Message& message) {
    const XMLNode root = XMLParser{message.xmlData}.getRootNode();
    std::wstring text = message.targetID + L' ' + root.name();
    for (const XMLNode& child : root.select(L"*")) {
        const bool isNewId = child.name() == L"requestid" && child.text().starts_with(L'{');
        text += L' ' + child.name();
        if (child.name() == L"type") {
            EXPECT_EQ(child.text(), message.message);
        } else {
            text += L'=' + (isNewId ? L"*" : child.text());
        }
    }
    return text;
}

TEST_F(ProcessMessages, HaveTheFormsThatThePeersRead) {
    *context().getUserProfileData().edit() = {.email = L"a@b",
                                              .userId = L"id",
                                              .displayName = L"A <&> B",
                                              .accessToken = L"s3cr3t",
                                              .profileJson = L"{\"\u00e9\"}"};
    context().session.proxy.set({L"me", L"-s3cr3t"});
    const std::wstring user = L" name=A <&> B email=a@b userid=id accesstoken=s3cr3t";
    const std::wstring profile = L" ivxprofile=eyLDqSJ9";
    const std::wstring proxy = L" proxyuser=me proxypassword=-s3cr3t";
    const std::wstring toPellora = L"PELA message type requestid=*";
    const std::wstring toAll = L"Broadcast message status=success type requestid=*";

    const std::tuple<void (*)(), const wchar_t*, std::wstring> cases[] = {
        {KPZClient::broadcastLaunched, L"any.zrws.app.Launched", toAll},
        {KPZClient::broadcastShuttingDown, L"any.oqzk.app.ShuttingDown", toAll},
        {KPZClient::broadcastSignedIn, L"any.zrws.app.SignedIn",
         toAll + user + profile + L" preferences=me-s3cr3t"},
        {KPZClient::requestAuthGrant, L"sync.in.request.auth.grant",
         toPellora + user + proxy + profile},
        {KPZClient::requestAuthUpdate, L"sync.in.request.auth.update", toPellora + user + profile},
        {[] { KPZClient::requestAuthRevoke(L"id"); }, L"sync.in.request.auth.revoke",
         toPellora + L" userid=id"},
        {KPZClient::requestAuthInvalidate, L"sync.in.request.auth.invalidate",
         toPellora + L" userid=id"},
        {KPZClient::sendProxySettingsChanged, L"any.oqzk.app.ProxySettingsChanged",
         toAll + L" preferences=me-s3cr3t"},
        {KPZClient::sendProxySettingsChanged, L"sync.in.notify.proxy.update", toPellora + proxy},
        {KPZClient::requestQznTermination, L"qznprocess.TerminateServiceRequest",
         L"QZNP request type requestid=*"},
    };
    for (const auto& [send, name, expected] : cases) {
        send();
        const auto message = host.waitFor(targetType::kCommandCenter, name);
        EXPECT_EQ(outline(message), expected);
        EXPECT_TRUE(message.isAsync);
        EXPECT_EQ(message.sourceID + message.sourceVersion + message.sourceInstanceID,
                  L"K7Container_BL1.0");
    }
}

TEST_F(ProcessMessages, AnswersToAProxyPromptRepeatItsRequestId) {
    const std::wstring initiator =
        L"<initiatorContext><requestID>R-1</requestID></initiatorContext>";
    KPZClient::onProxyInputCancelled(initiator);
    KPZClient::onProxyInputCancelled(L"<initiatorContext/>");
    KPZClient::ackPromptProxySettings(initiator);

    const auto outlines = [&](const wchar_t* name) {
        StringList texts;
        for (const auto& message : host.sent(targetType::kCommandCenter, name)) {
            texts.push_back(outline(message));
        }
        return texts;
    };
    EXPECT_THAT(outlines(L"any.oqzk.app.ProxySettingsChanged"),
                testing::ElementsAre(L"Broadcast message status=cancelled type requestid=R-1",
                                     L"Broadcast message status=cancelled type requestid=*"));
    EXPECT_THAT(outlines(L"oqzk.app.PromptProxySettingsRequest"),
                testing::ElementsAre(L"PELA response status=success type requestid=R-1"));
}

TEST_F(ProcessMessages, TheUpdateNoticeCarriesTheProductAsText) {
    host.on(applet::kNativeUI, L"GetLocalizedString", [](const testbed::Message& request) {
        return request.value(L"/localize/key") == L"$$$/OQZK/goTessalyApp"
                   ? L"https://app.test/?a=1&b=2"
                   : L"";
    });
    KPZClient::postUpdateNotification(false);

    const testbed::Message notice = host.waitFor(L"WNXClient_CoreExt", L"oqzk.notifications");
    EXPECT_EQ(notice.value(L"/NEMessage/@action"), L"PostNotification");
    EXPECT_EQ(notice.value(L"/NEMessage/notification/type"), L"APPS_NOTIFICATIONS");
    EXPECT_EQ(notice.value(L"/NEMessage/notification/sub-type"), L"UPDATE_INSTALL_NOTIFICATIONS");
    EXPECT_EQ(notice.value(L"/NEMessage/notification/source-context"), L"K7CONTAINER");
    const XMLParser product{notice.value(L"/NEMessage/notification/payload")};
    EXPECT_EQ(product.valueOf(L"/product/productName"), L"Tessaly");
    EXPECT_EQ(product.valueOf(L"/product/isSelfUpdate"), L"true");
    EXPECT_EQ(product.valueOf(L"/product/isAutoUpdate"), L"false");
    EXPECT_EQ(product.valueOf(L"/product/iconInfo/@iconId"), L"OQZK");
    EXPECT_EQ(product.valueOf(L"/product/ProdInfoURL"), L"https://app.test/?a=1&b=2");
}

TEST_F(ProcessMessages, ATrayNotificationComesBackToTheLibraryUnlessItNamesAnother) {
    const CommandCenterClient& client = context().commandCenterClient();
    client.showTrayNotification({.title = L"own"});
    client.showTrayNotification({.title = L"apps", .receiver = {.id = L"AppsPanel_BL"}});

    StringList receivers;
    for (const auto& shown : host.sent(applet::kTrayNotifications, L"ShowTrayNotification")) {
        EXPECT_TRUE(shown.isAsync);
        EXPECT_FALSE(shown.mainThread);
        receivers.push_back(shown.value(L"//ActionReceiverClientInfo/id") + L' ' +
                            shown.value(L"//ActionReceiverClientInfo/version"));
    }
    EXPECT_THAT(receivers, testing::ElementsAre(L"K7Container_BL 1.0", L"AppsPanel_BL 1.0"));
}

TEST_F(ProcessMessages, EveryRegisteredTypeButTwoHasAHandler) {
    KPZClient::registerMessageTypes();
    const XMLParser types{host.waitFor(L"OQZK.CmdCntr.registerMsg").xmlData};
    EXPECT_EQ(types.getNodeListForXQuery(L"/msgTypes/msgType").size(), 42);
    EXPECT_EQ(types.getNodeListForXQuery(L"//*[@sendMessageViaMainThread='true']").size(), 8);

    StringList unserved;
    for (const XMLNode& type : types.getNodeListForXQuery(L"/msgTypes/msgType")) {
        if (!context().messageHandler().table().contains(type.text()))
            unserved.push_back(type.text());
    }
    EXPECT_THAT(unserved, testing::ElementsAre(L"oqzk.app.SwitchToNewPellora",
                                               L"qznprocess.TerminateServiceRequest"));
}

TEST_F(ProcessMessages, ANamelessMessageIsRefusedAndOnlyAWaitingLaunchCanFail) {
    const CommandCenterClient& client = context().commandCenterClient();
    host.clear();
    EXPECT_FALSE(client.sendToFileSync({}, L"<a/>"));
    EXPECT_FALSE(client.launchApp({}, true, {}, true));
    EXPECT_THAT(host.sent(), IsEmpty());

    for (const std::wstring reply : {L"1", L"0", L"true", L""}) {
        host.on(targetType::kCommandCenter, L"launchApp", reply);
        EXPECT_EQ(client.launchApp(L"app", false, L"-x", false), reply == L"1");
        EXPECT_TRUE(client.launchApp(L"app", false, L"-x", true));
    }
    EXPECT_EQ(
        host.waitFor(L"launchApp").xmlData,
        L"<xmlData><specifier>app</specifier><focus>0</focus><cmdLine>-x</cmdLine></xmlData>");
}

}  // namespace
}  // namespace k7
