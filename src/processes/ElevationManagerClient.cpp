#include "processes/ElevationManagerClient.h"

#include "core/host/ExternalGateway.h"
#include "utils/ProcessUtils.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

constexpr auto kToService = L"sendMessageToService";

XmlElement action(const wchar_t* type) {
    return {L"action", {{L"actionType", type}}};
}

XmlElement cmdArgs(const StringList& arguments) {
    XmlElement list{L"cmdArgs"};
    for (const std::wstring& argument : arguments) list.add(L"cmdArg", argument);
    return list;
}

// The elevation manager wants its flags capitalised, and the update service does not.
std::wstring withPrompt(XmlElement message) {
    return message.add(L"shouldShowPrompt", L"True").add(L"ignoreSelfService", L"False").toString();
}

// The service starts the program in this session, on the desktop of the user who runs the client;
// the first active session may be another user's. 0 when it cannot be told.
DWORD ownSession() {
    DWORD session = 0;
    return ProcessIdToSessionId(GetCurrentProcessId(), &session) ? session : 0;
}

}  // namespace

ElevationReply ElevationManagerClient::createProcess(const std::wstring& execPath,
                                                     const StringList& arguments) const {
    const XmlElement actionArgs{
        L"actionArgs", {{L"execPath", execPath}, cmdArgs(arguments), {L"waitForFinish", L"False"}}};
    return ask(L"ElevatedTaskRequest",
               withPrompt(XmlElement{L"message"}.add(action(L"createProcess").add(actionArgs))));
}

ElevationReply ElevationManagerClient::launchTessalyHelper() const {
    return ask(L"LaunchTessalyHelper", withPrompt(XmlElement{L"message"}));
}

bool ElevationManagerClient::isTessalyHelperRunning() const {
    return ask(L"IsTessalyHelperRunning").succeeded;
}

bool ElevationManagerClient::isServiceRunning() const {
    return ask(L"isServiceRunning").succeeded;
}

ElevationReply ElevationManagerClient::startService() const {
    return ask(L"StartService", action(L"startService").toString());
}

ElevationReply ElevationManagerClient::stopService() const {
    return ask(kToService, action(L"stopService").toString());
}

void ElevationManagerClient::establishCommunicationWithService() const {
    tell(L"establishCommunicationWithService");
}

ElevationReply ElevationManagerClient::createProcessForNrq(const StringList& arguments) const {
    const XmlElement actionArgs{L"actionArgs",
                                {cmdArgs(arguments),
                                 {L"waitForFinish", false},
                                 {L"source", L"container"},
                                 {L"processName", L"NRQ"},
                                 {L"sessionID", ownSession()}}};
    return ask(kToService, action(L"createProcess").add(actionArgs).toString());
}

void ElevationManagerClient::deleteNrq() const {
    tell(kToService, action(L"deleteNrq").toString());
}

ElevationReply ElevationManagerClient::ask(const std::wstring& name,
                                           const std::wstring& payload) const {
    const std::wstring text = gateway_.sendSyncMessageToTarget(applet::kElevationManager,
                                                               applet::kVersion, name, payload);
    const XMLParser reply{text};
    if (!reply) return {.unreadable = text};
    return {.succeeded = reply.valueOf(L"/output/result") == L"success",
            .errorType = reply.valueOf(L"/output/errorType")};
}

void ElevationManagerClient::tell(const std::wstring& name, const std::wstring& payload) const {
    gateway_.sendAsyncMessageToTarget(name, payload, applet::kElevationManager, applet::kVersion);
}

}  // namespace k7
