#include "download/engine/DownloadSettings.h"

#include <algorithm>

#include "download/engine/EngineLog.h"
#include "download/engine/FileHelpers.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

constexpr uint32_t kSmallestSegment = 64 << 10;
constexpr uint32_t kLargestSegment = 4 << 20;
constexpr uint32_t kMostClassicThreads = 15;
constexpr uint32_t kMostAdaptiveThreads = 50;
constexpr uint32_t kDefaultAdaptiveThreads = 40;

// In a header it would start another header.
bool hasLineBreak(std::wstring_view text) {
    return text.find_first_of(L"\r\n") != text.npos;
}

std::wstring orElse(const std::wstring& text, const std::wstring& fallback) {
    return text.empty() ? fallback : text;
}

uint32_t segmentSizeFor(uint32_t wanted) {
    if (wanted < kSmallestSegment) {
        engineLog.trace(
            L"preference segment size (%d) is less than the minimum value and hence setting the "
            L"minimum value (%d) now",
            wanted, kSmallestSegment);
    } else if (wanted > kLargestSegment) {
        engineLog.trace(
            L"preference segment size (%d) is more than the maximum value and hence setting the "
            L"maximum value (%d) now",
            wanted, kLargestSegment);
    }
    return std::clamp(wanted, kSmallestSegment, kLargestSegment);
}

uint32_t threadCountFor(const DLEPreferences& given, uint32_t current) {
    const uint32_t wanted = given.threadCount;
    if (given.mode != DLEMode::Adaptive) {
        return wanted != 0 && wanted <= kMostClassicThreads ? wanted : current;
    }
    engineLog.info(L"Using New Adaptive Algorithm");
    return wanted != 0 && wanted <= kMostAdaptiveThreads ? wanted : kDefaultAdaptiveThreads;
}

}  // namespace

bool DownloadSettings::initFromInput(const DLEInput& input) {
    *this = {.preferences = preferences};
    if (hasLineBreak(input.userAgent) || hasLineBreak(input.referer)) return false;
    if (!applyPreferences(input.preferences) || !parseServerPath(input.serverFullPath)) {
        return false;
    }
    targetFileName = orElse(input.targetFileName, targetFileName);
    if (targetFileName.empty()) {
        engineLog.trace(
            L"target file name is not specified and no file name is detected in the url passed to "
            L"XJT - %s",
            input.serverFullPath);
        return false;
    }
    serverFullPath = input.serverFullPath;
    if (!input.targetDirectory.empty()) targetFolder = input.targetDirectory + L'\\';
    keepResumeData = input.keepResumeData;
    adaptiveThreads = input.adaptiveThreads;
    bypassProxyAutoDetect = input.bypassProxyAutoDetect;
    userAgent = orElse(input.userAgent, L"Tessaly");
    referer = orElse(input.referer, L"Orvex.referer");
    return true;
}

bool DownloadSettings::applyPreferences(const DLEPreferences& given) {
    for (const auto& [name, value] : given.headers) {
        if (hasLineBreak(name) || hasLineBreak(value)) return false;
    }
    DLEPreferences next = given;
    next.segmentSize = segmentSizeFor(given.segmentSize);
    next.threadCount = threadCountFor(given, preferences.threadCount);
    next.proxyUser = orElse(given.proxyUser, preferences.proxyUser);
    next.proxyPassword = orElse(given.proxyPassword, preferences.proxyPassword);
    if (!given.replaceHeaders) next.headers.merge(preferences.headers);
    preferences = std::move(next);
    return true;
}

bool DownloadSettings::parseServerPath(std::wstring_view url) {
    if (url.empty()) {
        engineLog.error(L"ERROR: serverfullpath is empty in input structure of DLE");
        return false;
    }
    constexpr std::wstring_view kAfterScheme = L"://";
    secure = false;
    if (const size_t schemeEnd = url.find(kAfterScheme); schemeEnd != url.npos) {
        secure = StringUtils::equalsIgnoringCase(url.substr(0, schemeEnd), L"https");
        url.remove_prefix(schemeEnd + kAfterScheme.size());
    }
    const size_t hostEnd = url.find(L'/');
    host = url.substr(0, hostEnd);
    objectPath = hostEnd == url.npos ? std::wstring_view{} : url.substr(hostEnd + 1);
    targetFileName = objectPath.substr(objectPath.rfind(L'/') + 1);

    port = secure ? 443 : 80;
    if (const size_t colon = host.rfind(L':'); colon != host.npos) {
        const auto number = parseUnsigned64(std::wstring_view{host}.substr(colon + 1));
        // Cut to 16 bits it would name some other port.
        if (number > UINT16_MAX) return false;
        if (number && *number != 0) port = static_cast<uint16_t>(*number);
        host.resize(colon);
    }
    return true;
}

std::wstring DownloadSettings::getHeaderText() const {
    std::wstring text;
    for (const auto& [name, value] : preferences.headers) text += name + L':' + value + L"\r\n";
    if (acceptsGzip) text += L"Accept-Encoding:gzip\r\n";
    return text;
}

}  // namespace k7
