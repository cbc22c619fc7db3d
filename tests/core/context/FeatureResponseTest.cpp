#include "core/context/ApplicationContext.h"
#include "tests/support/ClientTest.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

std::wstring entry(const std::wstring& feature, const std::wstring& state,
                   const std::wstring& data = {}) {
    XmlElement element{L"feature-entry"};
    element.attribute(L"id", L"com.orvex.qebo.oqz.v1." + feature);
    if (!state.empty()) element.attribute(L"state", state);
    if (!data.empty()) element.add(L"data", data);
    return element.toString();
}

std::wstring response(const StringList& entries) {
    std::wstring text = L"<feature-response>";
    for (const std::wstring& one : entries) text += one;
    return text + L"</feature-response>";
}

class FeatureResponse : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }

    static ApplicationContext& context() { return ApplicationContext::getInstance(); }
    std::wstring toUI(const std::wstring& name) {
        host.settle();
        const auto sent = host.sent(applet::kNativeUI, name);
        return sent.empty() ? L"(none)" : sent.back().xmlData;
    }
};

TEST_F(FeatureResponse, SetsTheSwitchesAndTellsTheUI) {
    const std::wstring text = response({
        entry(L"files", L"ENABLED"),
        entry(L"useCDNUrl", L"TRUE"),
        entry(L"useSluvane", L"enabled"),
        entry(L"showAlwaysUpToDateCheckbox", L"true"),
        entry(L"alwaysUpToDateDefaultPreference", L"off"),
        entry(L"kvd.enabled", L""),
        entry(L"kvd.autoMountEnabled", L"DISABLED"),
        entry(L"performExponentialBackoff", L"TRUE"),
        entry(L"AvatarFeature", L"Enabled"),
        entry(L"maxLockoutInSec", L"ENABLED", L"30 seconds"),
        entry(L"maxLockoutInSec", L"ENABLED"),
        entry(L"kvd.preferences", L"ENABLED",
              L"<host>drive.test</host><port>443</port><usessl>true</usessl>"
              L"<driveletter>K</driveletter><damroot>/assets</damroot>"),
        entry(L"selfupdate", L"ENABLED", L"4.7.0.12"),
        entry(L"appsActions", L"ENABLED",
              L"<actionLists><actionList id=\"install\"><actions phase=\"pre\"><a/></actions>"
              L"</actionList></actionLists>"),
        entry(L"appsActions", L"ENABLED",
              L"<actionLists><actionList id=\"install\"><actions phase=\"post\"/></actionList>"
              L"<actionList id=\"remove\"><actions phase=\"post\"/></actionList></actionLists>"),
        entry(L"unknownFeature", L"ENABLED"),
        entry(L"devicePushEnabled", L"ENABLED"),
    });
    context().devicePush.devicePushStatus.set({{L"DisableDevicePush", L"<data/>"}});
    ASSERT_TRUE(context().processFeatureResponse(text));
    EXPECT_EQ(host.waitFor(applet::kNativeUI, L"UserContextData").xmlData, text);

    const FeatureSwitches& features = context().features;
    EXPECT_TRUE(features.useCdnUrl);
    EXPECT_FALSE(features.useSluvane);
    EXPECT_TRUE(features.showAlwaysUpToDateCheckbox);
    EXPECT_FALSE(features.alwaysUpToDateDefault);
    EXPECT_TRUE(features.kvdEnabled);
    EXPECT_FALSE(features.kvdAutoMountEnabled);
    EXPECT_FALSE(features.exponentialBackoffEnabled);
    EXPECT_FALSE(features.avatarFeatureEnabled);
    EXPECT_EQ(features.maxLockoutSeconds, 30);
    EXPECT_EQ(context().update.selfUpdateVersion.copy(), L"4.7.0.12");
    EXPECT_THAT(
        features.appsActions.copy(),
        ElementsAre(
            Pair(L"install", ElementsAre(Pair(L"pre", L"<actions phase=\"pre\"><a/></actions>"))),
            Pair(L"remove", ElementsAre(Pair(L"post", testing::_)))));

    EXPECT_TRUE(features.devicePushEnabled);
    // The library's own handler then tells the notification engine, with nothing to repeat.
    const testbed::Message toSelf = host.waitFor(L"HandleDevicePushNotificationStatus");
    EXPECT_EQ(toSelf.targetID, applet::kLibrary);
    EXPECT_EQ(toSelf.targetInstanceID, testbed::TestHost::kInstanceID);
    EXPECT_EQ(host.waitFor(applet::kNotificationEngine, L"DisableDevicePush").xmlData, L"<data/>");
    host.settle();
    EXPECT_EQ(host.sent(applet::kNotificationEngine, L"DisableDevicePush").size(), 1u);

    EXPECT_EQ(toUI(L"FilesEnabled"), L"<value>true</value>");
    EXPECT_EQ(toUI(L"updateAlwaysUpToDateCheckBox"),
              L"<message><featureState>enabled</featureState></message>");
    EXPECT_EQ(toUI(L"VozKvdEnabled"), L"<value>true</value>");
    EXPECT_EQ(toUI(L"VozAutoMountEnabled"), L"<value>false</value>");
    EXPECT_EQ(toUI(L"VozKvdPreferences"),
              L"<VozKvdPreferences><kvdHost>drive.test</kvdHost><kvdPort>443</kvdPort>"
              L"<kvdDrive>K</kvdDrive><kvdUseSsl>true</kvdUseSsl><damRoot>/assets</damRoot>"
              L"</VozKvdPreferences>");
}

TEST_F(FeatureResponse, LaterEntriesWinAndOddDataIsReadAsThePartsSay) {
    const struct {
        StringList entries;
        int32_t lockout;
        const wchar_t* version;
    } cases[] = {
        {{entry(L"maxLockoutInSec", L"ENABLED", L"x12")}, 0, L""},
        {{entry(L"maxLockoutInSec", L"DISABLED", L"12")}, 1, L""},
        {{entry(L"maxLockoutInSec", L"ENABLED", L"7"), entry(L"maxLockoutInSec", L"ENABLED", L"9")},
         9,
         L""},
        {{entry(L"useSluvane", L"ENABLED"), entry(L"selfupdate", L"ENABLED", L"5.0")}, 1, L""},
        {{entry(L"selfupdate", L"ENABLED", L"5.0"), entry(L"useSluvane", L"ENABLED")}, 1, L""},
    };
    for (const auto& example : cases) {
        context().features.maxLockoutSeconds = 1;
        context().features.useSluvane = false;
        context().update.selfUpdateVersion.set({});
        EXPECT_TRUE(context().processFeatureResponse(response(example.entries)));
        EXPECT_EQ(context().features.maxLockoutSeconds, example.lockout);
        EXPECT_EQ(context().update.selfUpdateVersion.copy(), example.version);
    }

    context().processFeatureResponse(
        response({entry(L"kvd.preferences", L"ENABLED", L"<host>unclosed")}));
    EXPECT_EQ(toUI(L"VozKvdPreferences"),
              L"<VozKvdPreferences><kvdHost/><kvdPort/><kvdDrive/><kvdUseSsl/><damRoot/>"
              L"</VozKvdPreferences>");
}

TEST_F(FeatureResponse, MalformedDataChangesNothing) {
    for (const wchar_t* text : {L"", L"<feature-response><feature-entry", L"not xml"}) {
        EXPECT_FALSE(context().processFeatureResponse(text));
    }
    const std::wstring oddEntries = response({
        L"<feature-entry state=\"ENABLED\"/>",
        L"<feature-entry id=\"com.orvex.qebo.oqz.v1.\"/>",
        entry(L"appsActions", L"ENABLED", L"<actionLists><actionList"),
    });
    EXPECT_TRUE(context().processFeatureResponse(oddEntries));

    const FeatureSwitches& features = context().features;
    EXPECT_FALSE(features.useCdnUrl);
    EXPECT_TRUE(features.kvdEnabled);
    EXPECT_EQ(features.maxLockoutSeconds, 1);
    EXPECT_THAT(features.appsActions.copy(), IsEmpty());
    EXPECT_EQ(toUI(L"FilesEnabled"), L"(none)");
}

}  // namespace
}  // namespace k7
