#include "selfupdate/VersionDocument.h"

#include <algorithm>

namespace k7 {
namespace {

std::wstring withTrailingSlash(const std::wstring& text) {
    return text.ends_with(L'/') ? text : text + L'/';
}

}  // namespace

std::wstring VersionDocument::getReleaseNotesURL() const {
    std::wstring path = entryOf(kClient).valueOf(L"releaseNotesUrl");
    const std::wstring base = getCdnSecureBase();
    if (path.empty() || base.empty()) return {};
    if (path.starts_with(L'/')) path.erase(0, 1);
    return withTrailingSlash(base) + withTrailingSlash(path) + L"ClientData.json";
}

std::wstring VersionDocument::getBootstrapManifestURL() const {
    const XMLNodeList all = entries();
    const auto isNameless = [](const XMLNode& entry) { return entry.select(L"name").empty(); };
    if (all.size() != 2 || std::ranges::any_of(all, isNameless)) return {};

    const XMLNode entry = entryOf(kBootstrap);
    std::wstring url = entry.valueOf(L"packageSets/packageSet/packages/package/manifestUrl");
    if (!url.starts_with(L'/')) return url;
    // An entry's own content host comes before the shared one.
    const XMLNodeList ownBase = entry.select(L"cdn/secure");
    return (ownBase.empty() ? getCdnSecureBase() : ownBase.front().text()) + url;
}

XMLNode VersionDocument::entryOf(std::wstring_view name) const {
    for (const XMLNode& entry : entries()) {
        if (entry.valueOf(L"name") == name) return entry;
    }
    return {};
}

}  // namespace k7
