// The bootstrap program. It installs nothing, and follows the script that the update's stand-in
// left in the journal (see testbed/BootstrapScript.h).
#include <algorithm>
#include <array>

#include "testbed/programs/Journal.h"

using namespace k7;
using namespace k7::testbed;

namespace {

using Header = std::array<uint32_t, 3>;

// This end of the library's two pipes.
class Channel {
public:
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

    void send(const std::string& text) const {
        const Header header{10, 0xFFFF, text.size() + 1};
        DWORD written = 0;
        WriteFile(out_.get(), header.data(), sizeof header, &written, nullptr);
        WriteFile(out_.get(), text.c_str(), header[2], &written, nullptr);
    }

    // Empty when the library has hung up.
    std::wstring receive() const {
        Header header{};
        if (!read(reinterpret_cast<char*>(header.data()), sizeof header)) return {};
        std::string text(header[2], '\0');
        return read(text.data(), text.size()) ? StringUtils::UTF8StringToWide(text) : L"";
    }

private:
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

std::wstring pipeNameIn(const StringList& arguments) {
    constexpr std::wstring_view kOption = L"--oqzPipeName=";
    const auto found = std::ranges::find_if(
        arguments, [&](const std::wstring& argument) { return argument.starts_with(kOption); });
    return found == arguments.end() ? L"" : found->substr(kOption.size());
}

int followScript(const std::wstring& pipeName) {
    Channel channel;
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
