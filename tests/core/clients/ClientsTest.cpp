#include "core/VandrelCommonUtils.h"
#include "core/clients/AnalyicsClient.h"
#include "core/clients/ContainerUIClient.h"
#include "core/clients/Localization.h"
#include "core/clients/PrefsClient.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "core/payloads/StatusBar.h"
#include "testbed/Files.h"
#include "tests/support/ClientTest.h"
#include "utils/log/Secrets.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using testbed::Message;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

class Clients : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }

    ApplicationContext& context() { return ApplicationContext::getInstance(); }
    ExternalGateway& gateway() { return context().getExternalGateway(); }

    // The names of the payload root's children, in order.
    static StringList childNames(const Message& message) {
        StringList names;
        for (const XMLNode& child : XMLParser{message.xmlData}.getNodeListForXQuery(L"/*/*")) {
            names.push_back(child.name());
        }
        return names;
    }

    // The parameters of a tracking event, in the order sent.
    static std::vector<std::pair<std::wstring, std::wstring>> parametersOf(const Message& event) {
        std::vector<std::pair<std::wstring, std::wstring>> parameters;
        for (const XMLNode& parameter :
             XMLParser{event.xmlData}.getNodeListForXQuery(L"//eventParamData/eventParam")) {
            parameters.emplace_back(parameter.attribute(L"name"), parameter.text());
        }
        return parameters;
    }
};

TEST_F(Clients, TheLocalConfigurationIsReadOnceWithItsFirstValuesAndEscapes) {
    const std::wstring path = testbed::newFolder() + L"\\config.xml";
    testbed::writeBytes(path, R"(<K7Config><config>
        <namespace name="oqzk.container">
          <key name="refreshInterval">1800000</key>
          <key name="refreshInterval">60</key>
          <key name="both">a&amp;b</key>
          <key name="empty"></key>
          <key>nameless</key>
        </namespace>
        <namespace><key name="orphan">1</key></namespace>
        <namespace name="oqzk.container"><key name="later">2</key></namespace>
        <namespace name="com.other"/>
      </config></K7Config>)");
    host.on(applet::kPreferences, L"GetLocalConfigXmlPath", xmlOf(L"r", {{L"output", path}}));

    PrefsClient prefs{gateway(), prefsNamespace::kContainer};
    ASSERT_TRUE(prefs.loadLocalConfig());
    EXPECT_THAT(childNames(host.waitFor(applet::kPreferences, L"GetLocalConfigXmlPath")),
                ElementsAre(L"appID"));
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"refreshInterval", L"1800000"}, {L"both", L"a&amp;b"},
        {L"empty", L"default"},           {L"", L"nameless"},
        {L"orphan", L"default"},          {L"later", L"2"},
        {L"absent", L"default"}};
    for (const auto& [key, value] : cases) {
        EXPECT_EQ(prefs.getConfigValue(prefsNamespace::kContainer, key, L"default"), value) << key;
    }
    EXPECT_EQ(prefs.getConfigValue(L"com.other", L"refreshInterval", L"d"), L"d");
    EXPECT_TRUE(prefs.localConfigText().starts_with(L"<K7Config>"));

    for (const std::wstring reply : {L"", L"<r/>", L"<r><output>C:\\missing.xml</output></r>"}) {
        host.on(applet::kPreferences, L"GetLocalConfigXmlPath", reply);
        PrefsClient none{gateway(), prefsNamespace::kContainer};
        EXPECT_FALSE(none.loadLocalConfig());
        EXPECT_EQ(none.getConfigValue(prefsNamespace::kContainer, L"both", L"d"), L"d");
    }
}

TEST_F(Clients, PreferenceRequestsNameTheirFieldsInOrder) {
    const PrefsClient prefs{gateway(), prefsNamespace::kApp};
    host.on(applet::kPreferences, L"GetValue", L"");
    EXPECT_EQ(prefs.getValue(L"k", L"fallback"), L"");
    prefs.getValue(L"k", L"fallback", true);
    const Message user = host.waitFor(applet::kPreferences, L"GetValue");
    EXPECT_THAT(childNames(user), ElementsAre(L"appID", L"key", L"default", L"encrypted"));
    EXPECT_EQ(user.value(L"/k7prefs/appID"), prefsNamespace::kApp);
    EXPECT_FALSE(user.isAsync);
    EXPECT_EQ(user.sourceInstanceID, testbed::TestHost::kInstanceID);
    const Message global = host.waitFor(applet::kPreferences, L"GetValue");
    EXPECT_THAT(childNames(global),
                ElementsAre(L"appID", L"key", L"default", L"encrypted", L"global"));
    EXPECT_EQ(global.value(L"/k7prefs/global"), L"true");

    for (const auto& [reply, stored] : {std::pair{L"Success", true}, {L"success", false}}) {
        host.on(applet::kPreferences, L"SetValue", reply);
        host.on(applet::kPreferences, L"ClearValue", reply);
        EXPECT_EQ(prefs.setValue(L"k", L"v"), stored);
        EXPECT_EQ(prefs.clearValue(L"k"), stored);
    }
    EXPECT_THAT(childNames(host.waitFor(applet::kPreferences, L"SetValue")),
                ElementsAre(L"appID", L"key", L"value", L"encrypted", L"persist"));
    EXPECT_THAT(childNames(host.waitFor(applet::kPreferences, L"ClearValue")),
                ElementsAre(L"appID", L"key", L"encrypted"));
    prefs.clearPrefCache(true);
    EXPECT_THAT(childNames(host.waitFor(applet::kPreferences, L"ClearPrefCache")),
                ElementsAre(L"appID", L"encrypted", L"global"));

    const NotificationPrefs& notifications = context().getNotificationPrefs();
    EXPECT_FALSE(notifications.isFeatureEnabled(L"apps.notification"));
    for (const auto& [reply, enabled] : {std::pair{L"1", true}, {L"0", false}, {L"", false}}) {
        host.on(applet::kPreferences, L"GetValue", reply);
        EXPECT_EQ(notifications.isFeatureEnabled(L"files.notification"), enabled);
        const Message asked = host.waitFor(applet::kPreferences, L"GetValue");
        EXPECT_EQ(asked.value(L"//key"), L"files.general.showTrayNotifications");
        EXPECT_EQ(asked.value(L"//appID"), prefsNamespace::kNotifications);
        EXPECT_EQ(asked.value(L"//default"), L"1");
    }
}

TEST_F(Clients, TrackingEventsCarryTheParametersOfTheirName) {
    AnalyicsClient analytics{context()};
    analytics.sendUKQEvent(L"OQZK_QUIT");
    const Message quit = host.waitFor(applet::kAnalytics, L"oqzk.analytics.ukq.sendEvent");
    EXPECT_TRUE(quit.isAsync);
    EXPECT_THAT(childNames(quit), ElementsAre(L"eventCode", L"eventSubCode", L"eventParamData"));
    EXPECT_EQ(quit.value(L"/event/eventSubCode"), L"NULL_SUB_CODE");
    EXPECT_THAT(parametersOf(quit), ElementsAre(Pair(L"Product_ID", L"")));

    analytics.sendUKQEvent(L"OQZK_DESKTOPAPP_LAUNCH", {.productId = L"P"}, {{L"z", L"1"}}, L"",
                           L"guid-1");
    const Message launch = host.waitFor(applet::kAnalytics, L"oqzk.analytics.ukq.sendEvent");
    EXPECT_THAT(childNames(launch), ElementsAre(L"eventCode", L"userGuid", L"eventParamData"));
    const auto parameters = parametersOf(launch);
    ASSERT_EQ(parameters.size(), 4U);
    EXPECT_EQ(parameters[0].first, L"OQZK_Machine_id");
    EXPECT_THAT(parameters[1], Pair(L"Product_Version", L"4.6.0.391"));
    EXPECT_THAT(parameters[2], Pair(L"z", L"1"));
    EXPECT_THAT(parameters[3], Pair(L"Product_ID", L"P"));
    // The client keeps the product of its launch event.
    analytics.sendUKQEvent(L"OQZK_BOOTSTRAP_INIT_FATAL_ERROR", {.errorCode = L"E7"});
    EXPECT_THAT(
        parametersOf(host.waitFor(applet::kAnalytics, L"oqzk.analytics.ukq.sendEvent")),
        ElementsAre(Pair(L"OQZK_Install_Mode", L""), Pair(L"OQZK_NRQ_Version", L""),
                    Pair(L"OQZK_Version_Downloading", L""), Pair(L"OQZK_Version_On_Machine", L""),
                    Pair(L"Error_Code", L"E7"), Pair(L"Product_ID", L"P")));

    analytics.sendIngestEvent({{L"b", L"2"}, {L"a", L"1"}});
    const Message ingest = host.waitFor(applet::kAnalytics, L"oqzk.analytics.ingest.sendEvent");
    EXPECT_THAT(childNames(ingest), ElementsAre(L"eventParamData"));
    EXPECT_THAT(parametersOf(ingest), ElementsAre(Pair(L"a", L"1"), Pair(L"b", L"2")));
}

TEST_F(Clients, TheAnalyticsIdentifiersWaitOnlyForTheVersion) {
    AnalyicsClient analytics{context()};
    analytics.setNRQWorkflowID(L"w&1");
    analytics.setNRQInstallerWorkflowID(L"i-1");
    analytics.setOQZVersion(L"4.6");
    const Message workflow = host.waitFor(applet::kAnalytics, L"SetNRQWorkflowID");
    EXPECT_TRUE(workflow.isAsync);
    EXPECT_EQ(workflow.value(L"/nrqWorkflowID"), L"w&1");
    EXPECT_TRUE(host.waitFor(applet::kAnalytics, L"SetNRQInstallerWorkflowID").isAsync);
    const Message version = host.waitFor(applet::kAnalytics, L"SetOQZVersion");
    EXPECT_FALSE(version.isAsync);
    EXPECT_EQ(version.xmlData, L"<oqzVersion>4.6</oqzVersion>");

    analytics.sendNetworkPreferences(L"<networkPreferences/>");
    EXPECT_EQ(host.waitFor(applet::kAnalytics, L"oqzk.analytics.ukq.networkPreferences").xmlData,
              L"<networkPreferences/>");
    // The test's teardown faults a password that reaches the log.
    const ProxyCredentials proxy{.user = L"ada", .password = testbed::kSecretMark};
    analytics.sendMessageToYJT(L"proxyCredentialsUpdated", proxy.toXml(), false);
    EXPECT_EQ(host.waitFor(applet::kAnalytics, L"proxyCredentialsUpdated").xmlData, proxy.toXml());
    const auto lines = host.logLines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const testbed::LogLine& line) {
        return line.text.starts_with(L"Sending ASync Message => ") &&
               line.text.find(L"ada") != std::wstring::npos &&
               line.text.find(kMaskedSecret) != std::wstring::npos;
    }));
}

TEST_F(Clients, LocalisationFallsBackToNothingAndToEnglish) {
    host.on(applet::kLocalization, L"LocalizeData", [](const Message& request) {
        const std::wstring reference = request.value(L"/localize/localizeData/data");
        if (reference == L"$$$/OQZK/Known") return xmlOf(L"localizedData", {{L"data", L"Known"}});
        return std::wstring{reference == L"$$$/OQZK/Broken" ? L"<localizedData" : L"<undefined/>"};
    });
    EXPECT_EQ(localizeString(gateway(), L"$$$/OQZK/Known"), L"Known");
    EXPECT_EQ(localizeString(gateway(), L"$$$/OQZK/Unknown"), L"");
    EXPECT_EQ(localizeString(gateway(), L"$$$/OQZK/Broken"), L"");
    const Message request = host.waitFor(applet::kLocalization, L"LocalizeData");
    EXPECT_EQ(request.value(L"/localize/path"), L"C:\\Tessaly\\bin\\resource\\Dictionary");
    EXPECT_EQ(request.sourceInstanceID, L"");
    EXPECT_FALSE(request.isAsync);

    for (const auto& [reply, locale] : {std::pair{L"fr_FR", L"fr_FR"}, {L"", L"en_US"}}) {
        host.on(applet::kLocalization, L"GetLocaleForApplet", reply);
        EXPECT_EQ(getLocaleForApplet(gateway()), locale);
    }
    const Message asked = host.waitFor(applet::kLocalization, L"GetLocaleForApplet");
    EXPECT_EQ(asked.value(L"/localize/appletID"), applet::kLibrary);
    EXPECT_TRUE(asked.value(L"/localize/path").ends_with(L"\\OQZ\\resource\\Dictionary"));
}

TEST_F(Clients, TheLaunchOptionsArePassedOnQuotedAndExactlyOnce) {
    context().launch.commandLineXml.set(
        L"<CommandLineArguments><workflow>a \" --evil=\"1</workflow><mode>x</mode>"
        L"<appID>A</appID><appVersion>1</appVersion><closeWindow>true</closeWindow>"
        L"<instance>2</instance></CommandLineArguments>");
    StringList arguments{L"--mode=\"x\""};
    collectCommandLineArguments(arguments);
    EXPECT_THAT(arguments, ElementsAre(L"--mode=\"x\"", L"--mode=\"x\"",
                                       L"--workflow=\"a \\\" --evil=\\\"1\""));

    arguments.clear();
    collectCommandLineArguments(arguments, {L"--mode=x"});
    EXPECT_THAT(arguments, ElementsAre(L"--workflow=\"a \\\" --evil=\\\"1\""));

    context().launch.commandLineXml.set(L"not xml");
    arguments.clear();
    collectCommandLineArguments(arguments);
    EXPECT_THAT(arguments, IsEmpty());
}

TEST_F(Clients, AClientAddressesItsPeerAndNamesItselfAsTheReceiver) {
    const ClientAddress toCore{.sourceID = L"Me",
                               .sourceVersion = L"2.0",
                               .sourceInstanceID = L"me-1",
                               .targetID = L"CoreThing",
                               .targetVersion = L"3.0",
                               .targetType = targetType::kCore};
    ContainerClient core{toCore, gateway()};
    ClientAddress toApplet = toCore;
    toApplet.targetType.clear();
    ContainerClient applet{toApplet, gateway()};

    core.showStatusBar({.message = L"Busy", .receiver = {L"x", L"y", L"z"}});
    const Message status = host.waitFor(targetType::kCore, L"ShowStatusBar");
    EXPECT_EQ(status.targetID, L"CoreThing");
    EXPECT_TRUE(status.isAsync);
    EXPECT_FALSE(status.mainThread);
    EXPECT_EQ(StatusBar::fromXml(status.xmlData).receiver,
              (ActionReceiverClientInfo{L"Me", L"2.0", L"me-1"}));

    host.on(L"CoreThing", L"GetUserProfileXml", L"");
    host.on(L"CoreThing", L"GetProxyCredentials", L"not xml");
    EXPECT_EQ(applet.getUserProfileXml(), L"");
    const Message profile = host.waitFor(L"CoreThing", L"GetUserProfileXml");
    EXPECT_EQ(profile.targetType, targetType::kApplet);
    EXPECT_EQ(profile.xmlData, L"");
    EXPECT_FALSE(profile.isAsync);
    EXPECT_EQ(applet.getProxyCredentials(), std::nullopt);
    host.on(L"CoreThing", L"GetProxyCredentials", L"<other/>");
    EXPECT_EQ(applet.getProxyCredentials(), ProxyCredentials{});

    // The UI's own client keeps the receiver that the requester named, on the main thread.
    host.clear();
    const AlertData alert{.receiver = {L"AppsPanel_BL", L"1.0", L"p-1"}};
    EXPECT_TRUE(context().uiClient().showAlert(alert));
    const Message shown = host.waitFor(applet::kNativeUI, L"ShowAlert");
    EXPECT_FALSE(shown.isAsync);
    EXPECT_TRUE(shown.mainThread);
    // It was addressed before the host named the library's instance.
    EXPECT_EQ(shown.sourceInstanceID, L"");
    EXPECT_EQ(AlertData::fromXml(shown.xmlData).receiver, alert.receiver);
    context().uiClient().setWaitingSpinner(false);
    const Message spinner = host.waitFor(applet::kNativeUI, L"HideWaitingSpinner");
    EXPECT_TRUE(spinner.mainThread);
    EXPECT_EQ(spinner.xmlData, L"<container/>");
}

}  // namespace
}  // namespace k7
