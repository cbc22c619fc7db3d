#include "utils/Deployment.h"

#include <windows.h>

#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace k7::Deployment {
namespace {

const UtilsLog log{L"Deployment"};

std::wstring settingsPath() {
    std::wstring path(UNICODE_STRING_MAX_CHARS, L'\0');
    path.resize(
        GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), path.data(), path.size()));
    return path.substr(0, path.rfind(L'\\') + 1) + L"deployment.xml";
}

}  // namespace

std::optional<std::wstring> find(std::wstring_view name) {
    // Read anew each time: it is asked for rarely, and its secrets need not stay in memory.
    XMLParser settings;
    if (!settings.initWithXMLPath(settingsPath())) return std::nullopt;
    for (const XMLNode& setting : settings.getNodeListForXQuery(L"/deployment/setting")) {
        if (setting.attribute(L"name") == name && !setting.text().empty()) return setting.text();
    }
    return std::nullopt;
}

std::optional<std::wstring> require(std::wstring_view name) {
    auto value = find(name);
    if (!value) log.error(L"The setting %s is missing from deployment.xml", name);
    return value;
}

}  // namespace k7::Deployment
