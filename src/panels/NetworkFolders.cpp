#include "panels/NetworkFolders.h"

#include <algorithm>
#include <span>
#include <vector>

#include "panels/DriveMapping.h"
#include "utils/Handle.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const Log log{L"KVDUTIL"};

constexpr size_t kBatchBytes = 16384;
constexpr DWORD kAsManyAsFit = ~DWORD{};

void closeEnumeration(HANDLE enumeration) {
    Seam<DriveMapping>::get().closeEnumeration(enumeration);
}

std::wstring systemText(DWORD code) {
    std::wstring text(1024, L'\0');
    text.resize(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text.data(),
                               text.size(), nullptr));
    return text;
}

void enumerateNetworkResources(NETRESOURCEW* container, std::wstring& localName,
                               const std::wstring& remoteName) {
    DriveMapping& mapping = Seam<DriveMapping>::get();
    HANDLE opened = nullptr;
    if (mapping.openEnumeration(container, opened) != NO_ERROR) return;
    const UniqueHandle<HANDLE, closeEnumeration> enumeration{opened};

    // The entries' texts stand behind them in the same buffer.
    std::vector<NETRESOURCEW> batch(kBatchBytes / sizeof(NETRESOURCEW));
    for (DWORD count = kAsManyAsFit;
         mapping.enumerate(opened, count, batch.data(), kBatchBytes) == NO_ERROR;
         count = kAsManyAsFit) {
        for (NETRESOURCEW& entry : std::span{batch}.first(count)) {
            if (entry.lpRemoteName && entry.lpRemoteName == remoteName) {
                // A folder can also be connected without a drive.
                if (!entry.lpLocalName || !*entry.lpLocalName) continue;
                localName = entry.lpLocalName;
                break;
            }
            if (entry.dwUsage & RESOURCEUSAGE_CONTAINER) {
                enumerateNetworkResources(&entry, localName, remoteName);
            }
        }
    }
}

}  // namespace

std::wstring networkPathOf(const std::wstring& host, const std::wstring& port, bool useSsl,
                           const std::wstring& root) {
    return host + (useSsl ? L"@SSL@" : L"@") + port + root;
}

uint32_t MountNetworkFolder(const std::wstring& url, const std::wstring& drive,
                            const std::wstring& userName, const std::wstring& password) {
    std::wstring localName = drive;
    std::wstring remoteName = url;
    NETRESOURCEW resource{.dwType = RESOURCETYPE_DISK,
                          .lpLocalName = localName.data(),
                          .lpRemoteName = remoteName.data()};
    const DWORD code =
        Seam<DriveMapping>::get().addConnection(resource, password.c_str(), userName.c_str());
    log.warn(L"MountNetworkFolder::WNetAddConnection2 returning %ld", code);
    log.warn(L"MountNetworkFolder::WNetAddConnection2 error msg %s", systemText(code));
    return code;
}

uint32_t UnmountNetworkFolder(const std::wstring& drive) {
    const DWORD code = Seam<DriveMapping>::get().cancelConnection(drive.c_str());
    log.warn(L"MountNetworkFolder::WNetCancelConnection2 returning %ld", code);
    return code;
}

std::optional<std::wstring> IsNetworkFolderMounted(std::wstring networkPath) {
    if (networkPath.find(L"\\\\") == networkPath.npos) networkPath.insert(0, L"\\\\");
    std::ranges::replace(networkPath, L'/', L'\\');

    std::wstring drive;
    enumerateNetworkResources(nullptr, drive, networkPath);
    log.warn(L"IsNetworkFolderMounted returning %d", !drive.empty());
    return drive.empty() ? std::nullopt : std::optional{drive};
}

}  // namespace k7
