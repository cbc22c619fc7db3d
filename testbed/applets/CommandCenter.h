#pragma once

#include <set>

#include "testbed/host/TestHost.h"

namespace k7::testbed {

namespace sibling {
struct Packet;
}

// Stands in for the desktop service's command centre. It carries the library's messages to the
// sibling processes and brings back those answers that the library has registered for, all within
// what TestHost::settle waits for.
class CommandCenter {
public:
    // Where "launchApp" looks for the experience process.
    static constexpr auto kSelfContainedQzn = L"C:\\Tessaly\\Products\\QZNProcess.exe";

    explicit CommandCenter(TestHost& host);
    ~CommandCenter();

    // Starts to take the announcements of processes. Doing it again does nothing.
    void listen();

    bool isRegistered(const std::wstring& type) const;

private:
    void registerTypes(const Message& registration);
    void passToLibrary(const sibling::Packet& packet);

    TestHost& host_;
    mutable std::mutex mutex_;
    std::set<std::wstring> registered_;
    std::thread listener_;
};

}  // namespace k7::testbed
