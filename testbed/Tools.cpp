#include "testbed/Tools.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "testbed/Files.h"
#include "testbed/host/Transcript.h"
#include "utils/StringUtils.h"

namespace k7::testbed {
namespace {

// Where the sandbox looks for work (see sandbox/peers.sh).
constexpr const wchar_t* kJobFolder = L"C:\\Tessaly\\jobs\\";

// The path below the sandbox's drive C, as the shell outside Wine knows it.
std::string nativePath(const std::wstring& path) {
    std::string below = StringUtils::wideToUTF8String(path.substr(2));
    std::ranges::replace(below, '\\', '/');
    return "\"$WINEPREFIX\"'/drive_c" + below + '\'';
}

const char* keyNameOf(Signer signer) {
    switch (signer) {
        case Signer::Maker: return "maker";
        case Signer::LookAlike: return "lookalike";
        case Signer::Joined: return "joined";
        case Signer::BelowMakersName: return "tenant";
        case Signer::NamelessBelowMakersName: return "nameless";
        default: return "untrusted";
    }
}

// Runs the command in a new folder with these files, and answers the file "../out" that it makes.
std::string outputOf(const std::string& command, const std::map<std::wstring, std::string>& files) {
    const std::wstring folder = newFolder();
    for (const auto& [name, content] : files) {
        // The placeholder makes the folder of a name that ends in "/".
        const std::wstring path = folder + L"/in/" + name + (name.ends_with(L'/') ? L"-" : L"");
        writeBytes(path, content);
        if (name.ends_with(L'/')) removeAll(path);
    }
    runNative(command, folder + L"\\in");
    std::string output = readBytes(folder + L"\\out");
    removeAll(folder);
    return output;
}

}  // namespace

std::string signedExecutable(std::string_view executable, Signer signer) {
    const std::string files = std::string{"\"$K7_CERTIFICATES\"/"} + keyNameOf(signer);
    return outputOf("osslsigncode sign -h sha256 -certs " + files + ".chain -key " + files +
                        ".key -in program.exe -out ../out",
                    {{L"program.exe", std::string{executable}}});
}

std::string signedStandIn(const std::wstring& name, Signer signer) {
    return signedExecutable(readBytes(L"C:\\Tessaly\\bin\\standins\\" + name), signer);
}

std::string zipOf(const std::map<std::wstring, std::string>& files, const std::string& options) {
    return outputOf("zip -q -r " + options + " ../out.zip . && mv ../out.zip ../out", files);
}

void runNative(const std::string& command, const std::wstring& folder) {
    static std::mutex oneAtATime;
    const std::lock_guard lock{oneAtATime};
    const std::wstring jobs = kJobFolder;
    removeAll(jobs + L"status");
    writeBytes(jobs + L"job.sh", "cd " + nativePath(folder) + " || exit\n" + command + '\n');
    writeBytes(jobs + L"bell", "\n");

    const ULONGLONG deadline = GetTickCount64() + Milliseconds{kPatience}.count();
    while (!exists(jobs + L"status") && GetTickCount64() < deadline) Sleep(10);
    if (readBytes(jobs + L"status") != "0\n") {
        throw std::runtime_error{command + " failed: " + readBytes(jobs + L"output")};
    }
}

}  // namespace k7::testbed
