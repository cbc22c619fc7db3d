#include "utils/OSUtils.h"

#include <tuple>

#include "utils/NativeLibrary.h"

namespace k7::OSUtils {
namespace {

struct Release {
    int32_t major;
    int32_t minor;
    const wchar_t* name;
};

constexpr Release kEarlierReleases[] = {
    {4, 0, L"Windows 95"},    {4, 10, L"Windows 98"}, {4, 90, L"Windows ME"},
    {5, 0, L"Windows 2000"},  {5, 1, L"Windows XP"},  {5, 2, L"Windows XP"},
    {6, 0, L"Windows Vista"}, {6, 1, L"Windows 7"},   {6, 2, L"Windows 8"},
    {6, 3, L"Windows 8.1"},
};

// The Win32 functions say "6.2" on every later Windows, unless the host's manifest knows it.
std::optional<OSVERSIONINFOEXW> runningVersion() {
    NativeLibrary system;
    LONG(WINAPI * getVersion)(OSVERSIONINFOEXW*) = nullptr;
    OSVERSIONINFOEXW version{.dwOSVersionInfoSize = sizeof version};
    if (!system.load(L"ntdll.dll") || !system.resolve("RtlGetVersion", getVersion) ||
        getVersion(&version) != 0) {
        return std::nullopt;
    }
    return version;
}

// The number before the first one that the system does not reach, or 0 when it reaches them all.
template <typename Probe>
uint16_t highestReached(uint16_t first, uint16_t last, Probe reaches) {
    for (uint16_t number = first; number <= last; ++number) {
        if (!reaches(number)) return number - 1;
    }
    return 0;
}

}  // namespace

bool isWindowsVersionAtLeast(uint16_t major, uint16_t minor, uint16_t servicePack) {
    const auto running = runningVersion();
    return running &&
           std::tuple{running->dwMajorVersion, running->dwMinorVersion,
                      running->wServicePackMajor} >= std::tuple{major, minor, servicePack};
}

OSVersion getOSVersion() {
    const uint16_t major =
        highestReached(4, 14, [](uint16_t n) { return isWindowsVersionAtLeast(n, 0, 0); });
    const uint16_t minor =
        highestReached(1, 9, [&](uint16_t n) { return isWindowsVersionAtLeast(major, n, 0); });
    const uint16_t servicePack =
        highestReached(1, 9, [&](uint16_t n) { return isWindowsVersionAtLeast(major, minor, n); });
    return {major, minor, servicePack};
}

std::wstring getOSVersionString(const OSVersion& version) {
    return std::to_wstring(version.major) + L'.' + std::to_wstring(version.minor) + L'.' +
           std::to_wstring(version.servicePack);
}

std::wstring getOSVersionInfo() {
    const auto running = runningVersion();
    return running ? std::to_wstring(running->dwBuildNumber) : L"";
}

std::wstring getOSName(const OSVersion& version) {
    if (version.major == 10) return L"Windows 10";
    for (const Release& release : kEarlierReleases) {
        if (release.major == version.major && release.minor == version.minor) return release.name;
    }
    return L"UNKNOWN";
}

std::optional<uint32_t> isWow64Process() {
    BOOL emulated = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &emulated)) return std::nullopt;
    return emulated ? 64 : 32;
}

}  // namespace k7::OSUtils
