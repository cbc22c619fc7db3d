#pragma once

#include <memory>

#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class WindowsSockets;

// A relay on the loopback address, by which a web page finds out that the client runs on this
// machine: it passes each connection on to the detection service without looking into it.
// Callable from any thread.
class QZDetectProxyServer {
public:
    virtual ~QZDetectProxyServer();

    // Listens by the time it returns, unless no port is free.
    void startQZDetectWorkflow();
    // Closes the port and every connection, and joins their threads.
    void endQZDetectWorkflow();
    // Takes the "<prefs>" of the relay's feature, and starts the relay unless it is running.
    void qzDetectContextData(const std::wstring& contextData);

protected:
    struct Kind {
        const wchar_t* className;
        const wchar_t* listenerName;
        int port;
        Milliseconds connectionLifetime;
        // Runs on the listener's thread after each accepted connection. May be null.
        void (*onAccepted)(const std::wstring& jrvUrl);
    };

    explicit QZDetectProxyServer(const Kind& kind);

private:
    struct Settings {
        std::wstring serverUrl;
        std::wstring jrvUrl;
        std::vector<int> ports;
    };
    class Listener;

    void readContextData(const std::wstring& contextData);

    const Kind kind_;
    const std::unique_ptr<WindowsSockets> sockets_;
    Guarded<Settings> settings_;
    // Held across starting and stopping, and so taken before `settings_`. The relay's own threads
    // never take it.
    LockObject lifecycle_;
    std::unique_ptr<Listener> listener_;
};

}  // namespace k7
