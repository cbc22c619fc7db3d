// Registers the machine with the device registry, so that push notifications can reach it.
#include "core/DeviceRegistry.h"
#include "core/JSManager.h"
#include "core/Version.h"
#include "core/clients/PrefsClient.h"
#include "core/context/ApplicationContext.h"
#include "identity/UserProfileData.h"
#include "messages/handlers/Handlers.h"
#include "utils/LocaleUtils.h"
#include "utils/OSUtils.h"
#include "utils/StringUtils.h"
#include "utils/TimeUtils.h"
#include "utils/json/JsonUtils.h"
#include "utils/json/Xml2Json.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7::handlers {
namespace {

const Log uploadLog{L"UploadDataToQRB"};
const Log successLog{L"SelfUpdateStateMachine"};

constexpr auto kGuidName = L"QRBGuid";

// What the root element becomes in JSON.
std::optional<Json::Value> jsonOfRoot(const std::wstring& xml) {
    const auto document = parseJson(xml2json(StringUtils::wideToUTF8String(xml)).value_or(""));
    if (!document || document->empty()) return std::nullopt;
    return *document->begin();
}

// An element that is missing becomes an array of one null, not an empty one.
Json::Value asArray(const Json::Value& value) {
    if (value.isArray()) return value;
    Json::Value array;
    array.append(value);
    return array;
}

std::wstring buildDeviceXml(const UserProfile& user, const std::wstring& pushDeviceId) {
    XmlElement root{L"root"};
    if (!user.deviceName.empty()) root.add(L"device-name", user.deviceName);
    root.add(L"device-platform", L"Windows");
    if (!pushDeviceId.empty()) root.add(L"push-device-id", pushDeviceId);
    return root.add(L"device-type", L"Desktop")
        .add(L"device-os", OSUtils::getOSName())
        .add(L"device-os-version", OSUtils::getOSVersionString())
        .add(L"device-locale", LocaleUtils::getUILocale())
        .add(L"provisioning-device-id", user.deviceId)
        .toString();
}

// The list with the client itself as its last application. Empty when it is not XML.
std::wstring buildApplicationsXml(const std::wstring& applications) {
    XMLParser list{applications.empty() ? L"<applications/>" : applications};
    if (!list) return {};
    XMLNode client = XMLParser{xmlOf(L"application", {{L"sapcode", L"TRVQ"},
                                                      {L"version", getLibraryVersion()},
                                                      {L"locale", LocaleUtils::getUILocale()}})}
                         .getRootNode();
    list.addChildToNode(client, list.getRootNode());
    return list.getXMLString();
}

std::wstring buildUploadBody(const std::wstring& deviceXml, const std::wstring& applications) {
    log.trace(L"UploadDataToQRB: Request body is %s", deviceXml);
    auto body = jsonOfRoot(deviceXml);
    if (!body) {
        uploadLog.warn(L"Cannot process request. Not able to parse json payload");
        return {};
    }
    (*body)["timezone-offset"] = TimeUtils::getUTCOffsetMillis();
    if (const auto list = jsonOfRoot(buildApplicationsXml(applications))) {
        (*body)["applications"] = asArray(jsonMember(*list, "application"));
        (*body)["incompatible-applications"] =
            asArray(jsonMember(*list, "incompatible-application"));
    } else {
        uploadLog.warn(L"Cannot process request. Not able to parse apps json payload");
    }

    std::wstring text = writeWideJson(*body);
    log.trace(L"UploadDataToQRB: JSON to be uplaoded is %s", text);
    log.info(L"UploadDataToQRB: Request body is %s", text);
    return text;
}

std::optional<std::wstring> guidIn(const HttpResponse& response) {
    if (!response.ok()) {
        log.warn(L"UploadDataToQRB: Request to server failed  retStatus= %d", response.code());
        return std::nullopt;
    }
    if (response.body.empty()) return std::nullopt;
    const auto answer = parseJson(response.body);
    if (!answer) {
        uploadLog.warn(L"Cannot parse the out response form http request");
        return std::nullopt;
    }
    std::wstring guid = jsonText(*answer, "deviceId");
    successLog.info(L"UploadDataToQRB: Request successful to QRB. Return GUID is %s", guid);
    return guid;
}

std::wstring uploadDataToQRB(const ContainerMessage& message) {
    log.info(L"Inside: UploadDataToQRB");
    auto& context = ApplicationContext::getInstance();
    if (!context.isUserSignedIn()) {
        log.warn(L"UploadDataToQRB: Current User Access-Token is invalid. Ignoring the request");
        return {};
    }
    UserProfileData& profile = context.getUserProfileData();
    const UserProfile user = profile.copy();
    if (user.deviceId.empty()) {
        log.warn(L"UploadDataToQRB: Provisioning Device ID is not available. Ignoring the request");
        return {};
    }

    const std::wstring device = buildDeviceXml(user, context.devicePush.pushDeviceId.copy());
    const auto guid =
        guidIn(askDeviceRegistry(context, {.verb = L"POST",
                                           .accessToken = user.accessToken,
                                           .deviceId = user.qrbGuid,
                                           .body = buildUploadBody(device, message.xmlData)}));
    if (!guid) return user.qrbGuid;
    const bool isNew = std::exchange(profile.edit()->qrbGuid, *guid) != *guid;
    if (isNew) context.getAppPrefs().setValue(kGuidName, *guid);
    return *guid;
}

void populateQRBGuid(ApplicationContext& context, bool reRegister) {
    log.trace(L"Inside populateQRBGuid");
    const std::wstring stored = context.getAppPrefs().getValue(kGuidName);
    context.getUserProfileData().edit()->qrbGuid = stored;
    log.info(L"Inside populateQRBGuid - Found following QRB Guid in preferences %s", stored);
    if (reRegister) {
        log.trace(L"Inside populateQRBGuid: Re-Registration Request");
        uploadDataToQRB({});
    } else if (stored.empty()) {
        log.trace(
            L"Inside populateQRBGuid: QRB Guid is not found in preferences. So making call to server with empty data to get it...");
        uploadDataToQRB({});
    }

    const std::wstring payload =
        xmlOf(L"data", {{kGuidName, context.getUserProfileData().copy().qrbGuid}});
    context.jsManager().sendMessageToJSContainer(L"UpdateQRBGuid", payload);
    context.sendAsyncMessageToUINative(L"UpdateQRBGuid", payload);
}

std::wstring deviceRegistered(const ContainerMessage& message) {
    log.info(L"Inside DeviceRegistered");
    auto& context = ApplicationContext::getInstance();
    const std::wstring id = XMLParser{message.xmlData}.valueOf(L"//device-id");
    const bool changed = !id.empty() && context.devicePush.pushDeviceId.exchange(id) != id;
    if (changed) {
        log.info(L"PushDeviceID has been changed. Making another call to QRB for Re-Registration");
        context.getAppPrefs().setValue(L"PushDeviceID", id);
    }
    populateQRBGuid(context, changed);
    return L"true";
}

std::wstring deviceUnRegistered(const ContainerMessage& /*message*/) {
    log.info(L"Inside DeviceUnRegistered");
    ApplicationContext::getInstance().clearPushDeviceId();
    return L"true";
}

std::wstring handleDevicePushNotificationStatus(const ContainerMessage& /*message*/) {
    log.info(L"Inside HandleDevicePushNotificationStatus");
    ApplicationContext::getInstance().disableDevicePush();
    return L"true";
}

std::wstring isQRBServiceEnabled(const ContainerMessage& /*message*/) {
    return L"true";
}

}  // namespace

Routes deviceRegistrationRoutes() {
    return {
        {L"UploadDataToQRB", uploadDataToQRB},
        {L"isQRBServiceEnabled", isQRBServiceEnabled},
        {L"HandleDevicePushNotificationStatus", handleDevicePushNotificationStatus},
        {L"DeviceRegistered", deviceRegistered},
        {L"DeviceUnRegistered", deviceUnRegistered},
    };
}

}  // namespace k7::handlers
