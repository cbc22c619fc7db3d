#include "testbed/Redirector.h"

#include <algorithm>

#include "utils/StringUtils.h"

namespace k7::testbed {
namespace {

struct Enumeration {
    bool isTopLevel;
    std::vector<Redirector::Connection> entries;
    size_t next = 0;
};

std::wstring remoteNameOf(const std::wstring& url) {
    std::wstring name = L"\\\\" + url.substr(url.find(L"//") + 2);
    StringUtils::replaceAll(name, L":", url.starts_with(L"https:") ? L"@SSL@" : L"@");
    std::ranges::replace(name, L'/', L'\\');
    return name;
}

}  // namespace

DWORD Redirector::usedDrives() {
    std::wstring letters = localDrives.copy();
    for (const Connection& connection : connections.copy())
        letters += connection.drive.substr(0, 1);
    DWORD used = 0;
    for (const wchar_t letter : letters) used |= 1U << (letter - L'A');
    return used;
}

DWORD Redirector::addConnection(NETRESOURCEW& resource, const wchar_t* password,
                                const wchar_t* userName) {
    if (error) return error;
    connections.lock()->push_back(
        {resource.lpLocalName, remoteNameOf(resource.lpRemoteName), userName, password});
    return NO_ERROR;
}

DWORD Redirector::cancelConnection(const wchar_t* name) {
    if (error) return error;
    const size_t removed = std::erase_if(*connections.lock(),
                                         [&](const Connection& one) { return one.drive == name; });
    return removed ? NO_ERROR : ERROR_NOT_CONNECTED;
}

DWORD Redirector::openEnumeration(NETRESOURCEW* container, HANDLE& enumeration) {
    enumeration = container ? new Enumeration{false, connections.copy()}
                            : new Enumeration{true, {{.remoteName = L"Web Client Network"}}};
    return NO_ERROR;
}

// One entry at a time, so that the caller has to ask again.
DWORD Redirector::enumerate(HANDLE enumeration, DWORD& count, NETRESOURCEW* buffer,
                            DWORD /*size*/) {
    auto& [isTopLevel, entries, next] = *static_cast<Enumeration*>(enumeration);
    if (next == entries.size()) return ERROR_NO_MORE_ITEMS;
    Connection& entry = entries[next++];
    *buffer = {.dwUsage = isTopLevel ? RESOURCEUSAGE_CONTAINER : DWORD{},
               .lpLocalName = entry.drive.empty() ? nullptr : entry.drive.data(),
               .lpRemoteName = entry.remoteName.data()};
    count = 1;
    return NO_ERROR;
}

void Redirector::closeEnumeration(HANDLE enumeration) {
    delete static_cast<Enumeration*>(enumeration);
}

}  // namespace k7::testbed
