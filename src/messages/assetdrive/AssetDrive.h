// Mounts a folder of an asset server as a drive. A mount is a chain of messages: the request asks
// the sign-in applet for stored credentials, and its answer either mounts or shows the login view,
// whose success mounts. ApplicationContext::assetDrive carries the state between them, and its lock
// is never held across a call. Callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace k7 {
struct AssetFolder;
}

namespace k7::assetdrive {

// "https://host:port/"
std::wstring serverUrl(const AssetFolder& folder);
std::wstring folderUrl(const AssetFolder& folder);
// The drive on which the folder is mounted now, such as "K:".
std::optional<std::wstring> mountedDrive(const AssetFolder& folder);

// Starts the chain, in place of an earlier one. The file, if any, is opened at its end.
void requestMount(const AssetFolder& folder, const std::wstring& fileToOpen = {});
void showKvdLoginScreen(const std::wstring& url);

struct MountResult {
    std::wstring drive;
    uint32_t error = 0;
};
// Mounts the remembered folder on its preferred letter, or on the next free one.
MountResult mountKvdDrive(const std::wstring& userName, const std::wstring& password);
// Tells the UI, and opens the file that was waiting for the drive.
void completeMount(const MountResult& result);
void unmountKvdDrive(const std::wstring& drive);

// Opens a file as a double click would, or tells the UI that there is no such file.
void openKvdFile(const std::wstring& drive, const std::wstring& relativePath);

}  // namespace k7::assetdrive
