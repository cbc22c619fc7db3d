// What the stand-in sibling programs, the installer library and the command centre agree on.
//
// The command centre and each sibling serve a named pipe, and every call on one carries one packet
// each way. A sibling calls the command centre only to announce itself.
#pragma once

#include <functional>
#include <string>

#include "utils/Handle.h"
#include "utils/StringUtils.h"

namespace k7::testbed::sibling {

// A product's program lies in <code>\<platform>\<version> below it.
constexpr auto kProductsFolder = L"C:\\Tessaly\\Products";
// Every sibling is started in this job, so that the test bed ends its own processes and no others.
constexpr auto kJobName = L"TessalySiblings";
constexpr auto kCommandCenterCode = L"CmdCtr";
// From then on a sibling ignores every message, requests to quit included.
constexpr auto kHang = L"testbed.hang";

// Each sibling hears the broadcasts.
inline constexpr const wchar_t* kCodes[] = {L"PELA", L"QZNP"};

inline std::wstring programOf(const std::wstring& code) {
    return code == L"PELA" ? L"Pellora.exe" : L"QZNProcess.exe";
}

// One without a name is no message.
struct Packet {
    std::wstring source;
    std::wstring name;
    std::wstring payload;

    std::wstring encode() const { return source + L'\n' + name + L'\n' + payload; }

    static Packet decode(const std::wstring& text) {
        const size_t first = text.find(L'\n');
        const size_t second = text.find(L'\n', first + 1);
        if (second == text.npos) return {};
        return {text.substr(0, first), text.substr(first + 1, second - first - 1),
                text.substr(second + 1)};
    }
};

constexpr DWORD kMaxPacketBytes = 128 * 1024;

inline std::wstring pipeOf(const std::wstring& code) {
    return L"\\\\.\\pipe\\Tessaly." + code;
}

// The answer is empty when nobody serves the pipe.
inline Packet call(const std::wstring& code, const Packet& packet) {
    std::wstring request = packet.encode();
    std::wstring answer(kMaxPacketBytes / sizeof(wchar_t), L'\0');
    DWORD bytes = 0;
    if (!CallNamedPipeW(pipeOf(code).c_str(), request.data(), request.size() * sizeof(wchar_t),
                        answer.data(), kMaxPacketBytes, &bytes, NMPWAIT_WAIT_FOREVER)) {
        return {};
    }
    return Packet::decode(answer.substr(0, bytes / sizeof(wchar_t)));
}

// Null when another process serves it already.
inline Handle openPipe(const std::wstring& code) {
    return Handle{CreateNamedPipeW(pipeOf(code).c_str(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, kMaxPacketBytes,
                                   kMaxPacketBytes, 0, nullptr)};
}

// Waits for one call and answers it.
inline void serveCall(const Handle& pipe, const std::function<Packet(const Packet&)>& answer) {
    ConnectNamedPipe(pipe.get(), nullptr);
    std::wstring request(kMaxPacketBytes / sizeof(wchar_t), L'\0');
    DWORD bytes = 0;
    if (ReadFile(pipe.get(), request.data(), kMaxPacketBytes, &bytes, nullptr)) {
        const std::wstring reply =
            answer(Packet::decode(request.substr(0, bytes / sizeof(wchar_t)))).encode();
        WriteFile(pipe.get(), reply.data(), reply.size() * sizeof(wchar_t), &bytes, nullptr);
        FlushFileBuffers(pipe.get());
    }
    DisconnectNamedPipe(pipe.get());
}

inline bool start(const std::wstring& path) {
    const Handle job{OpenJobObjectW(JOB_OBJECT_ASSIGN_PROCESS, FALSE, kJobName)};
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION started{};
    if (!job || !CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE,
                                CREATE_SUSPENDED | DETACHED_PROCESS, nullptr, nullptr, &startup,
                                &started)) {
        return false;
    }
    const Handle process{started.hProcess};
    const Handle thread{started.hThread};
    AssignProcessToJobObject(job.get(), process.get());
    ResumeThread(thread.get());
    return true;
}

struct Script {
    std::wstring code;
    std::wstring announcement;
    std::wstring quitRequest;
    // The name of the answer to each request that has one.
    StringMap answers;
};

// The whole life of a sibling program.
inline int run(const Script& script) {
    const Handle pipe = openPipe(script.code);
    if (!pipe) return 1;
    const auto success = [&](const std::wstring& name) {
        return Packet{script.code, name,
                      L"<message><status>success</status><type>" + name + L"</type></message>"};
    };
    call(kCommandCenterCode, success(script.announcement));

    bool hung = false;
    bool quitting = false;
    while (!quitting) {
        serveCall(pipe, [&](const Packet& request) {
            hung = hung || request.name == kHang;
            if (hung) return Packet{};
            quitting = request.name == script.quitRequest;
            return success(valueIn(script.answers, request.name));
        });
    }
    return 0;
}

}  // namespace k7::testbed::sibling
