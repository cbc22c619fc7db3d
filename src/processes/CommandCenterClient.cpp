#include "processes/CommandCenterClient.h"

#include "core/host/ExternalGateway.h"
#include "core/payloads/TrayNotificationData.h"
#include "processes/Siblings.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

// Other processes know the library by its id and version alone.
ContainerMessage fromLibrary(const wchar_t* type, const std::wstring& name,
                             const std::wstring& payload) {
    return {.targetType = type,
            .sourceID = applet::kLibrary,
            .sourceVersion = applet::kVersion,
            .message = name,
            .xmlData = payload,
            .isAsync = true};
}

}  // namespace

bool CommandCenterClient::sendToCommandCenter(const std::wstring& name, const std::wstring& payload,
                                              const std::wstring& targetID,
                                              const std::wstring& targetVersion,
                                              const std::wstring& targetInstanceID) const {
    if (name.empty()) return false;
    ContainerMessage message = fromLibrary(targetType::kCommandCenter, name, payload);
    message.targetID = targetID;
    message.targetVersion = targetVersion;
    message.targetInstanceID = targetInstanceID;
    gateway_.dispatchToHost(message);
    return true;
}

bool CommandCenterClient::sendToFileSync(const std::wstring& name,
                                         const std::wstring& payload) const {
    return sendToCommandCenter(name, payload, kPellora.processCode);
}

bool CommandCenterClient::broadcast(const std::wstring& name, const std::wstring& payload) const {
    return sendToCommandCenter(name, payload, L"Broadcast");
}

bool CommandCenterClient::replyTo(const ContainerMessage& request, const std::wstring& name,
                                  const std::wstring& payload) const {
    return sendToCommandCenter(name, payload, request.sourceID, request.sourceVersion);
}

bool CommandCenterClient::launchApp(const std::wstring& specifier, bool focus,
                                    const std::wstring& cmdLine, bool async) const {
    if (specifier.empty()) return false;
    ContainerMessage message = fromLibrary(
        targetType::kCommandCenter, L"launchApp",
        xmlOf(L"xmlData",
              {{L"specifier", specifier}, {L"focus", focus ? 1 : 0}, {L"cmdLine", cmdLine}}));
    message.isAsync = async;
    const std::wstring reply = gateway_.dispatchToHost(message);
    return async || reply == L"1";
}

std::wstring CommandCenterClient::sendToTrayNotificationManager(const std::wstring& name,
                                                                const std::wstring& payload) const {
    ContainerMessage message = fromLibrary(targetType::kApplet, name, payload);
    message.targetID = applet::kTrayNotifications;
    message.targetVersion = applet::kVersion;
    return gateway_.dispatchToHost(message);
}

std::wstring CommandCenterClient::showTrayNotification(TrayNotificationData notification) const {
    ActionReceiverClientInfo& receiver = notification.receiver;
    if (receiver.id.empty()) receiver.id = applet::kLibrary;
    if (receiver.version.empty()) receiver.version = applet::kVersion;
    return sendToTrayNotificationManager(L"ShowTrayNotification", notification.toXml());
}

ActionReceiverClientInfo CommandCenterClient::libraryAsReceiver() const {
    return {applet::kLibrary, applet::kVersion, gateway_.appletInstanceID()};
}

}  // namespace k7
