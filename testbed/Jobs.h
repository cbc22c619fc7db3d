#pragma once

#include <vector>

#include "utils/Handle.h"

namespace k7::testbed {

// The processes of a job that have not ended. None without a job.
inline std::vector<Handle> runningProcessesOf(const Handle& job) {
    struct {
        DWORD assigned;
        DWORD listed;
        ULONG_PTR ids[32];
    } list{};
    if (!job) return {};
    QueryInformationJobObject(job.get(), JobObjectBasicProcessIdList, &list, sizeof list, nullptr);

    std::vector<Handle> running;
    for (DWORD i = 0; i < list.listed; ++i) {
        Handle process{OpenProcess(PROCESS_ALL_ACCESS, FALSE, list.ids[i])};
        if (process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
            running.push_back(std::move(process));
        }
    }
    return running;
}

}  // namespace k7::testbed
