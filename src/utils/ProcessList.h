#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace k7 {

// The processes that ran at one moment.
struct ProcessList {
    enum class Failure { None, NoSnapshot, NoFirstEntry };

    struct Entry {
        DWORD id;
        std::wstring exeName;

        bool isNamedIgnoringCase(const std::wstring& name) const;
    };

    static ProcessList take();

    std::vector<Entry> entries;
    // After a failure, GetLastError tells why.
    Failure failure = Failure::None;
};

}  // namespace k7
