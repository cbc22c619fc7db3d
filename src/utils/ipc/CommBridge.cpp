#include "utils/ipc/CommBridge.h"

#include <sddl.h>

#include "utils/ProcessUtils.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const UtilsLog log{L"CommBridge"};

constexpr DWORD kPipeBufferSize = 4'096'000;
constexpr int kConnectPauses = 6;
constexpr auto kConnectPause = 500ms;
constexpr auto kPollPause = 10ms;
constexpr int kMaxPartialReads = 101;
constexpr int kMaxPartialWrites = 3000;

// A packet in the receive queue takes its record and its text.
size_t bytesOf(const BridgePacket& packet) {
    return sizeof packet + packet.text.size() * sizeof(wchar_t);
}
static_assert(CommBridge::kMaxQueuedBytes >=
                  sizeof(BridgePacket) + CommBridge::kMaxDataSize * sizeof(wchar_t),
              "the receive queue must hold the largest packet");

struct PacketHeader {
    uint32_t word1;
    uint32_t word2;
    uint32_t dataSize;
};

// The channel carries the proxy password, so nobody else may open it.
Handle createPrivatePipe(const std::wstring& name, DWORD direction) {
    std::wstring rules = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
    const auto user = ProcessUtils::getProcessOwner(GetCurrentProcessId());
    // An account's name cannot always be looked up; the pipe's owner is then the nearest thing.
    rules += L"(A;;GA;;;" + (user ? user->sid : L"OW") + L')';
    LocalMemory<void> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(rules.c_str(), SDDL_REVISION_1,
                                                              descriptor.put(), nullptr)) {
        return {};
    }
    SECURITY_ATTRIBUTES security{sizeof security, descriptor.get(), FALSE};
    return Handle{CreateNamedPipeW(name.c_str(), direction | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_NOWAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kPipeBufferSize,
                                   kPipeBufferSize, 0, &security)};
}

}  // namespace

// Shared, so that a handle closes once, and not while another thread is in a call with it.
struct CommBridge::Pipes {
    Handle out;
    Handle in;
};

CommBridge::~CommBridge() {
    closePipes();
}

BridgeStatus CommBridge::initCommBridge(const std::wstring& name, PeerCheck isExpectedPeer) {
    log.trace(L"Inside initCommBridge, creating pipe %s", name);
    const ScopedLock lock{writeLock_};
    if (open_) {
        log.info(L"Pipe already initialized.");
        return BridgeStatus::AlreadyInitialised;
    }
    reader_.stop();
    received_.set({});
    isExpectedPeer_ = std::move(isExpectedPeer);
    if (name.empty()) {
        log.warn(L"Pipe name is empty.");
        return BridgeStatus::EmptyName;
    }

    BridgeStatus status = createPipes(L"\\\\.\\pipe\\" + name) ? connect() : BridgeStatus::Failed;
    if (status == BridgeStatus::Ok && !startReader()) status = BridgeStatus::Failed;
    if (status != BridgeStatus::Ok) closeBridge();
    return status;
}

bool CommBridge::createPipes(const std::wstring& baseName) {
    auto pipes = std::make_shared<Pipes>();
    pipes->out = createPrivatePipe(baseName + L"_OUT", PIPE_ACCESS_OUTBOUND);
    if (!pipes->out) {
        log.error(L"Creating out NamedPipe returned invalid handle %p, with error code %lu",
                  INVALID_HANDLE_VALUE, GetLastError());
        return false;
    }
    pipes->in = createPrivatePipe(baseName + L"_IN", PIPE_ACCESS_INBOUND);
    if (!pipes->in) {
        log.error(L"Creating in NamedPipe returned invalid handle %p, with error code %lu",
                  INVALID_HANDLE_VALUE, GetLastError());
        return false;
    }
    log.trace(L"Pipe initialization complete with outPipe = %p, inPipe = %p", pipes->out.get(),
              pipes->in.get());
    pipes_.set(std::move(pipes));
    return true;
}

BridgeStatus CommBridge::connect() {
    DWORD error = 0;
    // A look follows the last pause too, or a peer that came during it would be cut off.
    for (int pauses = 0; pauses <= kConnectPauses; ++pauses) {
        if (pauses > 0 && !sleepFor(kConnectPause)) return BridgeStatus::Failed;
        const auto pipes = pipes_.copy();
        if (!pipes) return BridgeStatus::Failed;
        // Another process on either pipe is cut off, or it would keep that pipe from the peer.
        const DWORD outError = acceptPeer(pipes->out.get());
        error = acceptPeer(pipes->in.get());
        if (error == 0) {
            error = outError;
            if (error == 0) return BridgeStatus::Ok;
            // The peer opens one pipe after the other, so it may be between the two.
            if (sleepFor(kConnectPause) && acceptPeer(pipes->out.get()) == 0) {
                return BridgeStatus::Ok;
            }
            log.error(L"Couldn't connect to outPipe, error code %lu", error);
            return BridgeStatus::Failed;
        }
    }
    log.error(L"Number of retries to connect inPipe exhausted with latest err = %lu.", error);
    return BridgeStatus::NotConnected;
}

// 0 when the expected peer is connected to the pipe. Another process is disconnected, which ends
// its handle, and the pipe listens again.
DWORD CommBridge::acceptPeer(HANDLE pipe) const {
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        const DWORD error = GetLastError();
        // A client that has gone again keeps the pipe from the next one until it is disconnected.
        if (error == ERROR_NO_DATA) DisconnectNamedPipe(pipe);
        return error;
    }
    ULONG client = 0;
    if (GetNamedPipeClientProcessId(pipe, &client) && isExpectedPeer_ &&
        isExpectedPeer_(client, pipe)) {
        return 0;
    }
    DisconnectNamedPipe(pipe);
    // Only once it is cut off, so that whoever reads the log sees the pipe free again.
    log.error(L"Disconnecting process %lu from pipe %p, which is not the expected peer", client,
              pipe);
    return ERROR_PIPE_LISTENING;
}

bool CommBridge::startReader() {
    log.trace(L"initCommBridge, pipes successfully initialized");
    {
        const auto pipes = pipes_.lock();
        if (!*pipes) return false;
        open_ = true;
    }
    if (reader_.startThread([this] { readPackets(); })) return true;
    log.error(L"Thread creation for listener failed with error code %lu", GetLastError());
    return false;
}

void CommBridge::readPackets() {
    const auto pipes = pipes_.copy();
    if (!pipes) return;
    const HANDLE pipe = pipes->in.get();
    const auto isWanted = [&] { return open_ && !isStopping(); };
    bool hasWaited = false;
    while (isWanted()) {
        PacketHeader header{};
        if (!CBRawReadTry(pipe, {reinterpret_cast<char*>(&header), sizeof header})) {
            log.warn(L"Aborting read on pipe %p , CBRawReadTry failed for packet info.", pipe);
            return;
        }
        if (!isWanted()) return;
        if (header.dataSize > kMaxDataSize) {
            log.warn(L"Aborting read on pipe %p , the data size %u is too large.", pipe,
                     header.dataSize);
            breakChannel();
            return;
        }
        std::string data(header.dataSize, '\0');
        if (!CBRawReadTry(pipe, data)) {
            log.warn(L"Aborting read on pipe %p , CBRawReadTry failed for packet data.", pipe);
            return;
        }
        if (!isWanted()) return;
        std::wstring text = StringUtils::UTF8StringToWide(data);
        const auto size = static_cast<uint32_t>(text.size() * 2 + 2);
        BridgePacket packet{header.word1, header.word2, std::move(text), size};
        if (!awaitRoomFor(packet, hasWaited) || !isWanted()) return;
        queue(std::move(packet));
    }
}

// Reading waits while the queue is full, so that the pipe, and then the peer's writes, hold what
// the owner has not taken yet. False when the channel closed or broke, or a stop ended the wait:
// the reader then lets go of the pipes, which frees the peer. It is logged once a channel, as an
// owner that falls behind may find it full again after each packet it takes.
bool CommBridge::awaitRoomFor(const BridgePacket& packet, bool& hasWaited) {
    while (received_.lock()->bytes + bytesOf(packet) > kMaxQueuedBytes) {
        if (!hasWaited) {
            log.info(L"The receive queue is full, reading waits for the owner to take packets.");
            hasWaited = true;
        }
        if (!open_ || !sleepFor(kPollPause)) return false;
    }
    return true;
}

// False when the channel broke. A close or a stop ends it too, with the buffer not yet full.
bool CommBridge::CBRawReadTry(HANDLE pipe, std::span<char> buffer) {
    for (int partialReads = 0; open_ && !buffer.empty();) {
        DWORD count = 0;
        if (!ReadFile(pipe, buffer.data(), buffer.size(), &count, nullptr) &&
            GetLastError() == ERROR_BROKEN_PIPE) {
            log.warn(L"Aborting read on pipe %p , errno: %lu", pipe, GetLastError());
            breakChannel();
            return false;
        }
        buffer = buffer.subspan(count);
        if (buffer.empty()) break;
        if (count != 0 && ++partialReads > kMaxPartialReads) {
            log.warn(
                L"Number of retries to read pipe exhausted with last errno = %lu. Aborting read on pipe %p",
                GetLastError(), pipe);
            breakChannel();
            return false;
        }
        if (!sleepFor(kPollPause)) break;
    }
    return true;
}

BridgeStatus CommBridge::writePacket(const BridgePacket& packet) {
    const ScopedLock lock{writeLock_};
    const auto pipes = pipes_.copy();
    if (!open_) {
        log.warn(L"Pipe %p not initialized, aborting write.", pipes ? pipes->out.get() : nullptr);
        return BridgeStatus::NotInitialised;
    }
    const std::string data = StringUtils::wideToUTF8String(packet.text) + '\0';
    if (data.size() > kMaxDataSize) {
        log.warn(L"Data size %i is larger than max buffer size, aborting write.", data.size());
        return BridgeStatus::TooLarge;
    }
    if (!pipes) {
        log.warn(L"Out pipe handle is invalid, aborting write.");
        return BridgeStatus::WriteFailed;
    }

    const PacketHeader header{packet.word1, packet.word2, data.size()};
    if (!writeRaw(pipes->out.get(), {reinterpret_cast<const char*>(&header), sizeof header})) {
        log.warn(L"Writing info packet to pipe failed with error code %i",
                 BridgeStatus::WriteFailed);
    } else if (!writeRaw(pipes->out.get(), data)) {
        log.warn(L"Writing data packet to pipe failed with error code %i",
                 BridgeStatus::WriteFailed);
    } else {
        return BridgeStatus::Ok;
    }
    breakChannel();
    return BridgeStatus::WriteFailed;
}

bool CommBridge::writeRaw(HANDLE pipe, std::string_view bytes) {
    for (int partialWrites = 0; partialWrites <= kMaxPartialWrites; ++partialWrites) {
        DWORD count = 0;
        if (!WriteFile(pipe, bytes.data(), bytes.size(), &count, nullptr) || count > bytes.size()) {
            log.warn(
                L"Write failed or else (No of bytes written > data). Aborting write on pipe %p , errno: %lu",
                pipe, GetLastError());
            return false;
        }
        bytes.remove_prefix(count);
        if (bytes.empty()) return true;
        if (!sleepFor(kPollPause) || !open_) return false;
    }
    log.warn(
        L"Number of retries to write to pipe exhausted with last error = %lu. Aborting write on pipe %p",
        GetLastError(), pipe);
    return false;
}

std::optional<BridgePacket> CommBridge::popPacket() {
    const auto received = received_.lock();
    if (received->packets.empty()) return std::nullopt;
    BridgePacket oldest = std::move(received->packets.front());
    received->packets.pop_front();
    received->bytes -= bytesOf(oldest);
    return oldest;
}

void CommBridge::closeBridge() {
    log.trace(L"Inside closeBridge");
    closePipes();
    log.trace(L"All pipes closed properly.");
    reader_.stop();
}

void CommBridge::queue(BridgePacket packet) {
    {
        const auto received = received_.lock();
        received->bytes += bytesOf(packet);
        received->packets.push_back(std::move(packet));
    }
    if (notify_) notify_();
}

// The reader and a writer may both find the channel broken, but the owner is told once.
void CommBridge::breakChannel() {
    if (closePipes()) {
        queue({4, 0xFFFF, std::wstring{kTerminateChannel}, kTerminateChannel.size() + 1});
    }
}

bool CommBridge::closePipes() {
    std::shared_ptr<Pipes> closing;
    {
        const auto pipes = pipes_.lock();
        open_ = false;
        closing = std::exchange(*pipes, nullptr);
    }
    if (!closing) return false;
    log.trace(L"Closing outPipe %p", closing->out.get());
    log.trace(L"Closing inPipe %p", closing->in.get());
    return true;
}

}  // namespace k7
