#pragma once

#include <deque>
#include <optional>
#include <span>

#include "utils/threads/ThreadUtils.h"

namespace k7 {

// On the wire: the two words and the size of the text, each 32 bits and little-endian, then the
// text in UTF-8 with a terminating zero.
struct BridgePacket {
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    std::wstring text;
    // Of a received packet, the characters of `text` times 2, plus 2; of the bridge's own notice,
    // its characters plus 1. Writing sends the size of the UTF-8 form instead.
    uint32_t dataSize = 0;
};

enum class BridgeStatus {
    Ok = 0,
    TooLarge = 2,
    NotConnected = 4,
    AlreadyInitialised = 5,
    WriteFailed = -1,
    NotInitialised = -4,
    Failed = -6,
    EmptyName = -7,
};

// The server end of a channel to another process: it writes to \\.\pipe\<name>_OUT, and a thread
// of its own queues what comes from \\.\pipe\<name>_IN. Only this user, administrators and SYSTEM
// may connect, only from this machine, and only the process that the owner expects: another one is
// disconnected, and the pipe waits on for the right one. Callable from any thread.
class CommBridge {
public:
    // The text of the packet that the bridge itself queues when the channel breaks.
    static constexpr std::wstring_view kTerminateChannel = L"Terminate channel";
    static constexpr size_t kMaxDataSize = 409600;
    // What the received packets that wait for the owner may take, texts and records, in bytes:
    // ten of the largest, or thousands of ordinary ones.
    static constexpr size_t kMaxQueuedBytes = 8 << 20;

    // `notify` is called after each packet is queued. Of the bridge, it may call only popPacket.
    explicit CommBridge(std::function<void()> notify = {}) : notify_{std::move(notify)} {}
    ~CommBridge();

    // Whether the process of that id, the client of that pipe, is the expected peer. Called on the
    // thread that initialises the bridge, which holds the write lock meanwhile: it may not use the
    // bridge.
    using PeerCheck = std::function<bool(DWORD processId, HANDLE pipe)>;

    // Waits about three seconds for the peer; after NotConnected it may be called again. Failed
    // also when the calling thread is stopping.
    BridgeStatus initCommBridge(const std::wstring& name, PeerCheck isExpectedPeer);
    BridgeStatus writePacket(const BridgePacket& packet);
    // The oldest packet received.
    std::optional<BridgePacket> popPacket();
    // Joins the reader. What was received stays in the queue.
    void closeBridge();
    bool isOpen() const { return open_; }

private:
    struct Pipes;
    struct Received {
        std::deque<BridgePacket> packets;
        size_t bytes = 0;
    };

    bool createPipes(const std::wstring& baseName);
    BridgeStatus connect();
    DWORD acceptPeer(HANDLE pipe) const;
    bool startReader();
    void readPackets();
    bool CBRawReadTry(HANDLE pipe, std::span<char> buffer);
    bool writeRaw(HANDLE pipe, std::string_view bytes);
    bool awaitRoomFor(const BridgePacket& packet, bool& hasWaited);
    void queue(BridgePacket packet);
    void breakChannel();
    bool closePipes();

    const std::function<void()> notify_;
    // Taken before the other two, which are never held together.
    LockObject writeLock_;
    // Set under the write lock.
    PeerCheck isExpectedPeer_;
    Guarded<std::shared_ptr<Pipes>> pipes_;
    Guarded<Received> received_;
    std::atomic<bool> open_ = false;
    ThreadUtils reader_;
};

}  // namespace k7
