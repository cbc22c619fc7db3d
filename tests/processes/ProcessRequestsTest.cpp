#include "core/context/ApplicationContext.h"
#include "core/payloads/TrayNotificationData.h"
#include "processes/KPZClient.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using testbed::Message;
using testing::IsEmpty;
using testing::SizeIs;

constexpr auto kNotificationPreference = L"files.general.showTrayNotifications";

class ProcessRequests : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }

    static ApplicationContext& context() { return ApplicationContext::getInstance(); }

    // As the command centre hands over what another process sent.
    std::wstring fromProcess(const std::wstring& name, const std::wstring& payload,
                             const std::wstring& sourceID = L"PELA",
                             const std::wstring& sourceVersion = L"4.3") {
        return world.commandCenter.handOver(name, payload, sourceID, sourceVersion);
    }

    std::vector<Message> sentToProcesses() {
        host.settle();
        std::vector<Message> sent;
        for (const Message& message : host.sent()) {
            if (message.receiver() == targetType::kCommandCenter) sent.push_back(message);
        }
        return sent;
    }

    // The user acts on the next notification that is shown.
    TrayNotificationData clickNextNotification() {
        const Message shown = world.tray.awaitShown();
        world.tray.click(shown);
        return TrayNotificationData::fromXml(shown.xmlData);
    }
};

TEST_F(ProcessRequests, AProxyPromptIsAnsweredToItsRequesterWhateverTheUserDoes) {
    fromProcess(L"oqzk.app.PromptProxySettingsRequest",
                L"<message><requestid>r-1</requestid></message>");
    const Message ack =
        host.waitFor(targetType::kCommandCenter, L"oqzk.app.PromptProxySettingsRequest");
    EXPECT_EQ(ack.targetID, L"PELA");
    EXPECT_EQ(ack.xmlData,
              L"<response><status>success</status><type>oqzk.app.PromptProxySettingsRequest</type>"
              L"<requestid>r-1</requestid></response>");
    const Message dialog = host.waitFor(L"ShowProxyDialog");
    EXPECT_EQ(dialog.xmlData,
              L"<initiatorContext><sourceID>PELA</sourceID><sourceInstanceID>peer-1"
              L"</sourceInstanceID><sourceVersion>4.3</sourceVersion><requestID>r-1</requestID>"
              L"</initiatorContext>");

    host.send(L"ProxyInputCancelled", dialog.xmlData);
    const Message cancelled = host.waitFor(L"any.oqzk.app.ProxySettingsChanged");
    EXPECT_EQ(cancelled.targetID, L"Broadcast");
    EXPECT_EQ(cancelled.value(L"/message/status"), L"cancelled");
    EXPECT_EQ(cancelled.value(L"/message/requestid"), L"r-1");

    // A failure that the process only announces gets the dialog, and no acknowledgement.
    host.clear();
    fromProcess(L"sync.out.broadcast.proxy.failed",
                L"<message><requestid>r-2</requestid></message>");
    EXPECT_EQ(
        XMLParser{host.waitFor(L"ShowProxyDialog").xmlData}.valueOf(L"/initiatorContext/requestID"),
        L"r-2");
    EXPECT_THAT(sentToProcesses(), IsEmpty());
}

TEST_F(ProcessRequests, ProxyCredentialsGoWhereTheRequesterListens) {
    context().session.proxy.set({L"me", L"-s3cr3t"});
    const std::tuple<const wchar_t*, const wchar_t*, const wchar_t*, std::wstring> cases[] = {
        {L"PELA", L"4.3", L"pela.app.ProxySettingsResponse", L"PELA "},
        {L"QZNP", L"1.0", L"oqzk.app.ProxySettingsResponse", L"QZNP 1.0"},
    };
    for (const auto& [source, version, name, address] : cases) {
        fromProcess(L"oqzk.app.ProxySettingsRequest",
                    L"<message><requestid>r-9</requestid></message>", source, version);
        const Message answer = host.waitFor(targetType::kCommandCenter, name);
        EXPECT_EQ(answer.targetID + L' ' + answer.targetVersion, address);
        EXPECT_EQ(answer.xmlData,
                  std::wstring{L"<response><status>success</status><type>"} + name +
                      L"</type><requestid>r-9</requestid><preferences><proxyuser>me</proxyuser>"
                      L"<proxypassword>-s3cr3t</proxypassword></preferences></response>");
    }

    fromProcess(L"oqzk.app.ProxySettingsRequest", L"<message/>");
    EXPECT_THAT(host.waitFor(L"pela.app.ProxySettingsResponse").value(L"/response/requestid"),
                testing::StartsWith(L"{"));
}

TEST_F(ProcessRequests, AConfigurationValueIsAnsweredAtBothAddresses) {
    host.finalize();
    world.preferences.configure(L"answer", L"42");
    host.initialize();
    const auto ask = [&](const wchar_t* key) {
        fromProcess(L"oqzk.app.GetConfigParamRequest",
                    std::wstring{L"<request><requestid>c-1</requestid><namespace>oqzk.container"
                                 L"</namespace><key>"} +
                        key +
                        L"</key><responseMessageName>qzn.config</responseMessageName>"
                        L"</request>",
                    L"QZNP", L"1.0");
        const std::vector<Message> answers = sentToProcesses();
        host.clear();
        return answers;
    };

    const std::vector<Message> answers = ask(L"answer");
    ASSERT_THAT(answers, SizeIs(2));
    EXPECT_EQ(answers[0].targetID, L"PELA");
    EXPECT_EQ(answers[1].targetID + answers[1].targetVersion, L"");
    for (const Message& answer : answers) {
        EXPECT_EQ(answer.message, L"qzn.config");
        EXPECT_EQ(answer.xmlData,
                  L"<response><type>qzn.config</type><requestid>c-1</requestid><value>42</value>"
                  L"</response>");
    }
    EXPECT_THAT(ask(L"unknown").at(0).xmlData, testing::HasSubstr(L"<value/>"));
}

TEST_F(ProcessRequests, FeatureDataNeedASignedInUserAndARequestId) {
    fromProcess(L"oqzk.in.request.GetFeatureDataByDomain",
                L"<message><request-id>f-1</request-id><domain>com.orvex</domain></message>",
                L"QZNP", L"1.0");
    const Message refusal =
        host.waitFor(targetType::kCommandCenter, L"oqzk.out.response.GetFeatureDataByDomain");
    EXPECT_EQ(refusal.targetID + refusal.targetVersion, L"QZNP1.0");
    EXPECT_EQ(refusal.xmlData,
              L"<message><request-id>f-1</request-id><status>failure</status>"
              L"<error id=\"SignInPending\" msg=\"User is not signed in\"/></message>");
    EXPECT_TRUE(host.logged(L"GetFeatureDataByDomainRequest : User is not signed in: "));

    host.clear();
    fromProcess(L"oqzk.in.request.GetFeatureDataByID",
                L"<message><features><id>a</id></features></message>");
    EXPECT_THAT(sentToProcesses(), IsEmpty());
    EXPECT_TRUE(host.logged(L"GetFeatureDataByIDRequest : Request-Id missing in input xml: "));
}

TEST_F(ProcessRequests, AModalDialogOfAnotherProcessHoldsTheSelfUpdateBackUntilItCloses) {
    fromProcess(L"oqzk.app.ModalStarted", {});
    EXPECT_FALSE(context().kpzClient().canSelfUpdate());
    fromProcess(L"oqzk.app.ModalStarted", {});
    fromProcess(L"oqzk.app.ModalFinished", {});
    EXPECT_TRUE(context().kpzClient().canSelfUpdate());
}

TEST_F(ProcessRequests, WhatCannotBeReadIsAnsweredWithNothing) {
    host.settle();
    host.clear();
    for (const wchar_t* name :
         {L"sync.out.response.app.shutdown", L"sync.out.response.app.ping",
          L"oqzk.app.PingResponse", L"oqzk.app.ShowInfoNotificationRequest",
          L"oqzk.app.ShowErrorNotificationRequest", L"oqzk.app.ShowNotificationRequest",
          L"oqzk.app.PromptProxySettingsRequest", L"sync.out.broadcast.proxy.failed",
          L"oqzk.app.ProxySettingsRequest", L"oqzk.app.GetConfigParamRequest",
          L"oqzk.in.request.GetFeatureDataByDomain", L"oqzk.in.request.GetFeatureDataByID",
          L"sendNotificationResponse", L"sendExternalNotificationResponse"}) {
        EXPECT_EQ(fromProcess(name, L"<message><status>success</status><requestid>"), L"true")
            << name;
    }
    EXPECT_THAT(sentToProcesses(), IsEmpty());
    EXPECT_THAT(host.sent(applet::kTrayNotifications, L"ShowTrayNotification"), IsEmpty());
    EXPECT_THAT(host.sent(L"ShowProxyDialog"), IsEmpty());
    EXPECT_TRUE(host.logged(L"GetFeatureDataByIDRequest : Invalid xml: <message>"));
}

TEST_F(ProcessRequests, ALocalisedNotificationAnswersItsRequesterWhenClicked) {
    fromProcess(L"oqzk.app.ShowErrorNotificationRequest",
                L"<request><requestid>n-1</requestid><context>c &lt;1&gt;</context>"
                L"<title><key>$$$/T</key><label>Title</label><translatable>1</translatable></title>"
                L"<message><key>$$$/M</key><label>Body</label><translatable>true</translatable>"
                L"<replacements><replacement>a</replacement><replacement>b</replacement>"
                L"</replacements></message></request>");
    const TrayNotificationData shown = clickNextNotification();
    EXPECT_EQ(shown.iconType, TrayIconType::Error);
    EXPECT_EQ(shown.title + L'|' + shown.message, L"$$$/T|Body");
    EXPECT_EQ(shown.context,
              L"<notificationContext><translateTitle>1</translateTitle><titleLabel>Title"
              L"</titleLabel><translateMessage>0</translateMessage><messageLabel>Body"
              L"</messageLabel><requestid>n-1</requestid><requestContext>c &lt;1&gt;"
              L"</requestContext><notificationType>error</notificationType><messageValues>"
              L"<value>a</value><value>b</value></messageValues></notificationContext>");

    const Message answer = host.waitFor(L"pela.app.ShowErrorNotificationResponse");
    EXPECT_EQ(answer.targetID, L"PELA");
    EXPECT_EQ(answer.xmlData,
              L"<response><status>success</status><type>pela.app.ShowErrorNotificationResponse"
              L"</type><requestid>n-1</requestid><context>c &lt;1&gt;</context></response>");
}

TEST_F(ProcessRequests, InformationWaitsForThePreferenceAndErrorsDoNot) {
    const std::wstring request =
        L"<request><requestid>n-2</requestid><title><label>T</label></title></request>";
    world.preferences.set(L"com.orvex.oqz.notifications", kNotificationPreference, L"0");
    fromProcess(L"oqzk.app.ShowInfoNotificationRequest", request);
    host.settle();
    EXPECT_THAT(host.sent(applet::kTrayNotifications, L"ShowTrayNotification"), IsEmpty());

    fromProcess(L"oqzk.app.ShowErrorNotificationRequest", request);
    world.preferences.set(L"com.orvex.oqz.notifications", kNotificationPreference, L"1");
    fromProcess(L"oqzk.app.ShowInfoNotificationRequest", request);
    EXPECT_EQ(clickNextNotification().iconType, TrayIconType::Error);
    EXPECT_EQ(clickNextNotification().iconType, TrayIconType::Info);
    EXPECT_EQ(host.waitFor(L"pela.app.ShowInfoNotificationResponse").value(L"/response/requestid"),
              L"n-2");
}

TEST_F(ProcessRequests, AnExternalNotificationIsAnsweredUnderTheNameItAsksFor) {
    const auto request = [](const std::wstring& ackNamespace) {
        return L"<request><requestid>n-3</requestid><context>c3</context><ackNamespace>" +
               ackNamespace +
               L"</ackNamespace><title>T</title><message>M</message>"
               L"<activityRequired>TRUE</activityRequired></request>";
    };
    fromProcess(L"oqzk.app.ShowNotificationRequest", request(L"qzn.ack"), L"QZNP", L"1.0");
    const TrayNotificationData shown = clickNextNotification();
    EXPECT_TRUE(shown.activityRequired);
    const XMLParser context{shown.context};
    EXPECT_EQ(context.valueOf(L"//translateTitle") + context.valueOf(L"//translateMessage"), L"00");
    const Message answer = host.waitFor(L"qzn.ack");
    EXPECT_EQ(answer.targetID + answer.targetVersion, L"QZNP1.0");
    EXPECT_EQ(answer.xmlData,
              L"<response><status>success</status><requestid>n-3</requestid><context>c3</context>"
              L"</response>");

    host.clear();
    fromProcess(L"oqzk.app.ShowNotificationRequest", request(L""), L"QZNP", L"1.0");
    clickNextNotification();
    EXPECT_THAT(sentToProcesses(), IsEmpty());
    EXPECT_TRUE(host.logged(L"<ackNamespace> tag is missing"));
}

TEST_F(ProcessRequests, TheReleaseNotesTestShowsEvenWhatCannotBeReadAndOpensTheNotes) {
    fromProcess(L"oqzk.files.testReleaseNotes", L"<request><title>");
    const TrayNotificationData shown = clickNextNotification();
    EXPECT_EQ(shown.title + shown.message, L"");
    EXPECT_EQ(shown.onActionMessage, L"sendUpdateNotificationResponse");
    host.waitForLog(L"Inside onSelfUpdateReleaseNotesClicked");
}

}  // namespace
}  // namespace k7
