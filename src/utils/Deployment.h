// The values that differ between deployments and have no built-in default: service hosts, client
// secrets, key material. They stand in deployment.xml beside the DLL, never in the local
// configuration, which any peer may query:
//   <deployment><setting name="identity.PROD.host">...</setting></deployment>
// Callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace k7::Deployment {

// Nothing when the setting is missing or empty.
std::optional<std::wstring> find(std::wstring_view name);
// The same, with a log line that names a missing setting.
std::optional<std::wstring> require(std::wstring_view name);

}  // namespace k7::Deployment
