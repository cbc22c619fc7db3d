// The proxy that the desktop user's browser settings name. Stateless.
#pragma once

#include <optional>
#include <string>

namespace k7 {

namespace qebo {
class Logger;
}

// By automatic detection, else by the configuration script, else from the manual list. The address
// may be a bare host name.
std::optional<std::wstring> GetIEProxyInfo(const std::wstring& url, qebo::Logger* logger = nullptr);

// The part of a manual proxy list that serves https, or the empty text.
std::wstring httpsProxyOfList(std::wstring_view list);

}  // namespace k7
