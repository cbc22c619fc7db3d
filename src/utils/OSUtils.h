// The version and bitness of Windows. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace k7 {

struct OSVersion {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t servicePack = 0;
};

namespace OSUtils {

bool isWindowsVersionAtLeast(uint16_t major, uint16_t minor, uint16_t servicePack);
OSVersion getOSVersion();
// "10.0.0"
std::wstring getOSVersionString(const OSVersion& version = getOSVersion());
// The build number, or the empty text.
std::wstring getOSVersionInfo();
// "Windows 10", or "UNKNOWN".
std::wstring getOSName(const OSVersion& version = getOSVersion());
// The bitness of Windows itself: 32 or 64.
std::optional<uint32_t> isWow64Process();

}  // namespace OSUtils
}  // namespace k7
