#include "core/UserProcesses.h"

#include "utils/ProcessUtils.h"
#include "utils/log/Log.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

const Log log{L"ApplicationContext"};

bool isRunning(const std::wstring& exeName) {
    return ProcessUtils::countCurrentUserProcesses(exeName) > 0;
}

// False when there was nothing to kill.
bool killIfRunning(const std::wstring& exeName) {
    if (!isRunning(exeName)) return false;
    log.warn(L"KillAllUserProcessInstances >> process-name => %s", exeName);
    ProcessUtils::killCurrentUserProcesses(exeName);
    return true;
}

}  // namespace

void KillAllUserProcessInstances(int waitSeconds, const std::wstring& exeName) {
    for (int second = 0; second < waitSeconds; ++second) {
        // A stop ends the wait and kills nothing: the process keeps its time to end in good order.
        if (!isRunning(exeName) || !sleepFor(1s)) return;
    }
    if (!killIfRunning(exeName)) return;
    for (int second = 0; second < waitSeconds; ++second) {
        if (!isRunning(exeName)) return;
        log.warn(
            L"Inside waitForQuitAckAndQuittingProcess: Killing %s didn't succeed, so retrying... ",
            exeName);
        if (!sleepFor(1s)) return;
    }
    if (isRunning(exeName)) log.warn(L"Could not kill already running Pellora instances!");
}

void killAllPelloraInstances() {
    killIfRunning(L"Pellora.exe");
}

}  // namespace k7
