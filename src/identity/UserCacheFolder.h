#pragma once

#include <optional>
#include <string>

namespace k7 {

// The user's own folder in that area of the client's local application data, created when missing.
// Nothing for an id that is empty or would lead elsewhere: the id comes from outside.
std::optional<std::wstring> userCacheFolder(const std::wstring& area, const std::wstring& userId);

}  // namespace k7
