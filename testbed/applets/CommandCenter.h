#pragma once

#include <set>

#include "testbed/host/TestHost.h"

namespace k7::testbed {

namespace sibling {
struct Packet;
}

// Stands in for the desktop service's command centre. It carries the library's messages to the
// sibling processes, a broadcast to each of them, and brings back those answers that the library
// has registered for, all within what TestHost::settle waits for.
class CommandCenter {
public:
    // Where "launchApp" looks for the experience process.
    static constexpr auto kSelfContainedQzn = L"C:\\Tessaly\\Products\\QZNProcess.exe";

    explicit CommandCenter(TestHost& host);
    ~CommandCenter();

    // Starts to take the announcements of processes. Doing it again does nothing.
    void listen();

    // Hands the library what another process sent, as the centre does for a process that asks,
    // and returns the library's answer.
    std::wstring handOver(const std::wstring& name, const std::wstring& payload,
                          const std::wstring& sourceID = L"PELA",
                          const std::wstring& sourceVersion = L"4.3",
                          const std::wstring& sourceInstanceID = L"peer-1");

    bool isRegistered(const std::wstring& type) const;
    // Whether the running process of that code has answered a message of that name.
    bool hasDelivered(const std::wstring& code, const std::wstring& name) const;

private:
    void deliver(const std::wstring& code, const Message& sent);
    void registerTypes(const Message& registration);
    void passToLibrary(const sibling::Packet& packet);

    TestHost& host_;
    mutable std::mutex mutex_;
    std::set<std::wstring> registered_;
    std::set<std::pair<std::wstring, std::wstring>> delivered_;
    std::thread listener_;
};

}  // namespace k7::testbed
