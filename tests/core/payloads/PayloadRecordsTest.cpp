#include <gmock/gmock.h>

#include "core/payloads/AlertData.h"
#include "core/payloads/AlertWithList.h"
#include "core/payloads/Dock.h"
#include "core/payloads/NotificationIconData.h"
#include "core/payloads/PinData.h"
#include "core/payloads/ProxyCredentials.h"
#include "core/payloads/SelfUpdateData.h"
#include "core/payloads/StatusBar.h"
#include "core/payloads/TrayNotificationData.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

using testing::ElementsAre;

// The names of the root's children, in document order.
StringList childNames(const std::wstring& xml, const wchar_t* query = L"/*/*") {
    StringList names;
    for (const XMLNode& child : XMLParser{xml}.getNodeListForXQuery(query)) {
        names.push_back(child.name());
    }
    return names;
}

TEST(PayloadRecords, AnAlertKeepsItsFieldsButNotItsTitle) {
    const AlertData alert{.visibilityState = AlertVisibility::SignIn,
                          .showIcon = true,
                          .iconType = AlertIconType::Warn,
                          .titleText = L"Title",
                          .alertText = L"a < b & c",
                          .isModal = true,
                          .isAutoRetry = true,
                          .onActionMessage = L"OnRetry",
                          .context = L"<ctx/>",
                          .okText = L"OK",
                          .cancelText = L"Cancel",
                          .receiver = {L"AppsPanel_BL", L"1.0", L"i-2"}};
    const std::wstring xml = alert.toXml();
    EXPECT_THAT(childNames(xml),
                ElementsAre(L"showIcon", L"iconType", L"titleText", L"alertText", L"isModal",
                            L"isAutoRetry", L"onActionMessage", L"context", L"okText",
                            L"cancelText", L"visibilityState", L"ActionReceiverClientInfo"));
    EXPECT_THAT(childNames(xml, L"//ActionReceiverClientInfo/*"),
                ElementsAre(L"id", L"version", L"instanceId"));

    AlertData expected = alert;
    expected.titleText.clear();
    const AlertData read = AlertData::fromXml(xml);
    EXPECT_EQ(read.toXml(), expected.toXml());
    EXPECT_EQ(read.alertText, L"a < b & c");
    EXPECT_EQ(read.receiver, alert.receiver);
}

TEST(PayloadRecords, UnknownNamesReadAsTheDefaults) {
    const AlertData alert = AlertData::fromXml(
        L"<AlertData><visibilityState>sideways</visibilityState><iconType>WARN</iconType>"
        L"<showIcon>TRUE</showIcon><isModal>1</isModal></AlertData>");
    EXPECT_EQ(alert.visibilityState, AlertVisibility::NoNetwork);
    EXPECT_EQ(alert.iconType, AlertIconType::Panel);
    EXPECT_FALSE(alert.showIcon);
    EXPECT_FALSE(alert.isModal);
    const XMLParser written{alert.toXml()};
    EXPECT_EQ(written.valueOf(L"/AlertData/visibilityState"), L"no_network");
    EXPECT_EQ(written.valueOf(L"/AlertData/iconType"), L"panel");

    EXPECT_EQ(
        XMLParser{AlertData{.visibilityState = static_cast<AlertVisibility>(9)}.toXml()}.valueOf(
            L"/AlertData/visibilityState"),
        L"no_network");
    EXPECT_EQ(NotificationIconData::fromXml(L"<NotificationIconData><iconType>Sync</iconType>"
                                            L"</NotificationIconData>")
                  .iconType,
              NotificationIconType::Normal);
    EXPECT_EQ(
        XMLParser{NotificationIconData{.iconType = static_cast<NotificationIconType>(6)}.toXml()}
            .valueOf(L"//iconType"),
        L"normal");
    EXPECT_EQ(TrayNotificationData::fromXml(L"<TrayNotificationData><iconType>app</iconType>"
                                            L"</TrayNotificationData>")
                  .iconType,
              TrayIconType::App);
}

TEST(PayloadRecords, AStatusBarWritesTheTextActionButNeverReadsIt) {
    const StatusBar bar{.imageType = StatusBarImageType::Pause,
                        .message = L"Syncing",
                        .actionType = StatusBarActionType::Text};
    const std::wstring xml = bar.toXml();
    EXPECT_THAT(childNames(xml),
                ElementsAre(L"message", L"progress", L"actionText", L"imageType", L"actionType",
                            L"onActionMessage", L"context", L"ActionReceiverClientInfo"));
    EXPECT_EQ(XMLParser{xml}.valueOf(L"/StatusBar/actionType"), L"text");
    const StatusBar read = StatusBar::fromXml(xml);
    EXPECT_EQ(read.actionType, StatusBarActionType::None);
    EXPECT_EQ(read.imageType, StatusBarImageType::Pause);
    EXPECT_EQ(
        StatusBar::fromXml(L"<StatusBar><actionType>resume</actionType></StatusBar>").actionType,
        StatusBarActionType::Resume);
}

TEST(PayloadRecords, NumbersAndFlagsFollowTheirOwnRules) {
    const PinData pin = PinData::fromXml(L"<PinData><type>error</type></PinData>");
    EXPECT_EQ(pin.type, PinType::Error);
    EXPECT_EQ(pin.index, 0);
    EXPECT_EQ(PinData::fromXml(L"not xml").index, -1);
    EXPECT_EQ(PinData::fromXml(L"<PinData><index>12px</index></PinData>").index, 12);
    EXPECT_EQ(PinData::fromXml(L"<PinData><index>-3</index></PinData>").index, -3);
    EXPECT_EQ(PinData::fromXml(L"<PinData><index>x1</index></PinData>").index, 0);

    const TrayNotificationData tray = TrayNotificationData::fromXml(
        L"<TrayNotificationData><activityRequired>TRUE</activityRequired>"
        L"<contextHasLocalizationInfo>TRUE</contextHasLocalizationInfo></TrayNotificationData>");
    EXPECT_TRUE(tray.activityRequired);
    EXPECT_FALSE(tray.contextHasLocalizationInfo);

    const Dock notXml = Dock::fromXml(L"<Dock");
    EXPECT_TRUE(notXml.showCount);
    EXPECT_EQ(notXml.count, 0);
    const Dock dock = Dock::fromXml(L"<Dock><count>4</count></Dock>");
    EXPECT_FALSE(dock.showCount);
    EXPECT_EQ(dock.count, 4);
    const Dock badge{.showCount = true, .count = 7};
    EXPECT_EQ(badge.toXml(), L"<Dock><showCount>true</showCount><count>7</count></Dock>");
}

TEST(PayloadRecords, AnAlertListShowsAnIconForAnyNameButNone) {
    const AlertWithList alert = AlertWithList::fromXml(
        L"<AlertWithList><type>float</type><iconType>App</iconType><messages>"
        L"<message><heading>1</heading><iconType>warning</iconType></message>"
        L"<message><heading>2</heading><iconType>none</iconType></message>"
        L"<message><heading>3</heading></message>"
        L"<message><heading>4</heading><iconType/></message>"
        L"</messages></AlertWithList>");
    EXPECT_EQ(alert.type, AlertListStyle::Float);
    EXPECT_EQ(alert.iconType, AlertErrorType::App);
    std::vector<std::pair<std::wstring, bool>> entries;
    for (const AlertListMessage& entry : alert.messages) {
        entries.emplace_back(entry.heading, entry.showIcon);
    }
    EXPECT_THAT(entries, ElementsAre(std::pair{L"1", true}, std::pair{L"2", false},
                                     std::pair{L"3", false}, std::pair{L"4", true}));

    const std::wstring xml = alert.toXml();
    EXPECT_THAT(childNames(xml),
                ElementsAre(L"type", L"title", L"heading", L"subHeading", L"picture", L"linkText",
                            L"iconType", L"onActionMessage", L"sendViaMainThread", L"context",
                            L"ActionReceiverClientInfo", L"okText", L"cancelText",
                            L"tertiatyButtonText", L"messages"));
    EXPECT_THAT(childNames(xml, L"//message[1]/*"),
                ElementsAre(L"heading", L"subHeading", L"linkText", L"iconType", L"context",
                            L"onActionMessage"));
    StringList icons;
    XMLParser{xml}.stringValueListForXQuery(L"//message/iconType", icons);
    EXPECT_THAT(icons, ElementsAre(L"warning", L"none", L"none", L"warning"));

    const auto written = [](AlertWithList list) {
        const XMLParser parsed{list.toXml()};
        return std::pair{parsed.valueOf(L"/AlertWithList/type"),
                         parsed.valueOf(L"/AlertWithList/iconType")};
    };
    EXPECT_EQ(written({.type = static_cast<AlertListStyle>(7),
                       .iconType = static_cast<AlertErrorType>(3)}),
              std::pair(std::wstring{L"modal"}, std::wstring{L"AppsError"}));
    EXPECT_EQ(AlertWithList::fromXml(L"<AlertWithList><type>Modal</type><iconType>3</iconType>"
                                     L"</AlertWithList>")
                  .iconType,
              AlertErrorType::AppsError);
}

TEST(PayloadRecords, SelfUpdateArgumentsAreWrittenInKeyOrder) {
    const SelfUpdateData data{.arguments = {{L"b", L"2"}, {L"a", L"1 & 2"}}};
    const std::wstring xml = data.toXml();
    StringList keys;
    XMLParser{xml}.stringValueListForXQuery(L"/SelfUpdateData/arguments/argument/key", keys);
    EXPECT_THAT(keys, ElementsAre(L"a", L"b"));
    EXPECT_EQ(SelfUpdateData::fromXml(xml).arguments, data.arguments);
}

TEST(PayloadRecords, ProxyCredentialsAreReadFromAnyDocument) {
    ProxyCredentials credentials{.user = L"old", .password = L"old"};
    EXPECT_TRUE(credentials.initFromXml(L"<other/>"));
    EXPECT_EQ(credentials, ProxyCredentials{});
    credentials.user = L"old";
    EXPECT_FALSE(credentials.initFromXml(L"proxy"));
    EXPECT_EQ(credentials, ProxyCredentials{});

    const ProxyCredentials typed{.user = L"ada", .password = L"p<w>"};
    EXPECT_THAT(childNames(typed.toXml()), ElementsAre(L"proxy-user", L"proxy-password"));
    EXPECT_TRUE(credentials.initFromXml(typed.toXml()));
    EXPECT_EQ(credentials, typed);
}

}  // namespace
}  // namespace k7
