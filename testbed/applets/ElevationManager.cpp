#include "testbed/applets/ElevationManager.h"

#include "utils/xml/XmlElement.h"

namespace k7::testbed {
namespace {

std::wstring statusOf(bool running) {
    return ElevationManager::reply(running ? L"" : L"NotRunning");
}

}  // namespace

ElevationManager::ElevationManager(TestHost& host) {
    const auto serve = [&](const wchar_t* name, TestHost::Handler handler) {
        host.on(applet::kElevationManager, name, std::move(handler));
    };
    serve(L"ElevatedTaskRequest", [this](const Message&) { return reply(errorType_.copy()); });
    serve(L"LaunchTessalyHelper", [this](const Message&) { return start(helperRunning); });
    serve(L"IsTessalyHelperRunning", [this](const Message&) { return statusOf(helperRunning); });
    serve(L"StartService", [this](const Message&) { return start(serviceRunning); });
    serve(L"isServiceRunning", [this](const Message&) { return statusOf(serviceRunning); });
    serve(L"sendMessageToService", [this](const Message& sent) { return passToService(sent); });
}

std::wstring ElevationManager::reply(const std::wstring& errorType) {
    if (errorType.empty()) return xmlOf(L"output", {{L"result", L"success"}});
    return xmlOf(L"output", {{L"result", L"failure"}, {L"errorType", errorType}});
}

std::wstring ElevationManager::start(std::atomic<bool>& running) {
    const std::wstring errorType = errorType_.copy();
    if (errorType.empty()) running = true;
    return reply(errorType);
}

std::wstring ElevationManager::passToService(const Message& message) {
    if (!serviceRunning) return statusOf(false);
    if (const auto service = service_.copy()) service(message);
    if (message.value(L"/action/actionType") == L"stopService") serviceRunning = false;
    return reply();
}

}  // namespace k7::testbed
