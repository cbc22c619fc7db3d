/*
 * Starts a child and keeps only its process handle; the command line is taken by value because
 * CreateProcessW may write into it.
 */
#include "tests/support/ChildProcess.h"

#include <gmock/gmock.h>

namespace k7 {

Handle startProcess(std::wstring commandLine) {
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    if (process.hThread) CloseHandle(process.hThread);
    return Handle{process.hProcess};
}

}  // namespace k7
