/*
 * Sends the library's messages to the host through the callback that the host supplied, and
 * returns the replies as strings of its own. The send methods all end in `dispatchToHost` and
 * differ in what they fill in: `sendMessage` nothing, `sendMessageToCore` the target type, and
 * those that pass through `sendAs` the library's identity and the async flag. `setCallbacks` has
 * to come before the first send, which otherwise yields an empty reply, and `initialize` before a
 * send that carries the identity.
 */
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

// The values are gathered in a copy and set in one step, so a thread that sends meanwhile sees the
// old identity or the new one, not a mixture.
void ExternalGateway::initialize(std::wstring_view launchXml) {
    const XMLParser launch{launchXml};
    Identity identity = identity_.copy();
    launch.stringValueForXQuery(L"//CommandLineArguments/appletID", identity.appletID);
    launch.stringValueForXQuery(L"//CommandLineArguments/appletVersion", identity.appletVersion);
    launch.stringValueForXQuery(L"//CommandLineArguments/appletInstanceID",
                                identity.appletInstanceID);
    launch.stringValueForXQuery(L"//CommandLineArguments/appletDIR", identity.appletDIR);
    // The host does not initialise twice at once, so nothing is lost between the copy and this.
    identity_.set(std::move(identity));
}

void ExternalGateway::setCallbacks(const HostCallbacks& callbacks) {
    callbacks_.set(callbacks);
}

std::wstring ExternalGateway::dispatchToHost(const ContainerMessage& message) const {
    // The lock is released at the end of this statement, so the host may call back into the
    // gateway while `send` runs.
    const HostSendFn send = callbacks_.lock()->send;
    if (!send) return {};
    MessageRecord record = message.toHostRecord();
    // The host writes a message it is asked to log as it stands, with any token or password in it.
    if (holdsSecrets(message.xmlData)) record.enableLog = 0;
    ReleaseFn release = nullptr;
    const wchar_t* reply = send(&record, &release);
    if (!reply) return {};
    // Releases the reply on return, after it has been copied into the result. When the host gives
    // no release function, the owner holds null and leaves the reply alone.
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

// Leaves `targetType` to the caller; unset, it goes out as "Invalid".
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
    // One copy of the identity serves both the source and the default target instance, so the two
    // agree even if `initialize` runs meanwhile.
    const Identity own = identity_.copy();
    return sendAs(own, messageFor(own, targetID, targetVersion, targetInstanceID, name, payload),
                  false);
}

// Takes the name and payload first, where `sendSyncMessageToTarget` takes the target first. All
// the parameters have the same type, so the compiler does not notice a swap.
std::wstring ExternalGateway::sendAsyncMessageToTarget(const std::wstring& name,
                                                       const std::wstring& payload,
                                                       const std::wstring& targetID,
                                                       const std::wstring& targetVersion,
                                                       const std::wstring& targetInstanceID) const {
    const Identity own = identity_.copy();
    return sendAs(own, messageFor(own, targetID, targetVersion, targetInstanceID, name, payload),
                  true);
}

std::wstring ExternalGateway::sendAsLibrary(ContainerMessage message, bool isAsync) const {
    return sendAs(identity_.copy(), std::move(message), isAsync);
}

std::wstring ExternalGateway::sendAs(const Identity& own, ContainerMessage message,
                                     bool isAsync) const {
    // Replaces whatever source the caller has put into the message.
    message.sourceID = own.appletID;
    message.sourceVersion = own.appletVersion;
    message.sourceInstanceID = own.appletInstanceID;
    message.isAsync = isAsync;
    return dispatchToHost(message);
}

ContainerMessage ExternalGateway::messageFor(const Identity& own, const std::wstring& targetID,
                                             const std::wstring& targetVersion,
                                             const std::wstring& targetInstanceID,
                                             const std::wstring& name,
                                             const std::wstring& payload) {
    // With an own instance of "7", an empty `targetInstanceID` becomes "7", while "3" stays "3".
    return {.targetType = targetType::kApplet,
            .targetID = targetID,
            .targetVersion = targetVersion,
            .targetInstanceID = targetInstanceID.empty() ? own.appletInstanceID : targetInstanceID,
            .message = name,
            .xmlData = payload};
}

}  // namespace k7
