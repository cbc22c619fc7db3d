#include "identity/UserCacheFolder.h"

#include "utils/FileUtils.h"

namespace k7 {

std::optional<std::wstring> userCacheFolder(const std::wstring& area, const std::wstring& userId) {
    using namespace FileUtils;
    if (!isPlainFileName(userId)) return std::nullopt;
    std::wstring folder =
        appendPath(appendPath(getLocalAppDataVendorFolder(), L"QEBO\\" + area), userId);
    if (!createDirectory(folder)) return std::nullopt;
    return folder;
}

}  // namespace k7
