#include "processes/ProcessManager.h"

#include "core/context/ApplicationContext.h"
#include "core/timing/CounterUtil.h"
#include "processes/IProcessHandlerInterface.h"
#include "processes/KPZClient.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const Log log{L"ProcessManager"};

}  // namespace

bool ProcessManager::ProcessEntry::backOff() {
    if (backoffMultiplier >= heartbeat.maxExponentialBackoff) return false;
    backoffMultiplier *= 2;
    return true;
}

ProcessManager& ProcessManager::getInstance() {
    return ApplicationContext::getInstance().processManager();
}

template <typename Change>
void ProcessManager::update(int id, Change change) {
    const auto entries = entries_.lock();
    if (const auto found = entries->find(id); found != entries->end()) change(found->second);
}

void ProcessManager::registerProcess(const Sibling& process, const Heartbeat& heartbeat,
                                     bool active, IProcessHandlerInterface& handler) {
    const auto entries = entries_.lock();
    if (!entries->insert({process.id, {process, heartbeat, &handler, active}}).second) return;
    counter_.addSignal(
        heartbeat.pingInterval, [this](const PeriodicSignal& signal) { periodicPing(signal.id()); },
        process.id);
}

void ProcessManager::unregisterProcess(int id) {
    const ScopedLock noTick{tickLock_};
    const auto entries = entries_.lock();
    if (entries->erase(id) != 0) counter_.disableSignal(id);
}

void ProcessManager::resetPingMissCount(int id) {
    update(id, [](ProcessEntry& entry) {
        if (entry.isTicking) {
            entry.answeredDuringTick = true;
        } else {
            entry.startOver();
        }
    });
}

void ProcessManager::activatePing(int id) {
    update(id, [](ProcessEntry& entry) {
        if (entry.isTicking) {
            entry.announcedDuringTick = true;
        } else {
            entry.active = true;
        }
    });
}

void ProcessManager::periodicPing(int id) {
    const ScopedLock tick{tickLock_};
    const auto entry = countPing(id);
    if (!entry) return;
    if (entry->hasCrossedLimit()) {
        onLimitCrossed(entry->process, *entry->handler);
    } else {
        KPZClient::sendPing(entry->process.processCode, entry->process.pingMessage);
    }
    endTick(id);
}

// The entry afterwards, or nothing when this tick does not count.
std::optional<ProcessManager::ProcessEntry> ProcessManager::countPing(int id) {
    // A self-update ends the processes on purpose.
    const bool isPaused = SelfUpdateStateMachine::getInstance().isRunning();
    std::optional<ProcessEntry> counted;
    update(id, [&](ProcessEntry& entry) {
        log.trace(L"periodicPing >> pingMissCount => %d for %s", entry.pingMissCount,
                  entry.process.exeName);
        if (isPaused || !std::exchange(entry.active, true)) return;
        ++entry.pingMissCount;
        entry.isTicking = true;
        counted = entry;
    });
    return counted;
}

void ProcessManager::endTick(int id) {
    update(id, [](ProcessEntry& entry) {
        entry.isTicking = false;
        if (std::exchange(entry.answeredDuringTick, false)) entry.startOver();
        if (std::exchange(entry.announcedDuringTick, false)) entry.active = true;
    });
}

void ProcessManager::onLimitCrossed(const Sibling& process, IProcessHandlerInterface& handler) {
    handler.OnProcessPingMissThresholdReached();
    if (process.isAlive()) {
        bool getsMoreTime = false;
        update(process.id, [&](ProcessEntry& entry) {
            entry.pingMissCount = 0;
            getsMoreTime = entry.backOff();
        });
        if (getsMoreTime) return;
    }

    log.info(L"PingMissCount crosses pingMissThreshold. Launching %s", process.exeName);
    if (!launchProcess(process, handler))
        log.info(L"Launch Process for %s Failed", process.exeName);
    update(process.id, [](ProcessEntry& entry) { entry.backOff(); });
}

bool ProcessManager::launchProcess(const Sibling& process, IProcessHandlerInterface& handler) {
    log.info(L"launchProcess %s", process.exeName);
    update(process.id, [](ProcessEntry& entry) { entry.active = false; });
    if (!handler.OnProcessKilled()) return false;
    handler.OnProcessLaunched();
    update(process.id, [](ProcessEntry& entry) {
        entry.pingMissCount = 0;
        entry.active = true;
    });
    return true;
}

}  // namespace k7
