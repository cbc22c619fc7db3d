// Commands from the notification service and from the file-synchronisation process. A remote
// command takes two messages: a signal names a notification, and its data follows on request.
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/SignInStateMachine.h"
#include "messages/SelfUpdateLaunch.h"
#include "messages/handlers/Handlers.h"
#include "messages/workflows/UserData.h"
#include "processes/PelloraHandler.h"
#include "selfupdate/SelfUpdatePolicy.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/StringUtils.h"
#include "utils/json/JsonUtils.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7::handlers {
namespace {

constexpr auto kSelfUpdateData = L"oqzk.app.SelfUpdateCommandNotificationData";
constexpr auto kForceSelfUpdateData = L"oqzk.app.ForceSelfUpdateCommandNotificationData";
constexpr auto kFeatureData = L"oqzk.app.FeatureCommandNotificationData";
constexpr auto kSignOutData = L"oqzk.app.SignOutCommandNotificationData";

constexpr auto kNotificationId = L"//notification-ids/notification-id";
constexpr int64_t kSecondsBetweenSelfUpdates = 300;

void requestNotificationData(const XMLParser& signal, const wchar_t* responseName) {
    XmlElement request{
        L"NEMessage",
        {{L"request-context", responseName},
         {L"requestor-namespace", responseName},
         {L"notification-ids", {{L"notification-id", signal.valueOf(kNotificationId)}}}}};
    request.attribute(L"action", L"GetDataByID");
    ApplicationContext::getInstance().getExternalGateway().sendAsyncMessageToTarget(
        L"oqzk.notifications", request.toString(), applet::kNotificationClient, applet::kVersion);
}

bool namesNotification(const XMLParser& signal, const wchar_t* request,
                       const wchar_t* idIsMissing = L"\"\" field absent") {
    if (!signal) {
        log.warn(L"Cannot process %s request. Input XML is not valid!!", request);
        return false;
    }
    if (signal.nodeExistsXQuery(kNotificationId)) return true;
    log.warn(L"%s. Cannot process %s request", idIsMissing, request);
    return false;
}

// In seconds since 1970.
std::optional<int64_t> startTimeOf(const std::wstring& notification) {
    const XMLParser xml{notification};
    if (!xml) {
        log.warn(L"Cannot process request. Input Notification Data XML is not valid!!");
        return std::nullopt;
    }
    if (!xml.nodeExistsXQuery(L"//notification/payload")) {
        log.warn(L"Cannot process request. Payload tag is missing in the notification xml");
        return std::nullopt;
    }
    const auto payload = parseJson(xml.valueOf(L"//notification/payload"));
    if (!payload) {
        log.warn(L"Cannot process request. Not able to parse json payload");
        return std::nullopt;
    }
    // The service sends its milliseconds as a string.
    const Json::Value& start =
        findJsonPath(*payload, "filter-info.additional-info.start-timestamp");
    if (!start.isString() || jsonText(start).empty()) {
        log.warn(L"Cannot process request. Start timestamp is not provided in payload json");
        return std::nullopt;
    }
    return StringUtils::toInt64(jsonText(start)) / 1000;
}

// The service repeats its notifications to every new sign-in, which must not act on them again.
bool isNotificationNewerThanLastAction(const std::wstring& notification) {
    const auto start = startTimeOf(notification);
    if (!start) return false;
    const int64_t lastAction = ApplicationContext::getInstance().session.signInCompletedAt;
    if (*start > lastAction) return true;
    log.warn(
        L"Ignoring current oqz command. Notification is issued before the last action time. Last Action time = %lu",
        static_cast<unsigned long>(lastAction));
    return false;
}

// False when the last launch is too recent.
bool triggerSelfUpdate(bool isForced) {
    const Log triggerLog{L"PelaTriggerSelfUpdateRequest"};
    log.info(L"Inside: PelaTriggerSelfUpdateRequest..");
    ApplicationContext& context = ApplicationContext::getInstance();
    SelfUpdateStateMachine& selfUpdate = context.selfUpdateStateMachine();

    const int64_t lastLaunch = context.update.lastSelfUpdateLaunchAt;
    const int64_t now = secondsSinceEpoch();
    if (lastLaunch != 0 && now - lastLaunch < kSecondsBetweenSelfUpdates) {
        triggerLog.trace(
            L"Ignoring this selfupdate trigger request. Last triggered selfupdate timestamp = %lu is within 5min from the current timestamp = %lu",
            static_cast<unsigned long>(lastLaunch), static_cast<unsigned long>(now));
        return false;
    }
    if (!context.isUserSignedIn() || context.update.pendingSelfUpdateLaunch ||
        selfUpdate.isRunning())
        return true;

    triggerLog.trace(L"Triggering selfupdate request.");
    fetchUserContextFromServer(/*forAssetDrive=*/false, /*passThrough=*/false);
    if (context.initializeSluvane() && isSelfUpdateEnabled()) {
        if (isForced) selfUpdate.setTriggeredByFileSync();
        selfUpdate.launchWorkflow(getZNTAVOLibraryPath(), /*onLoadCheck=*/false,
                                  /*useAllServicesData=*/false);
    }
    return true;
}

std::wstring pelaTriggerSelfUpdateRequest(const ContainerMessage& message) {
    return boolText(triggerSelfUpdate(message.xmlData == L"true"));
}

std::wstring selfUpdateCheckCommand(const ContainerMessage& message) {
    constexpr auto kSubType = L"//notifications-signal/notification-signal/@sub-type";
    log.info(L"Inside: SelfUpdateCheckControlCommand..");
    const XMLParser signal{message.xmlData};
    if (!namesNotification(signal, L"self-update", L"\"notification-id\" field is absent"))
        return {};
    if (!signal.nodeExistsXQuery(kSubType)) {
        log.warn(L"\"subtype\" field is absent. Cannot process self-update request");
        return {};
    }
    const bool isForced = signal.valueOf(kSubType) == L"action.forceSelfUpdate.check";
    requestNotificationData(signal, isForced ? kForceSelfUpdateData : kSelfUpdateData);
    return L"true";
}

std::wstring obeySelfUpdateCommand(const ContainerMessage& message, bool isForced) {
    log.info(L"Inside: isSelfUpdateNotificationHandleRequired..");
    if (!isNotificationNewerThanLastAction(message.xmlData)) return {};
    triggerSelfUpdate(isForced);
    return L"true";
}

std::wstring selfUpdateCommandData(const ContainerMessage& message) {
    log.info(L"Inside: SelfUpdateControlCommandHandler..");
    return obeySelfUpdateCommand(message, /*isForced=*/false);
}

std::wstring forceSelfUpdateCommandData(const ContainerMessage& message) {
    log.info(L"Inside: ForceSelfUpdateControlCommandHandler..");
    return obeySelfUpdateCommand(message, /*isForced=*/true);
}

std::wstring featureCheckCommand(const ContainerMessage& message) {
    log.info(L"Inside: FeatureCheckControlCommand..");
    const XMLParser signal{message.xmlData};
    if (!namesNotification(signal, L"feature")) return {};
    requestNotificationData(signal, kFeatureData);
    return L"true";
}

std::wstring featureCommandData(const ContainerMessage& message) {
    log.info(L"Inside: FeatureCheckControlCommandHandler..");
    if (!isNotificationNewerThanLastAction(message.xmlData)) return {};
    if (ApplicationContext::getInstance().isUserSignedIn()) {
        Log{L"FeatureCheckControlCommandHandler"}.trace(L"Triggering feature check request.");
        fetchUserContextFromServer(/*forAssetDrive=*/false, /*passThrough=*/false);
    }
    return L"true";
}

std::wstring signOutCommand(const ContainerMessage& message) {
    log.info(L"Inside: SignOutControlCommand..");
    if (ApplicationContext::getInstance().quit.quitting) return {};
    const XMLParser signal{message.xmlData};
    if (namesNotification(signal, L"sign-out")) requestNotificationData(signal, kSignOutData);
    return {};
}

std::wstring signOutCommandData(const ContainerMessage& message) {
    log.info(L"Inside: SignOutControlCommandNotificationHandler..");
    ApplicationContext& context = ApplicationContext::getInstance();
    if (context.quit.quitting || !isNotificationNewerThanLastAction(message.xmlData)) return {};

    Log{L"SignOutControlCommandNotificationHandler"}.info(L"Triggering signout request.");
    context.signInStateMachine().failWithGenericError();
    return {};
}

std::wstring restartPellora(const ContainerMessage& /*message*/) {
    log.info(L"Inside: RestartPellora..");
    ApplicationContext::getInstance().pelloraHandler().restartPellora();
    return L"true";
}

}  // namespace

Routes remoteCommandRoutes() {
    return {
        {L"sync.out.broadcast.app.needsupdate", pelaTriggerSelfUpdateRequest},
        {L"oqzk.app.SelfUpdateCheckCommand", selfUpdateCheckCommand},
        {kSelfUpdateData, selfUpdateCommandData},
        {kForceSelfUpdateData, forceSelfUpdateCommandData},
        {L"oqzk.app.FeatureCheckCommand", featureCheckCommand},
        {kFeatureData, featureCommandData},
        {L"oqzk.app.SignOutCommand", signOutCommand},
        {kSignOutData, signOutCommandData},
        {L"RestartPellora", restartPellora},
    };
}

}  // namespace k7::handlers
