#pragma once

#include <optional>
#include <set>

#include "core/clients/ContainerClient.h"
#include "utils/CheckedDataFile.h"
#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class XMLParser;

// Fetches one user's personalised panel data, and keeps the answer on the disk until it expires.
// Callable from any thread. It asks the library through the host, so its callers must hold no lock.
class OPXClient {
public:
    // For the user who is signed in now.
    OPXClient(const ExternalGateway& gateway, const StringList& surfaces);

    // Adds to those there are.
    void setSurfaces(const StringList& surfaces);
    // The service's JSON answer, as it came.
    std::optional<std::wstring> fetchPanelData(const std::wstring& endpoint,
                                               bool forceFresh = false) const;

    // For a time such as "2018-07-11T10:20:30.000-07:00". One that cannot be read has expired.
    static bool hasExpired(const std::wstring& expirationDTS, int64_t secondsSinceEpoch);

private:
    std::optional<std::wstring> fetchAndCache(const std::wstring& endpoint) const;
    std::optional<std::wstring> callService(const std::wstring& endpoint,
                                            const std::wstring& apiKey,
                                            const XMLParser& profile) const;
    std::wstring buildRequestBody(const XMLParser& profile) const;
    void sendErrorEvent(int32_t code, const std::wstring& endpoint) const;

    const ExternalGateway& gateway_;
    const ContainerClient library_;
    const std::wstring userId_;
    const std::optional<CheckedDataFile> cache_;
    Guarded<std::set<std::wstring>> surfaces_;
};

}  // namespace k7
