// Connects folders of the asset server to drive letters, through the system's WebDAV redirector.
// Stateless; the calls may block on the network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace k7 {

// The name under which the redirector lists a folder: "host@SSL@443/root" or "host@80/root".
std::wstring networkPathOf(const std::wstring& host, const std::wstring& port, bool useSsl,
                           const std::wstring& root);

// These answer the Windows error code, which is 0 for success. A drive is written "K:".
uint32_t MountNetworkFolder(const std::wstring& url, const std::wstring& drive,
                            const std::wstring& userName, const std::wstring& password);
// Open files do not prevent it.
uint32_t UnmountNetworkFolder(const std::wstring& drive);

// The drive on which the folder of that network path is mounted.
std::optional<std::wstring> IsNetworkFolderMounted(std::wstring networkPath);

}  // namespace k7
