#include <aclapi.h>
#include <gmock/gmock.h>
#include <sddl.h>

#include <future>

#include "tests/support/CapturedLog.h"
#include "utils/ProcessUtils.h"
#include "utils/StringUtils.h"
#include "utils/ipc/CommBridge.h"
#include "utils/threads/Event.h"

namespace k7 {
namespace {

std::string header(uint32_t dataSize) {
    const uint32_t words[] = {1, 2, dataSize};
    return {reinterpret_cast<const char*>(words), sizeof words};
}

class CommBridgeTest : public testing::Test {
protected:
    BridgePacket nextPacket() {
        for (;;) {
            if (auto packet = bridge.popPacket()) return *packet;
            if (WaitforEvent(queued, testbed::kPatience) != WaitResult::Signalled) {
                throw std::runtime_error{"no packet came"};
            }
        }
    }

    void expectBrokenChannel() {
        const BridgePacket notice = nextPacket();
        EXPECT_EQ(std::tuple(notice.word1, notice.word2, notice.text, notice.dataSize),
                  std::tuple(4U, 0xFFFFU, L"Terminate channel", 18U));
        EXPECT_FALSE(bridge.isOpen());
        EXPECT_EQ(bridge.writePacket({}), BridgeStatus::NotInitialised);
        EXPECT_FALSE(bridge.popPacket());
    }

    // Opens the bridge with this process as the peer.
    void connectHere() {
        log.clear();
        auto status = std::async(std::launch::async,
                                 [&] { return bridge.initCommBridge(name, isThisProcess); });
        log.waitForLog(L"Pipe initialization complete");
        openBothEnds();
        ASSERT_EQ(status.get(), BridgeStatus::Ok);
    }

    // The peer's ends of the pipes, as the peer opens them.
    void openBothEnds() {
        const auto open = [&](const wchar_t* suffix, DWORD access) {
            return Handle{CreateFileW((L"\\\\.\\pipe\\" + name + suffix).c_str(), access, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr)};
        };
        fromBridge = open(L"_OUT", GENERIC_READ);
        toBridge = open(L"_IN", GENERIC_WRITE);
    }

    // What the bridge wrote, as the peer reads it.
    std::string receive(size_t size) {
        std::string bytes(size, '\0');
        DWORD count = 0;
        for (size_t at = 0; at < size; at += count) {
            if (!ReadFile(fromBridge.get(), &bytes[at], size - at, &count, nullptr) || count == 0)
                return {};
        }
        return bytes;
    }

    void send(const std::string& bytes) {
        DWORD count = 0;
        ASSERT_TRUE(WriteFile(toBridge.get(), bytes.data(), bytes.size(), &count, nullptr));
    }

    // The peer sends many of the largest packets, each of one letter, from a thread of its own,
    // until the bridge closes.
    static constexpr int kFlood = 40;
    static constexpr size_t kLargestText = CommBridge::kMaxDataSize - 1;
    static wchar_t floodText(int packet) { return static_cast<wchar_t>(L'a' + packet % 26); }
    std::future<void> flood() {
        return std::async(std::launch::async, [&] {
            for (int packet = 0; packet < kFlood; ++packet) {
                const std::string bytes =
                    header(kLargestText + 1) +
                    std::string(kLargestText, static_cast<char>(floodText(packet))) + '\0';
                DWORD count = 0;
                if (!WriteFile(toBridge.get(), bytes.data(), bytes.size(), &count, nullptr)) return;
            }
        });
    }
    static constexpr auto kQueueFull = L"receive queue is full";
    // Frees a peer that is still held back when a test ends early.
    struct ClosesFirst {
        CommBridge& bridge;
        ~ClosesFirst() { bridge.closeBridge(); }
    };

    static bool isThisProcess(DWORD processId, HANDLE) {
        return processId == GetCurrentProcessId();
    }
    // Spelled otherwise than the path it was started by.
    static bool runsProbe(DWORD processId, HANDLE) {
        return ProcessUtils::runsProgram(processId,
                                         L"c:\\tessaly\\bin\\..\\bin\\standins\\PROBE.EXE")
            .value_or(false);
    }
    // As long as the peer has not come.
    BridgeStatus initUntilConnected(const CommBridge::PeerCheck& isExpectedPeer) {
        BridgeStatus status = BridgeStatus::NotConnected;
        for (int calls = 0; status == BridgeStatus::NotConnected && calls < 20; ++calls) {
            status = bridge.initCommBridge(name, isExpectedPeer);
        }
        return status;
    }

    const std::wstring probe = L"C:\\Tessaly\\bin\\standins\\Probe.exe";
    CapturedLog log;
    const std::wstring name = StringUtils::generateGUIDString();
    const Event queued = CreateEvnt();
    std::atomic<int> timesQueued = 0;
    Handle fromBridge;
    Handle toBridge;
    CommBridge bridge{[this] {
        ++timesQueued;
        SetEvnt(queued);
    }};
};

TEST_F(CommBridgeTest, TalksWithAnotherProcessUntilThatEnds) {
    ASSERT_TRUE(ProcessUtils::launchProcess(probe, {L"echo", name}));
    ASSERT_EQ(initUntilConnected(runsProbe), BridgeStatus::Ok);
    EXPECT_EQ(bridge.initCommBridge(name, runsProbe), BridgeStatus::AlreadyInitialised);

    const std::wstring largest = L'\u00E4' + std::wstring(CommBridge::kMaxDataSize - 3, L'x');
    EXPECT_EQ(bridge.writePacket({10, 11, largest + L'x'}), BridgeStatus::TooLarge);
    EXPECT_EQ(bridge.writePacket({10, 0xFFFF, largest}), BridgeStatus::Ok);
    EXPECT_EQ(bridge.writePacket({12, 13, L"quit"}), BridgeStatus::Ok);
    const BridgePacket first = nextPacket();
    EXPECT_EQ(std::pair(first.word1, first.word2), std::pair(10U, 0xFFFFU));
    EXPECT_TRUE(first.text == largest);
    EXPECT_EQ(nextPacket().text, L"quit");
    expectBrokenChannel();
}

TEST_F(CommBridgeTest, GivesUpWithoutAPeerAndMayBeOpenedAgain) {
    EXPECT_EQ(bridge.initCommBridge(L"", isThisProcess), BridgeStatus::EmptyName);
    EXPECT_EQ(bridge.initCommBridge(name, isThisProcess), BridgeStatus::NotConnected);

    connectHere();
    bridge.closeBridge();
    EXPECT_FALSE(bridge.isOpen());
    EXPECT_FALSE(bridge.popPacket());
}

TEST_F(CommBridgeTest, CutsOffAnotherProcessAndWaitsOnForItsPeer) {
    // Holds the bridge's thread once it has said so, so that a stranger still connected then shows.
    log.onLogged(L"which is not the expected peer", [] { Sleep(200); });
    auto status = std::async(std::launch::async, [&] { return initUntilConnected(runsProbe); });
    log.waitForLog(L"Pipe initialization complete");
    openBothEnds();
    ASSERT_TRUE(fromBridge && toBridge);
    // From both pipes, so that it holds neither against the peer.
    log.waitForLog(L"which is not the expected peer");
    log.waitForLog(L"which is not the expected peer");
    DWORD count = 0;
    EXPECT_FALSE(WriteFile(toBridge.get(), "x", 1, &count, nullptr));
    char byte = 0;
    EXPECT_FALSE(ReadFile(fromBridge.get(), &byte, 1, &count, nullptr));

    ASSERT_TRUE(ProcessUtils::launchProcess(probe, {L"echo", name}));
    ASSERT_EQ(status.get(), BridgeStatus::Ok);
    EXPECT_EQ(bridge.writePacket({12, 13, L"quit"}), BridgeStatus::Ok);
    EXPECT_EQ(nextPacket().text, L"quit");
}

// A client that connected and left before the bridge looked keeps that pipe busy until the bridge
// lets it go, which it does within the same wait, so the peer gets the pipe.
TEST_F(CommBridgeTest, FreesAPipeThatAClientLeftForThePeer) {
    std::promise<void> left;
    log.onLogged(L"Pipe initialization complete", [&] {
        using Pipe = std::pair<const wchar_t*, DWORD>;
        for (const auto& [suffix, access] :
             {Pipe{L"_OUT", GENERIC_READ}, Pipe{L"_IN", GENERIC_WRITE}}) {
            const Handle client{CreateFileW((L"\\\\.\\pipe\\" + name + suffix).c_str(), access, 0,
                                            nullptr, OPEN_EXISTING, 0, nullptr)};
            EXPECT_TRUE(client);
        }
        left.set_value();
    });
    auto status =
        std::async(std::launch::async, [&] { return bridge.initCommBridge(name, isThisProcess); });
    left.get_future().wait();
    // Busy until the bridge lets the first client go, and gone once the bridge gives up.
    const auto connect = [&](const wchar_t* suffix, DWORD access) {
        for (;;) {
            Handle end{CreateFileW((L"\\\\.\\pipe\\" + name + suffix).c_str(), access, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr)};
            if (end || GetLastError() != ERROR_PIPE_BUSY) return end;
            Sleep(1);
        }
    };
    fromBridge = connect(L"_OUT", GENERIC_READ);
    toBridge = connect(L"_IN", GENERIC_WRITE);
    EXPECT_TRUE(fromBridge && toBridge) << "the pipes stayed busy";
    EXPECT_EQ(status.get(), BridgeStatus::Ok);
}

TEST_F(CommBridgeTest, KeepsToTheWireFormat) {
    connectHere();
    ASSERT_EQ(bridge.writePacket({1, 2, L"\u00E4"}), BridgeStatus::Ok);
    std::string written(15, '-');
    DWORD count = 0;
    ReadFile(fromBridge.get(), written.data(), written.size(), &count, nullptr);
    EXPECT_EQ(written, header(3) + "\xC3\xA4" + '\0');
    // The limit counts the terminating zero.
    constexpr size_t kLimit = CommBridge::kMaxDataSize;
    const std::wstring largest(kLimit - 1, L'a');
    EXPECT_EQ(bridge.writePacket({1, 2, largest + L'a'}), BridgeStatus::TooLarge);
    EXPECT_EQ(bridge.writePacket({1, 2, largest}), BridgeStatus::Ok);
    EXPECT_TRUE(receive(12 + kLimit) == header(kLimit) + std::string(kLimit - 1, 'a') + '\0');

    send(header(3) + "abc" + header(0) + header(5) + "d" + '\0' + "\xC3\xA4" + 'e');
    for (const auto& [text, size] : {std::pair{L"abc", 8U}, {L"", 2U}, {L"d", 4U}}) {
        const BridgePacket packet = nextPacket();
        EXPECT_EQ(std::tuple(packet.word1, packet.word2, packet.text, packet.dataSize),
                  std::tuple(1U, 2U, text, size));
    }
}

TEST_F(CommBridgeTest, TakesAnOversizedAnnouncementOrAFailedWriteForABrokenChannel) {
    connectHere();
    send(header(CommBridge::kMaxDataSize + 1));
    expectBrokenChannel();

    fromBridge.reset();
    toBridge.reset();
    connectHere();
    fromBridge.reset();
    EXPECT_EQ(bridge.writePacket({}), BridgeStatus::WriteFailed);
    expectBrokenChannel();
}

TEST_F(CommBridgeTest, QueuesNothingOfAPacketThatItsPeerLeftHalfSent) {
    for (const std::string& half : {header(10) + "abc", std::string{"\1\0\0"}}) {
        connectHere();
        send(half);
        toBridge.reset();
        expectBrokenChannel();
        fromBridge.reset();
    }
}

// The queue holds what the owner has not yet taken; the pipe holds the rest back, in the peer.
TEST_F(CommBridgeTest, HoldsBackAPeerThatSendsFasterThanItsOwnerTakes) {
    connectHere();
    std::atomic<int> queuedWhenFull = -1;
    log.onLogged(kQueueFull, [&] {
        int unset = -1;
        queuedWhenFull.compare_exchange_strong(unset, timesQueued);
    });
    auto peer = flood();
    const ClosesFirst closesFirst{bridge};

    log.waitForLog(kQueueFull);
    EXPECT_GT(queuedWhenFull, 0);
    EXPECT_LE(queuedWhenFull * (kLargestText * sizeof(wchar_t) + sizeof(BridgePacket)),
              CommBridge::kMaxQueuedBytes);
    for (int packet = 0; packet < kFlood; ++packet) {
        const BridgePacket received = nextPacket();
        ASSERT_TRUE(received.text == std::wstring(kLargestText, floodText(packet)))
            << "packet " << packet;
    }
    peer.get();
    EXPECT_FALSE(bridge.popPacket());
}

// Opened again, the bridge starts from an empty queue, so the largest packet passes at once.
TEST_F(CommBridgeTest, ClosesWhileItHoldsBackItsPeerAndOpensAgainEmpty) {
    connectHere();
    auto peer = flood();
    const ClosesFirst closesFirst{bridge};
    log.waitForLog(kQueueFull);

    auto closing = std::async(std::launch::async, [&] { bridge.closeBridge(); });
    EXPECT_EQ(closing.wait_for(testbed::kPatience), std::future_status::ready)
        << "the close waits on the reader";
    peer.get();

    connectHere();
    send(header(kLargestText + 1) + std::string(kLargestText, 'z') + '\0');
    EXPECT_TRUE(nextPacket().text == std::wstring(kLargestText, L'z'));
}

// A write that fails breaks the channel; the reader lets the pipe go then, also while it waits for
// room, so that the peer's writes fail at once rather than wait on an owner that may take nothing.
TEST_F(CommBridgeTest, LetsItsPeerGoWhenAWriteBreaksTheChannelWhileTheQueueIsFull) {
    connectHere();
    auto peer = flood();
    const ClosesFirst closesFirst{bridge};
    log.waitForLog(kQueueFull);

    fromBridge.reset();
    EXPECT_EQ(bridge.writePacket({}), BridgeStatus::WriteFailed);
    EXPECT_EQ(peer.wait_for(testbed::kPatience), std::future_status::ready)
        << "the peer is still held back";
    // The notice follows what was queued before it.
    int queuedBefore = 0;
    while (nextPacket().text != CommBridge::kTerminateChannel) ASSERT_LT(++queuedBefore, kFlood);
    EXPECT_GT(queuedBefore, 0);
    EXPECT_FALSE(bridge.popPacket());
}

TEST_F(CommBridgeTest, AdmitsOnlyTheUserAdministratorsAndSystem) {
    connectHere();
    ACL* rules = nullptr;
    LocalMemory<void> descriptor;
    ASSERT_EQ(GetSecurityInfo(fromBridge.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &rules, nullptr, descriptor.put()),
              DWORD{ERROR_SUCCESS});
    ASSERT_NE(rules, nullptr);
    StringList admitted;
    void* rule = nullptr;
    for (DWORD index = 0; GetAce(rules, index, &rule); ++index) {
        LocalMemory<wchar_t> sid;
        ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(rule)->SidStart, sid.put());
        admitted.emplace_back(sid.get());
    }
    EXPECT_THAT(admitted, testing::UnorderedElementsAre(
                              L"S-1-5-18", L"S-1-5-32-544",
                              ProcessUtils::getProcessOwner(GetCurrentProcessId())->sid));
}

}  // namespace
}  // namespace k7
