#include "processes/ZNTAVOInterfaceHelper.h"

#include <algorithm>

#include "core/context/ApplicationContext.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using FileUtils::appendPath;

const Log log{L"ZNTAVOInterfaceHelper"};

// No session is ever opened: both take a null one.
using LaunchProduct = int __cdecl(void* session, const wchar_t* request, int32_t** out);
using GetInstalledVersions = int __cdecl(void* session, const wchar_t* request, wchar_t* buffer,
                                         uint32_t* length);

constexpr int kBufferTooSmall = 138;
constexpr uint32_t kFirstBufferLength = 10;
// Far more than any list of versions; a longer one is the installer's mistake.
constexpr uint32_t kMaxBufferLength = 1 << 20;

NativeLibrary loadInstaller(const std::wstring& folder) {
    const std::wstring besideHost = appendPath(
        FileUtils::removeFileSpec(FileUtils::removeFileSpec(FileUtils::getModulePath())), L"ZNBox");
    NativeLibrary library;
    for (const std::wstring& place : {folder.empty() ? besideHost : folder,
                                      appendPath(FileUtils::getDesktopCommonFolder(), L"ZNBox")}) {
        const std::wstring path = appendPath(place, L"ZNTAVO.dll");
        if (!FileUtils::pathExists(path)) continue;
        library.load(path);
        break;
    }
    return library;
}

}  // namespace

ZNTAVOInterfaceHelper& ZNTAVOInterfaceHelper::getInstance() {
    return ApplicationContext::getInstance().zntavoInterfaceHelper();
}

template <typename Function>
Function* ZNTAVOInterfaceHelper::entryPoint(const char* name, LogFormat<> missing) {
    const NativeLibrary& library = library_.get([&] { return loadInstaller(folder_); });
    Function* function = nullptr;
    if (!library.isLoaded()) {
        log.warn(L"ZNTAVO DLL is not loaded, something is wrong.");
    } else if (!library.resolve(name, function)) {
        log.warn(missing);
    }
    return function;
}

int ZNTAVOInterfaceHelper::launchProduct(const std::wstring& sapCode, const std::wstring& version,
                                         const std::wstring& platform) {
    auto* launch = entryPoint<LaunchProduct>(
        "zntavoLaunchProduct", L"Could not get handle to ZNTAVO DLL :: zntavoLaunchProduct()");
    if (!launch) return kUnavailable;

    const std::wstring request =
        xmlOf(L"DriverInfo",
              {{L"ProductInfo",
                {{L"SAPCode", sapCode}, {L"LexoraVersion", version}, {L"Platform", platform}}}});
    int32_t unused = 0;
    int32_t* out = &unused;
    const int status = launch(nullptr, request.c_str(), &out);
    if (status != 0) log.warn(L"zntavoLaunchProduct() returned error - %d", status);
    return status;
}

StringList ZNTAVOInterfaceHelper::getProductInstalledVersions(const std::wstring& sapCode,
                                                              const std::wstring& platform,
                                                              const std::wstring& language) {
    auto* getVersions = entryPoint<GetInstalledVersions>(
        "zntavoGetProductInstalledVersions",
        L"Could not get handle to ZNTAVO DLL :: zntavoGetProductInstalledVersions()");
    if (!getVersions) return {};

    XmlElement document{L"DriverInfo"};
    document.add({L"ProductInfo", {{L"SAPCode", sapCode}, {L"Platform", platform}}});
    if (!language.empty())
        document.add(XmlElement{L"RequestInfo"}.add(L"InstallLanguage", language));
    const std::wstring request = document.toString();

    std::wstring buffer;
    uint32_t length = kFirstBufferLength;
    const auto ask = [&] {
        buffer.assign(length, L'\0');
        return getVersions(nullptr, request.c_str(), buffer.data(), &length);
    };
    int status = ask();
    if (status == kBufferTooSmall && length <= kMaxBufferLength) status = ask();
    if (status != 0) {
        log.warn(L"zntavoGetProductInstalledVersions() returned error - %d", status);
        return {};
    }
    return StringUtils::split(buffer.c_str(), L",");
}

std::optional<std::wstring> ZNTAVOInterfaceHelper::getHighestInstalledVersion(
    const std::wstring& sapCode, const std::wstring& platform) {
    const StringList versions = getProductInstalledVersions(sapCode, platform);
    if (versions.empty()) return std::nullopt;
    return *std::ranges::max_element(versions, [](const auto& first, const auto& second) {
        return StringUtils::compareVersions(first, second) < 0;
    });
}

}  // namespace k7
