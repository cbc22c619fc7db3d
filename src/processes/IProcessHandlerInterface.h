#pragma once

namespace k7 {

// What the watchdog needs of a process that it watches. Called on the periodic thread.
class IProcessHandlerInterface {
public:
    virtual ~IProcessHandlerInterface() = default;

    virtual void OnProcessPingMissThresholdReached() = 0;
    // Follows a successful OnProcessKilled.
    virtual void OnProcessLaunched() = 0;
    // Ends what is left of the process and starts a new one. False when none was started.
    virtual bool OnProcessKilled() = 0;
    // Whether the last start found the process running already.
    virtual bool isRunning() const = 0;
};

}  // namespace k7
