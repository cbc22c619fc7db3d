// What depends on the deployment of the identity service. The environments are "DEV", "QA1", "QA2",
// "STG", "PRPROD" and "PROD"; any other name gives the empty text. Callable from any thread.
#pragma once

#include <string>

namespace k7 {

namespace Environment {

std::wstring clientId(const std::wstring& environment);
// Comma-separated.
std::wstring scopes(const std::wstring& environment);
// The deployment settings identity.<environment>.secret and identity.<environment>.host. A missing
// one is logged and gives the empty text.
std::wstring clientSecret(const std::wstring& environment);
std::wstring loginHost(const std::wstring& environment);

}  // namespace Environment

// On the login host.
namespace identityPath {

constexpr auto kAuthorize = L"/ivx/authorize/v1";
constexpr auto kJumpToken = L"/ivx/jumptoken/v1";
constexpr auto kOrganizations = L"/ivx/organizations/v2";

}  // namespace identityPath
}  // namespace k7
