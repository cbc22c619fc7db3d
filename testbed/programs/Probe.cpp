// The other process for the tests of the process and pipe utilities. By its first argument:
//   report <...>    writes its other arguments into report.txt in its working folder, and ends
//                   with 7
//   linger          runs until it is ended
//   echo <channel>  connects to a CommBridge and sends back every byte, until it has sent "quit"
//   echo <channel> hidden
//                   the same, after it has denied every account, its own too, a look at itself
#include <windows.h>

#include <aclapi.h>

#include <string>

#include "utils/Handle.h"

namespace {

int report(int count, wchar_t** arguments) {
    std::wstring text = L"\xFEFF";
    for (int i = 0; i < count; ++i) text.append(L"[").append(arguments[i]).append(L"]");
    const k7::Handle file{
        CreateFileW(L"report.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)};
    DWORD written = 0;
    WriteFile(file.get(), text.data(), text.size() * sizeof(wchar_t), &written, nullptr);
    return 7;
}

k7::Handle openPipe(const std::wstring& name, DWORD access) {
    for (;; Sleep(10)) {
        k7::Handle pipe{CreateFileW((L"\\\\.\\pipe\\" + name).c_str(), access, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr)};
        if (pipe) return pipe;
    }
}

// An empty access list: only the process itself, through the handle it was born with, may use it.
bool hideItself() {
    ACL empty;
    return InitializeAcl(&empty, sizeof empty, ACL_REVISION) &&
           SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                           nullptr, nullptr, &empty, nullptr) == ERROR_SUCCESS;
}

int echo(const std::wstring& channel) {
    const k7::Handle from = openPipe(channel + L"_OUT", GENERIC_READ);
    const k7::Handle to = openPipe(channel + L"_IN", GENERIC_WRITE);
    std::string bytes(1 << 20, '\0');
    DWORD count = 0;
    while (ReadFile(from.get(), bytes.data(), bytes.size(), &count, nullptr) &&
           WriteFile(to.get(), bytes.data(), count, &count, nullptr) &&
           std::string_view{bytes.data(), count}.find("quit") == std::string_view::npos) {
    }
    return 0;
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
    const std::wstring verb = count > 1 ? arguments[1] : L"";
    if (verb == L"report") return report(count - 2, arguments + 2);
    if (verb == L"echo" && count == 3) return echo(arguments[2]);
    if (verb == L"echo" && count == 4 && std::wstring{arguments[3]} == L"hidden") {
        return hideItself() ? echo(arguments[2]) : 2;
    }
    if (verb == L"linger") Sleep(INFINITE);
    return 1;
}
