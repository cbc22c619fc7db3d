#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "utils/Seam.h"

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

// Takes the list that ProcessList::take returns. Reached through Seam<ProcessSnapshot>, from any
// thread, so that a test can hand out a list that has grown old.
class ProcessSnapshot {
public:
    virtual ~ProcessSnapshot() = default;

    virtual ProcessList take();
};

}  // namespace k7
