#include "processes/QznHandler.h"

#include <cwchar>

#include "core/context/ApplicationContext.h"
#include "processes/CommandCenterClient.h"
#include "processes/KPZClient.h"
#include "processes/ZNTAVOInterfaceHelper.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

const Log log{L"QznHandler"};

// With a value of 0 the watchdog would kill a healthy process on every tick.
Heartbeat withPrefs(const Heartbeat& stored, const XMLParser& prefs) {
    const auto read = [&](const wchar_t* query, int64_t fallback) {
        const long value = std::wcstol(prefs.valueOf(query).c_str(), nullptr, 10);
        return static_cast<int>(value > 0 ? value : fallback);
    };
    return {
        .pingInterval = Milliseconds{read(L"//prefs/pingInterval", stored.pingInterval.count())},
        // The feature service spells it so.
        .pingMissThreshold = read(L"//prefs/pingMissThreasholdCount", stored.pingMissThreshold),
        .maxExponentialBackoff =
            read(L"//prefs/maxExponentialBackoff", stored.maxExponentialBackoff)};
}

}  // namespace

void QznHandler::OnProcessPingMissThresholdReached() {
    log.info(L"QznHandler OnProcessPingMissThresholdReached");
}

void QznHandler::OnProcessLaunched() {
    log.info(L"QznHandler OnProcessLaunched");
    firstLaunch_ = false;
    initialized_ = false;
}

bool QznHandler::OnProcessKilled() {
    log.info(L"Terminating and relaunching Application.");
    KPZClient::requestQznTermination();
    return runQzn();
}

void QznHandler::launchQznWelcomeProcess() {
    log.info(L"launchQznWelcomeProcess >> firstLaunch => %d", firstLaunch_.exchange(false));
    initialized_ = false;
    runQzn();
}

void QznHandler::terminateQzn() {
    log.info(L"Terminating Application.");
    KPZClient::requestQznTermination();
}

void QznHandler::onInitialized() {
    initialized_ = true;
    context_.processManager().activatePing(kQzn.id);
}

// The watchdog notices a process that does not come up.
bool QznHandler::runQzn() {
    if (!maySiblingsStart()) return false;
    if (kQzn.isAlive()) {
        running_ = true;
        return true;
    }
    ZNTAVOInterfaceHelper& installer = context_.zntavoInterfaceHelper();
    for (const wchar_t* platform : {L"win64", L"win32"}) {
        if (const auto version = installer.getHighestInstalledVersion(kQzn.processCode, platform)) {
            log.info(L"runQzn:  Launch App returns status code = %d",
                     installer.launchProduct(kQzn.processCode, *version, platform));
            return true;
        }
    }
    log.info(L"runQzn: Async QZN process not installed, launching self-contained QZN process.");
    context_.commandCenterClient().launchApp(L"qznprocess", true, {}, true);
    return true;
}

void QznHandler::setHeartbeatPrefs(const std::wstring& prefsXml, bool enabled) {
    ProcessManager& watchdog = context_.processManager();
    const bool wasEnabled = heartbeatEnabled_.exchange(enabled);
    if (!enabled) {
        if (wasEnabled) watchdog.unregisterProcess(kQzn.id);
        return;
    }
    if (wasEnabled) {
        const Heartbeat wanted = withPrefs(heartbeat(), XMLParser{prefsXml});
        if (heartbeat_.exchange(wanted) == wanted) return;
        watchdog.unregisterProcess(kQzn.id);
    }
    watchdog.registerProcess(kQzn, heartbeat(), true, *this);
}

}  // namespace k7
