#include "processes/UserAgent.h"

#include "core/Version.h"
#include "utils/OSUtils.h"

namespace k7 {

std::wstring getUserAgent() {
    const OSVersion os = OSUtils::getOSVersion();
    return L"Tessaly/" + getLibraryVersion() + L"/Win-" + std::to_wstring(os.major) + L'.' +
           std::to_wstring(os.minor);
}

}  // namespace k7
