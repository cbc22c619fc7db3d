// How the client's stand-in programs stay under the test bed's control and tell it what they saw.
#pragma once

#include <cstdio>

#include "utils/Handle.h"
#include "utils/StringUtils.h"

namespace k7::testbed::journal {

constexpr auto kFolder = L"C:\\Tessaly\\Journal";
// The programs join the job that this variable names, so that the test bed ends its own processes
// and no others. Each world names a job of its own: a program that an earlier world started, but
// that comes up only now, inherited the name of a job that has gone, and so joins none.
constexpr auto kJobVariable = L"TESSALY_PROGRAMS_JOB";
// Released once by each desktop application that has come up.
constexpr auto kUIReadyName = L"TessalyUIReady";

// The streams of C++ would make each program four times as large, and slower to start.
using File = UniqueHandle<FILE*, fclose>;

// Each topic is a file, with one entry to a line and a tab between its fields.
inline std::wstring pathOf(const std::wstring& topic) {
    return kFolder + (L'\\' + topic);
}

inline void write(const std::wstring& topic, const StringList& fields) {
    const File file{_wfopen(pathOf(topic).c_str(), L"ab")};
    const std::string line =
        StringUtils::wideToUTF8String(StringUtils::join(fields, L"\t") + L'\n');
    if (file) std::fputs(line.c_str(), file.get());
}

// Records the command line. False when the world that the program belongs to has already gone.
inline bool enter(const std::wstring& program, const StringList& commandLine) {
    wchar_t jobName[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(kJobVariable, jobName, MAX_PATH)) return false;
    const Handle job{OpenJobObjectW(JOB_OBJECT_ASSIGN_PROCESS, FALSE, jobName)};
    if (!job || !AssignProcessToJobObject(job.get(), GetCurrentProcess())) return false;
    write(program, commandLine);
    return true;
}

}  // namespace k7::testbed::journal
