// The bootstrap program. It installs nothing, and follows the script that the update's stand-in
// left in the journal (see testbed/BootstrapScript.h).
#include <algorithm>
#include <optional>

#include "testbed/BootstrapScript.h"
#include "testbed/programs/BootstrapChannel.h"
#include "testbed/programs/Journal.h"

using namespace k7;
using namespace k7::testbed;

namespace {

std::wstring pipeNameIn(const StringList& arguments) {
    constexpr std::wstring_view kOption = L"--oqzPipeName=";
    const auto found = std::ranges::find_if(
        arguments, [&](const std::wstring& argument) { return argument.starts_with(kOption); });
    return found == arguments.end() ? L"" : found->substr(kOption.size());
}

std::vector<std::string> readScript() {
    const journal::File file{_wfopen(journal::pathOf(L"script").c_str(), L"rb")};
    std::string text;
    for (int c; file && (c = std::fgetc(file.get())) != EOF;) text += static_cast<char>(c);
    return StringUtils::split(text, "\n");
}

// Whether a client holds the pipe: it is there, and listens for nobody.
bool isTaken(const std::wstring& name) {
    return !WaitNamedPipeW((L"\\\\.\\pipe\\" + name).c_str(), 1) &&
           GetLastError() == ERROR_SEM_TIMEOUT;
}

// Another program, which echoes what the library writes, until the library cuts it off.
void letAnotherConnectFirst(const std::wstring& pipeName, bool hidden) {
    std::wstring commandLine = L"Probe.exe echo " + pipeName + (hidden ? L" hidden" : L"");
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(L"C:\\Tessaly\\bin\\standins\\Probe.exe", commandLine.data(), nullptr,
                        nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return;
    }
    CloseHandle(started.hThread);
    const Handle other{started.hProcess};
    // It may be cut off from one pipe before it has opened the other, and then it ends.
    while ((!isTaken(pipeName + L"_OUT") || !isTaken(pipeName + L"_IN")) &&
           WaitForSingleObject(other.get(), 10) == WAIT_TIMEOUT) {
    }
}

// The exit code. Nothing when the library hung up before it had said anything, which it does to a
// program that connects just as the pipes are made anew.
std::optional<int> followScript(const std::vector<std::string>& script,
                                const std::wstring& pipeName) {
    BootstrapChannel channel;
    bool hasHeard = false;
    for (const std::string& line : script) {
        if (line == script::kLetAnotherConnectFirst || line == script::kLetAHiddenOneConnectFirst) {
            letAnotherConnectFirst(pipeName, line == script::kLetAHiddenOneConnectFirst);
        } else if (line == script::kRelay) {
            channel.relay(pipeName + script::kRelaySuffix);
        } else if (line == "connect") {
            channel.connect(pipeName);
        } else if (line.starts_with("send ")) {
            channel.send(line.substr(5));
        } else if (line == "receive") {
            const std::wstring message = channel.receive();
            if (message.empty()) return hasHeard ? std::optional{0} : std::nullopt;
            hasHeard = true;
            journal::write(L"received", {message});
            if (message.find(L">CANCEL<") != message.npos) return 0;
        } else if (line == "hang") {
            Sleep(INFINITE);
        } else if (line.starts_with("exit ")) {
            return std::stoi(line.substr(5));
        }
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const StringList arguments{argv, argv + argc};
    if (!journal::enter(L"TessalySet-Up.exe", arguments)) return 1;
    // As the client's launcher it gets no pipes.
    const std::wstring pipeName = pipeNameIn(arguments);
    if (pipeName.empty()) return 0;
    const std::vector<std::string> script = readScript();
    for (;;) {
        if (const std::optional<int> exitCode = followScript(script, pipeName)) return *exitCode;
    }
}
