#pragma once

#include <windows.h>

#include <string>

#include "utils/Seam.h"

namespace k7 {

// Reached through Seam<SymbolicLinks>, from any thread. After a failure, GetLastError tells why.
class SymbolicLinks {
public:
    virtual ~SymbolicLinks() = default;

    virtual bool createFileLink(const std::wstring& link, const std::wstring& target) {
        return CreateSymbolicLinkW(link.c_str(), target.c_str(), 0);
    }
    // Those of a link itself, not of its target.
    virtual DWORD attributesOf(const std::wstring& path) {
        return GetFileAttributesW(path.c_str());
    }
};

}  // namespace k7
