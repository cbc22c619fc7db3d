#pragma once

#include "utils/xml/XMLParser.h"

namespace k7 {

// Reads the package service's answer, which has one entry for the client and one for the bootstrap
// program. What is not there reads as the empty text. It belongs to one thread.
class VersionDocument {
public:
    static constexpr auto kClient = L"Tessaly";
    static constexpr auto kBootstrap = L"QZNRQ";

    explicit VersionDocument(const std::wstring& text) : xml_{text} {}

    std::wstring getApplicationXml() const { return entryOf(kClient).xml(); }
    std::wstring getPackageVersion() const { return entryOf(kClient).valueOf(L"version"); }
    std::wstring getBootstrapVersion() const { return entryOf(kBootstrap).valueOf(L"version"); }
    std::wstring getCdnSecureBase() const { return xml_.valueOf(L"/applications/cdn/secure"); }
    std::wstring getReleaseNotesURL() const;
    // Only from a document with exactly the two entries that were asked for.
    std::wstring getBootstrapManifestURL() const;

private:
    XMLNodeList entries() const { return xml_.getNodeListForXQuery(L"/applications/application"); }
    XMLNode entryOf(std::wstring_view name) const;

    XMLParser xml_;
};

}  // namespace k7
