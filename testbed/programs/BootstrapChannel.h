#pragma once

#include <array>
#include <thread>

#include "utils/Handle.h"
#include "utils/StringUtils.h"

namespace k7::testbed {

// The bootstrap program's end of the library's two pipes.
class BootstrapChannel {
public:
    // Two words that mean nothing to the library, and the size of the text.
    using Header = std::array<uint32_t, 3>;

    // The library makes its pipes anew every few seconds until somebody connects.
    void connect(const std::wstring& name) {
        for (;; Sleep(20)) {
            in_ = open(name + L"_OUT", GENERIC_READ);
            if (!in_) continue;
            for (int i = 0; i < 10 && !out_; ++i, Sleep(10)) {
                out_ = open(name + L"_IN", GENERIC_WRITE);
            }
            if (out_ && PeekNamedPipe(in_.get(), nullptr, 0, nullptr, nullptr, nullptr)) return;
            in_.reset();
            out_.reset();
        }
    }

    void send(const std::string& text) const { send({10, 0xFFFF, text.size() + 1}, text + '\0'); }

    void send(const Header& header, std::string_view bytes) const {
        DWORD written = 0;
        WriteFile(out_.get(), header.data(), sizeof header, &written, nullptr);
        WriteFile(out_.get(), bytes.data(), bytes.size(), &written, nullptr);
    }

    // Empty when the library has hung up.
    std::wstring receive() const {
        Header header{};
        if (!read(reinterpret_cast<char*>(header.data()), sizeof header)) return {};
        std::string text(header[2], '\0');
        return read(text.data(), text.size()) ? StringUtils::UTF8StringToWide(text) : L"";
    }

    // Passes every byte on, both ways, between the library and whoever connects to the pipes
    // <name>_OUT and <name>_IN that this makes, as the library's peer would. Until both sides
    // have hung up.
    void relay(const std::wstring& name) const {
        // Both first, since the other side opens one after the other.
        const Handle toOther = makePipe(name + L"_OUT", PIPE_ACCESS_OUTBOUND);
        const Handle fromOther = makePipe(name + L"_IN", PIPE_ACCESS_INBOUND);
        if (!awaitClient(toOther) || !awaitClient(fromOther)) return;
        std::thread back{[&] { forward(fromOther.get(), out_.get()); }};
        forward(in_.get(), toOther.get());
        back.join();
    }

private:
    static Handle makePipe(const std::wstring& name, DWORD direction) {
        return Handle{CreateNamedPipeW((L"\\\\.\\pipe\\" + name).c_str(), direction, PIPE_TYPE_BYTE,
                                       1, 1 << 16, 1 << 16, 0, nullptr)};
    }

    static bool awaitClient(const Handle& pipe) {
        return pipe &&
               (ConnectNamedPipe(pipe.get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED);
    }

    static void forward(HANDLE from, HANDLE to) {
        char bytes[4096];
        DWORD count = 0;
        while (ReadFile(from, bytes, sizeof bytes, &count, nullptr) &&
               WriteFile(to, bytes, count, &count, nullptr)) {
        }
    }

    static Handle open(const std::wstring& name, DWORD access) {
        return Handle{CreateFileW((L"\\\\.\\pipe\\" + name).c_str(), access, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr)};
    }

    bool read(char* bytes, DWORD count) const {
        for (DWORD got = 0; count > 0; bytes += got, count -= got) {
            if (!ReadFile(in_.get(), bytes, count, &got, nullptr)) return false;
        }
        return true;
    }

    Handle in_;
    Handle out_;
};

}  // namespace k7::testbed
