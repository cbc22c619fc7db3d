// The bootstrap program. It installs nothing, and follows the script that the update's stand-in
// left in the journal (see testbed/BootstrapScript.h).
#include <algorithm>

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

int followScript(const std::wstring& pipeName) {
    BootstrapChannel channel;
    std::ifstream file{journal::pathOf(L"script").c_str(), std::ios::binary};
    std::vector<std::string> script;
    for (std::string line; std::getline(file, line);) script.push_back(line);
    file.close();

    for (const std::string& line : script) {
        if (line == "connect") {
            channel.connect(pipeName);
        } else if (line.starts_with("send ")) {
            channel.send(line.substr(5));
        } else if (line == "receive") {
            const std::wstring message = channel.receive();
            if (message.empty()) return 0;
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
    return pipeName.empty() ? 0 : followScript(pipeName);
}
