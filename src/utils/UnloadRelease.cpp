#include "utils/UnloadRelease.h"

#include <windows.h>

#include <array>
#include <cstdlib>

namespace k7::UnloadRelease {
namespace {

// Plain data, ready before any static initialiser runs and never destroyed.
SRWLOCK lock = SRWLOCK_INIT;
std::array<void (*)(), 4> releases{};
size_t count = 0;

}  // namespace

void add(void (*release)()) {
    AcquireSRWLockExclusive(&lock);
    // More places than this is a mistake of the build, not of a run.
    if (count == releases.size()) std::abort();
    releases[count++] = release;
    ReleaseSRWLockExclusive(&lock);
}

void runAll() {
    AcquireSRWLockExclusive(&lock);
    while (count > 0) releases[--count]();
    ReleaseSRWLockExclusive(&lock);
}

}  // namespace k7::UnloadRelease
