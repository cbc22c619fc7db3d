#include "core/host/ExternalGateway.h"

#include <memory>

#include "utils/log/Log.h"
#include "utils/log/Secrets.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

const Log log{L"ExternalGateway"};

}  // namespace

ExternalGateway::ExternalGateway() {
    log.trace(L"Constructor...");
}

ExternalGateway::~ExternalGateway() {
    log.trace(L"Destructor...");
}

void ExternalGateway::initialize(std::wstring_view launchXml) {
    const XMLParser launch{launchXml};
    launch.stringValueForXQuery(L"//CommandLineArguments/appletID", appletID_);
    launch.stringValueForXQuery(L"//CommandLineArguments/appletVersion", appletVersion_);
    launch.stringValueForXQuery(L"//CommandLineArguments/appletInstanceID", appletInstanceID_);
    launch.stringValueForXQuery(L"//CommandLineArguments/appletDIR", appletDIR_);
}

void ExternalGateway::setCallbacks(const HostCallbacks& callbacks) {
    callbacks_ = callbacks;
}

std::wstring ExternalGateway::dispatchToHost(const ContainerMessage& message) const {
    if (!callbacks_.send) return {};
    MessageRecord record = message.toHostRecord();
    // The host writes a message it is asked to log as it stands, with any token or password in it.
    if (holdsSecrets(message.xmlData)) record.enableLog = 0;
    ReleaseFn release = nullptr;
    const wchar_t* reply = callbacks_.send(&record, &release);
    if (!reply) return {};
    const std::unique_ptr<const wchar_t, ReleaseFn> owner{release ? reply : nullptr, release};
    return reply;
}

std::wstring ExternalGateway::sendMessage(const ContainerMessage& message) const {
    return dispatchToHost(message);
}

std::wstring ExternalGateway::sendMessageToCore(ContainerMessage message) const {
    message.targetType = targetType::kCore;
    return dispatchToHost(message);
}

std::wstring ExternalGateway::sendSyncMessage(ContainerMessage message) const {
    log.trace(L"sendSyncMessage...");
    return sendAsLibrary(std::move(message), false);
}

std::wstring ExternalGateway::sendSyncMessageToApplet(ContainerMessage message) const {
    log.trace(L"sendSyncMessageToApplet...");
    message.targetType = targetType::kApplet;
    return sendAsLibrary(std::move(message), false);
}

std::wstring ExternalGateway::sendAsyncMessageToApplet(ContainerMessage message) const {
    log.trace(L"sendAsyncMessageToApplet...");
    message.targetType = targetType::kApplet;
    return sendAsLibrary(std::move(message), true);
}

std::wstring ExternalGateway::sendSyncMessageToTarget(const std::wstring& targetID,
                                                      const std::wstring& targetVersion,
                                                      const std::wstring& name,
                                                      const std::wstring& payload,
                                                      const std::wstring& targetInstanceID) const {
    return sendAsLibrary(messageFor(targetID, targetVersion, targetInstanceID, name, payload),
                         false);
}

std::wstring ExternalGateway::sendAsyncMessageToTarget(const std::wstring& name,
                                                       const std::wstring& payload,
                                                       const std::wstring& targetID,
                                                       const std::wstring& targetVersion,
                                                       const std::wstring& targetInstanceID) const {
    return sendAsLibrary(messageFor(targetID, targetVersion, targetInstanceID, name, payload),
                         true);
}

std::wstring ExternalGateway::sendAsLibrary(ContainerMessage message, bool isAsync) const {
    message.sourceID = appletID_;
    message.sourceVersion = appletVersion_;
    message.sourceInstanceID = appletInstanceID_;
    message.isAsync = isAsync;
    return dispatchToHost(message);
}

ContainerMessage ExternalGateway::messageFor(const std::wstring& targetID,
                                             const std::wstring& targetVersion,
                                             const std::wstring& targetInstanceID,
                                             const std::wstring& name,
                                             const std::wstring& payload) const {
    return {.targetType = targetType::kApplet,
            .targetID = targetID,
            .targetVersion = targetVersion,
            .targetInstanceID = targetInstanceID.empty() ? appletInstanceID_ : targetInstanceID,
            .message = name,
            .xmlData = payload};
}

}  // namespace k7
