/*
 * Answers questions about an identity environment from a fixed table and from deployment settings.
 * The table also decides which names exist, so all four public functions give the empty text for a
 * name that is not in it.
 */
#include "core/Environment.h"

#include <algorithm>
#include <array>

#include "utils/Deployment.h"

namespace k7::Environment {
namespace {

// The views refer to string literals, which last as long as the program.
struct Entry {
    std::wstring_view name;
    std::wstring_view clientId;
    bool tellsAccountType;
};

constexpr std::array<Entry, 6> kEnvironments{{
    {L"DEV", L"Tessaly_v2_2", false},
    {L"QA1", L"Tessaly_v2_2", true},
    {L"QA2", L"Tessaly_v2_4", true},
    {L"STG", L"Tessaly_v4_6", true},
    {L"PRPROD", L"VKM_MVX", false},
    {L"PROD", L"Tessaly_v4_6", true},
}};

const Entry* find(const std::wstring& environment) {
    // The match is exact and case-sensitive: QA1 is found, qa1 is not.
    const auto* entry = std::ranges::find(kEnvironments, environment, &Entry::name);
    return entry == kEnvironments.end() ? nullptr : entry;
}

std::wstring deployed(const std::wstring& environment, const wchar_t* setting) {
    // Checked first, so an unknown name is not looked up and logged as a missing setting. QA1 with
    // host reads identity.QA1.host.
    if (!find(environment)) return {};
    return Deployment::require(L"identity." + environment + L"." + setting).value_or(L"");
}

}  // namespace

std::wstring clientId(const std::wstring& environment) {
    const Entry* entry = find(environment);
    return entry ? std::wstring{entry->clientId} : std::wstring{};
}

std::wstring scopes(const std::wstring& environment) {
    const Entry* entry = find(environment);
    if (!entry) return {};
    std::wstring list = L"openid,OrvexID,tessaly,quarnel,read_organizations,sao.qze_private";
    if (entry->tellsAccountType) list += L",additional_info.account_type";
    return list;
}

std::wstring clientSecret(const std::wstring& environment) {
    return deployed(environment, L"secret");
}

std::wstring loginHost(const std::wstring& environment) {
    return deployed(environment, L"host");
}

}  // namespace k7::Environment
