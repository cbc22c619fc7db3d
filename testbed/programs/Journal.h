// How the client's stand-in programs stay under the test bed's control and tell it what they saw.
#pragma once

#include <cstdio>

#include "utils/Handle.h"
#include "utils/StringUtils.h"

namespace k7::testbed::journal {

constexpr auto kRoot = L"C:\\Tessaly\\Journal";
// Names the world whose programs these are. A program inherits it from whoever started it, so one
// that comes up only after its world has gone finds neither job nor journal, and cannot be taken
// for a program of the next world.
constexpr auto kWorldVariable = L"TESSALY_TESTBED_WORLD";

inline std::wstring world() {
    wchar_t name[64] = {};
    const DWORD length = GetEnvironmentVariableW(kWorldVariable, name, std::size(name));
    return length < std::size(name) ? name : L"";
}

inline std::wstring folder() {
    return kRoot + (L'\\' + world());
}

// The programs join this job, so that the test bed ends its own processes and no others.
inline std::wstring jobName() {
    return L"TessalyPrograms." + world();
}

// Released once by each desktop application that has come up.
inline std::wstring uiReadyName() {
    return L"TessalyUIReady." + world();
}

// The streams of C++ would make each program four times as large, and slower to start.
using File = UniqueHandle<FILE*, fclose>;

// Each topic is a file, with one entry to a line and a tab between its fields.
inline std::wstring pathOf(const std::wstring& topic) {
    return folder() + (L'\\' + topic);
}

inline void write(const std::wstring& topic, const StringList& fields) {
    const File file{_wfopen(pathOf(topic).c_str(), L"ab")};
    const std::string line =
        StringUtils::wideToUTF8String(StringUtils::join(fields, L"\t") + L'\n');
    if (file) std::fputs(line.c_str(), file.get());
}

// A topic that a program heeds by running until it is ended, named after the program.
inline std::wstring hangs(const std::wstring& program) {
    return program + L" hangs";
}

// Records the command line. False when the world that the program belongs to has already gone.
inline bool enter(const std::wstring& program, const StringList& commandLine) {
    const Handle job{OpenJobObjectW(JOB_OBJECT_ASSIGN_PROCESS, FALSE, jobName().c_str())};
    if (!job || !AssignProcessToJobObject(job.get(), GetCurrentProcess())) return false;
    write(program, commandLine);
    return true;
}

}  // namespace k7::testbed::journal
