#include "utils/ProcessList.h"

#include <tlhelp32.h>

#include "utils/Handle.h"

namespace k7 {

bool ProcessList::Entry::isNamedIgnoringCase(const std::wstring& name) const {
    return CompareStringOrdinal(exeName.c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL;
}

ProcessList ProcessList::take() {
    return Seam<ProcessSnapshot>::get().take();
}

ProcessList ProcessSnapshot::take() {
    using Failure = ProcessList::Failure;
    const Handle snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
    if (!snapshot) return {.failure = Failure::NoSnapshot};
    PROCESSENTRY32W process{.dwSize = sizeof process};
    if (!Process32FirstW(snapshot.get(), &process)) return {.failure = Failure::NoFirstEntry};
    ProcessList list;
    do {
        list.entries.push_back({process.th32ProcessID, process.szExeFile});
    } while (Process32NextW(snapshot.get(), &process));
    return list;
}

}  // namespace k7
