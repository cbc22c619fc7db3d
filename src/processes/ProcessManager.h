#pragma once

#include <optional>

#include "processes/Siblings.h"
#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class CounterUtil;
class IProcessHandlerInterface;

struct Heartbeat {
    Milliseconds pingInterval = 15s;
    int pingMissThreshold = 4;
    // The largest factor by which a process that still runs may overstep the threshold.
    int maxExponentialBackoff = 128;

    bool operator==(const Heartbeat&) const = default;
};

// The watchdog: it pings the sibling processes, gives a silent one more and more time, and has one
// that is gone or stays silent relaunched. Callable from any thread.
class ProcessManager {
public:
    // The counter must not tick once this is gone.
    explicit ProcessManager(CounterUtil& counter) : counter_{counter} {}

    // The context's.
    static ProcessManager& getInstance();

    // Changes nothing for a process that is watched already. One that is not active gets a tick's
    // grace before its first ping.
    void registerProcess(const Sibling& process, const Heartbeat& heartbeat, bool active,
                         IProcessHandlerInterface& handler);
    // Waits for a relaunch under way, so that the caller can then stop the process for good.
    void unregisterProcess(int id);

    // The process answered.
    void resetPingMissCount(int id);
    // The process announced that it is up.
    void activatePing(int id);

private:
    struct ProcessEntry {
        Sibling process;
        Heartbeat heartbeat;
        IProcessHandlerInterface* handler;
        bool active;
        int pingMissCount = 0;
        int64_t backoffMultiplier = 1;
        // A tick is at work on the entry, and what the process said meanwhile waits for its end.
        bool isTicking = false;
        bool answeredDuringTick = false;
        bool announcedDuringTick = false;

        bool hasCrossedLimit() const {
            return pingMissCount > heartbeat.pingMissThreshold * backoffMultiplier;
        }
        // Doubles the multiplier. False when it has reached its maximum.
        bool backOff();
        // The process answered.
        void startOver() {
            pingMissCount = 0;
            backoffMultiplier = 1;
        }
    };

    void periodicPing(int id);
    std::optional<ProcessEntry> countPing(int id);
    void endTick(int id);
    void onLimitCrossed(const Sibling& process, IProcessHandlerInterface& handler);
    bool launchProcess(const Sibling& process, IProcessHandlerInterface& handler);
    template <typename Change>
    void update(int id, Change change);

    CounterUtil& counter_;
    // Lock order: `tickLock_`, `entries_`, the counter's. A relaunch calls the host with
    // `tickLock_` held but not `entries_`, so the answers of the processes never wait for it. An
    // answer that comes meanwhile takes effect at the tick's end, as if it had waited, so that the
    // tick's back-off does not undo it.
    LockObject tickLock_;
    Guarded<std::map<int, ProcessEntry>> entries_;
};

}  // namespace k7
