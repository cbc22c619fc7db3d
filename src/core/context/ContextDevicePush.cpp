// The machine's push identity, as the device registry and the notification engine know it.
#include "core/DeviceRegistry.h"
#include "core/JSManager.h"
#include "core/clients/PrefsClient.h"
#include "core/context/ApplicationContext.h"
#include "identity/UserProfileData.h"
#include "processes/KPZClient.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"ApplicationContext"};

constexpr auto kPushDeviceIdKey = L"PushDeviceID";

}  // namespace

void ApplicationContext::deRegisterDeviceFromQRB() {
    if (!isUserSignedIn()) {
        log.warn(
            L"deRegisterDeviceFromQRB: Current User Access-Token is invalid. Ignoring the request");
        return;
    }
    const UserProfile user = getUserProfileData().copy();
    if (user.qrbGuid.empty()) {
        log.warn(L"deRegisterDeviceFromQRB: Current qrbGuid is invalid. Ignoring the request");
        return;
    }
    // The registry ignores the body, but has always been sent this one.
    if (askDeviceRegistry(*this, {.verb = L"DELETE",
                                  .accessToken = user.accessToken,
                                  .deviceId = user.qrbGuid,
                                  .body = L"test"})
            .ok()) {
        log.info(L"deRegisterDeviceFromQRB: Device successfully deregistered");
    } else {
        log.warn(L"deRegisterDeviceFromQRB: Device didn't successfully deregistered");
    }
    getAppPrefs().clearValue(L"QRBGuid");
}

void ApplicationContext::clearPushDeviceId() {
    getAppPrefs().clearValue(kPushDeviceIdKey);
    devicePush.pushDeviceId.set({});
}

void ApplicationContext::setDeviceTokenForPushNotifications(const std::wstring& token) {
    if (devicePush.machineDeviceToken.exchange(token) == token) {
        log.info(
            L"Inside setDeviceTokenForPushNotifications: Current machine device-Token is same. Ignoring any action. ");
        return;
    }
    sendMachineDeviceToken();
    getAppPrefs().setValue(L"MachineDeviceToken", token, true);
}

void ApplicationContext::sendMachineDeviceToken() {
    const std::wstring token = devicePush.machineDeviceToken.copy();
    if (token.empty() || getUserProfileData().accessToken().empty() || !jsManager().isLoaded())
        return;
    KPZClient::sendToPXREngine(L"UpdateMachineDeviceToken",
                               xmlOf(L"data", {{L"machineDeviceToken", token}}));
}

void ApplicationContext::disableDevicePush() {
    constexpr auto kMessage = L"DisableDevicePush";
    const std::wstring deviceId = getAppPrefs().getValue(kPushDeviceIdKey);
    devicePush.pushDeviceId.set(deviceId);
    XmlElement data{L"data"};
    if (!features.devicePushEnabled) data.add(L"reason", L"FeatureDisabled");
    if (!deviceId.empty()) data.add(L"pushDeviceID", deviceId);
    const std::wstring payload = data.toString();

    const auto status = devicePush.devicePushStatus.lock();
    if (!status->empty())
        KPZClient::sendToPXREngine(status->begin()->first, status->begin()->second);
    (*status)[kMessage] = payload;
    KPZClient::sendToPXREngine(kMessage, payload);
}

}  // namespace k7
