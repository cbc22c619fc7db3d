#pragma once

#include <functional>
#include <thread>

#include "testbed/host/TestHost.h"
#include "utils/Handle.h"

namespace k7::testbed {

// Polls, for what another process does. Throws when it does not come true.
void waitUntil(const std::string& what, const std::function<bool()>& condition);

// The client's own programs as real processes: the desktop application "Tessaly.exe", the
// bootstrap program and the redirection program. Starting a process is slow, so none is installed
// until a test asks. When this goes, the processes end and the files are removed.
class ClientPrograms {
public:
    static constexpr auto kDesktopApp = L"C:\\Tessaly\\bin\\Tessaly.exe";

    explicit ClientPrograms(TestHost& host) : host_{host} {}
    ~ClientPrograms();

    // Lets the stand-in programs run, wherever they were copied from.
    void prepare();
    void install(const std::wstring& standIn, const std::wstring& path);

    // When the library starts it, it reports in with "OnUILaunch".
    void installDesktopApp();
    // Starts it as the user would have before the launch: no "OnUILaunch" follows.
    void startDesktopApp();

    // Starts a command line that is already quoted.
    static bool start(std::wstring commandLine);
    // How many of the programs are running.
    size_t running() const;
    void endAll();

    // What the programs recorded under a topic. Under a program's name, these are the command
    // lines of its starts, split into arguments as the program saw them.
    static std::vector<StringList> journal(const std::wstring& topic);
    static StringList awaitEntry(const std::wstring& topic, size_t index = 0);

private:
    void reportUILaunches();

    TestHost& host_;
    Handle job_;
    Handle uiReady_;
    StringList installed_;
    std::atomic<bool> isUserStart_ = false;
    std::atomic<bool> closing_ = false;
    std::thread watcher_;
};

}  // namespace k7::testbed
