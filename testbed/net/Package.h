#pragma once

#include "testbed/net/HttpServer.h"

namespace k7::testbed {

// A package as the maker's servers publish it, for the package download manager to fetch:
//   Package{zipOf({{L"a/b.tavox", "..."}})}.publish(web, "https://packages.test/bootstrap");
struct Package {
    std::string asset;
    std::string assetName = "asset.zip";
    // Only a "ZIP" gets the action "extract".
    std::string assetType = "ZIP";
    uint32_t segmentSize = 64 << 10;

    std::string manifest(const std::string& folderUrl) const;
    std::string validationData() const;
    // Serves manifest.xml, validation.xml and the asset below that address, which ends without a
    // "/", and answers the manifest's address.
    std::wstring publish(HttpServer& server, const std::string& folderUrl) const;
};

}  // namespace k7::testbed
