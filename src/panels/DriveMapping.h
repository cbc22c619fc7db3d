#pragma once

#include <windows.h>

#include <winnetwk.h>

#include "utils/Seam.h"

namespace k7 {

// The system's drive letters and network connections. Reached through Seam<DriveMapping>, from any
// thread.
class DriveMapping {
public:
    virtual ~DriveMapping() = default;

    // Bit 0 stands for A.
    virtual DWORD usedDrives() { return GetLogicalDrives(); }

    virtual DWORD addConnection(NETRESOURCEW& resource, const wchar_t* password,
                                const wchar_t* userName) {
        return WNetAddConnection2W(&resource, password, userName, CONNECT_REDIRECT);
    }
    virtual DWORD cancelConnection(const wchar_t* name) {
        return WNetCancelConnection2W(name, 0, TRUE);
    }

    // The connected disks inside a container, or at the top level without one.
    virtual DWORD openEnumeration(NETRESOURCEW* container, HANDLE& enumeration) {
        return WNetOpenEnumW(RESOURCE_CONNECTED, RESOURCETYPE_DISK, 0, container, &enumeration);
    }
    virtual DWORD enumerate(HANDLE enumeration, DWORD& count, NETRESOURCEW* buffer, DWORD size) {
        return WNetEnumResourceW(enumeration, &count, buffer, &size);
    }
    virtual void closeEnumeration(HANDLE enumeration) { WNetCloseEnum(enumeration); }
};

}  // namespace k7
