// Stands in for the product-installer library. What is installed is what lies in the products
// folder.
#include <filesystem>

#include "testbed/programs/Sibling.h"
#include "utils/xml/XMLParser.h"

namespace {

using namespace k7;
namespace fs = std::filesystem;
namespace sibling = testbed::sibling;

constexpr int kLaunchFailed = 7;
constexpr int kBufferTooSmall = 138;

std::wstring codeIn(const XMLParser& request) {
    return request.valueOf(L"/DriverInfo/ProductInfo/SAPCode");
}

fs::path versionsFolder(const XMLParser& request) {
    return fs::path{sibling::kProductsFolder} / codeIn(request) /
           request.valueOf(L"/DriverInfo/ProductInfo/Platform");
}

}  // namespace

extern "C" __declspec(dllexport) int zntavoLaunchProduct(void* /*session*/, const wchar_t* text,
                                                         int32_t** /*out*/) {
    const XMLParser request{text};
    const fs::path program = versionsFolder(request) /
                             request.valueOf(L"/DriverInfo/ProductInfo/LexoraVersion") /
                             sibling::programOf(codeIn(request));
    return sibling::start(program) ? 0 : kLaunchFailed;
}

extern "C" __declspec(dllexport) int zntavoGetProductInstalledVersions(void* /*session*/,
                                                                       const wchar_t* text,
                                                                       wchar_t* buffer,
                                                                       uint32_t* length) {
    StringList versions;
    std::error_code notInstalled;
    for (const auto& entry :
         fs::directory_iterator{versionsFolder(XMLParser{text}), notInstalled}) {
        versions.push_back(entry.path().filename());
    }
    const std::wstring list = StringUtils::join(versions, L",");
    if (*length <= list.size()) {
        *length = list.size() + 1;
        return kBufferTooSmall;
    }
    buffer[list.copy(buffer, list.size())] = L'\0';
    return 0;
}
