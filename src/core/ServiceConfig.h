#pragma once

#include <optional>
#include <string>

namespace k7 {

// The text of the IT administrator's service configuration. Nothing when it cannot be opened.
std::optional<std::wstring> readServiceConfig();

}  // namespace k7
