#pragma once

#include "panels/DriveMapping.h"
#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7::testbed {

// Stands in for the WebDAV redirector, for the linked library and for as long as this lives. It
// lists its connections inside a provider's container, and makes no drive that could be read.
class Redirector : public DriveMapping {
public:
    struct Connection {
        std::wstring drive;
        // "\\host@SSL@443\root"
        std::wstring remoteName;
        std::wstring user;
        std::wstring password;

        bool operator==(const Connection&) const = default;
    };

    DWORD usedDrives() override;
    DWORD addConnection(NETRESOURCEW& resource, const wchar_t* password,
                        const wchar_t* userName) override;
    DWORD cancelConnection(const wchar_t* name) override;
    DWORD openEnumeration(NETRESOURCEW* container, HANDLE& enumeration) override;
    DWORD enumerate(HANDLE enumeration, DWORD& count, NETRESOURCEW* buffer, DWORD size) override;
    void closeEnumeration(HANDLE enumeration) override;

    // The letters in use beside those of the connections.
    Guarded<std::wstring> localDrives{L"C"};
    Guarded<std::vector<Connection>> connections;
    // While it is set, mounts and unmounts fail with it.
    std::atomic<DWORD> error = NO_ERROR;

private:
    Seam<DriveMapping>::Override override_{*this};
};

}  // namespace k7::testbed
