#pragma once

#include <optional>

#include "core/OnFirstUse.h"
#include "utils/NativeLibrary.h"
#include "utils/Types.h"
#include "utils/log/LogFormat.h"

namespace k7 {

// The bridge to the product-installer library, ZNTAVO.dll. It looks for the library once, at its
// first use. Callable from any thread.
class ZNTAVOInterfaceHelper {
public:
    // The status of a launch when the library or its entry point is missing.
    static constexpr int kUnavailable = 101;

    // A folder is searched in place of "ZNBox" beside the host's own folder.
    explicit ZNTAVOInterfaceHelper(std::wstring folder = {}) : folder_{std::move(folder)} {}

    // The context's.
    static ZNTAVOInterfaceHelper& getInstance();

    // 0 when started, else kUnavailable or the installer's error code.
    int launchProduct(const std::wstring& sapCode, const std::wstring& version,
                      const std::wstring& platform);
    // In the installer's order. Empty on any failure.
    StringList getProductInstalledVersions(const std::wstring& sapCode,
                                           const std::wstring& platform,
                                           const std::wstring& language = {});
    std::optional<std::wstring> getHighestInstalledVersion(const std::wstring& sapCode,
                                                           const std::wstring& platform);

private:
    template <typename Function>
    // Logs `missing` when the library lacks it.
    Function* entryPoint(const char* name, LogFormat<> missing);

    const std::wstring folder_;
    OnFirstUse<NativeLibrary> library_;
};

}  // namespace k7
