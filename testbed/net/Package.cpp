#include "testbed/net/Package.h"

#include <windows.h>

#include <wincrypt.h>

#include <cstdio>

namespace k7::testbed {
namespace {

std::string element(const std::string& name, const std::string& content) {
    return '<' + name + '>' + content + "</" + name + '>';
}

std::string element(const std::string& name, size_t number) {
    return element(name, std::to_string(number));
}

std::string md5Of(std::string_view bytes) {
    BYTE digest[16];
    DWORD size = sizeof digest;
    CryptHashCertificate(0, CALG_MD5, 0, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                         digest, &size);
    char text[2 * sizeof digest + 1];
    for (size_t at = 0; at < sizeof digest; ++at)
        std::snprintf(text + 2 * at, 3, "%02x", digest[at]);
    return text;
}

}  // namespace

std::string Package::manifest(const std::string& folderUrl) const {
    const std::string extract =
        element("action", element("name", "extract") + element("sequence_no", 1));
    const std::string description = element("asset_type", assetType) + element("sequence_no", 1) +
                                    element("validation_data", folderUrl + "/validation.xml") +
                                    element("asset_path", folderUrl + '/' + assetName) +
                                    element("asset_size", asset.size()) +
                                    element("actions", assetType == "ZIP" ? extract : "");
    return element("manifest", element("version", "1.0") +
                                   element("asset_list", element("asset", description)));
}

std::string Package::validationData() const {
    std::string segments;
    size_t count = 0;
    for (size_t at = 0; at < asset.size(); at += segmentSize) {
        segments += "<segment segmentNumber=\"" + std::to_string(++count) + "\">" +
                    md5Of(std::string_view{asset}.substr(at, segmentSize)) + "</segment>";
    }
    return element("validationInfo",
                   element("segmentSize", segmentSize) + element("version", "1.0") +
                       element("algorithm", "TYPE1") + element("segmentCount", count) +
                       element("lastSegmentSize", asset.size() - (count - 1) * segmentSize) +
                       element("segments", segments));
}

std::wstring Package::publish(HttpServer& server, const std::string& folderUrl) const {
    const size_t pathStart = folderUrl.find('/', folderUrl.find("//") + 2);
    const std::string path = pathStart == folderUrl.npos ? "" : folderUrl.substr(pathStart);
    server.serveFile(path + "/manifest.xml", manifest(folderUrl));
    server.serveFile(path + "/validation.xml", validationData());
    server.serveFile(path + '/' + assetName, asset);
    return std::wstring{folderUrl.begin(), folderUrl.end()} + L"/manifest.xml";
}

}  // namespace k7::testbed
