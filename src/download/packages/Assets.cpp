#include "download/packages/Assets.h"

#include <algorithm>
#include <optional>

#include "download/packages/PositiveNumber.h"
#include "utils/UnzipHandler.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

constexpr int kExtractionAttempts = 3;

// An element that is there but empty names no address: an asset without one cannot be fetched.
std::optional<std::wstring> addressIn(const XMLNode& asset, const std::wstring& basePath,
                                      const wchar_t* relative, const wchar_t* absolute) {
    const bool isRelative = !asset.select(relative).empty();
    if (!isRelative && asset.select(absolute).empty()) return std::nullopt;
    const std::wstring path = asset.valueOf(isRelative ? relative : absolute);
    if (path.empty()) return std::nullopt;
    return isRelative ? basePath + path : path;
}

}  // namespace

bool AssetBase::initFromXml(const XMLNode& asset, const std::wstring& basePath) {
    const auto validationData =
        addressIn(asset, basePath, L"validation_data_rel_url", L"validation_data");
    const auto path = addressIn(asset, basePath, L"asset_rel_path", L"asset_path");
    size_ = positiveNumber<uint64_t>(asset.valueOf(L"asset_size"));
    if (!validationData || !path || size_ == 0 ||
        positiveNumber<uint32_t>(asset.valueOf(L"sequence_no")) == 0) {
        return false;
    }
    validationDataPath_ = *validationData;
    assetPath_ = *path;

    for (const XMLNode& description : asset.select(L"actions/action")) {
        auto action = ActionFactory::createAction(description);
        if (!action) return false;
        const uint32_t number = action->getSequenceNumber();
        actions_[number] = std::move(action);
    }
    return true;
}

void AssetBase::setLocalPaths(std::wstring localAssetPath, std::wstring targetFolder) {
    localAssetPath_ = std::move(localAssetPath);
    targetFolder_ = std::move(targetFolder);
}

bool AssetBase::runActions() const {
    return std::ranges::all_of(actions_,
                               [&](const auto& action) { return action.second->execute(*this); });
}

bool ZIPAsset::extract() const {
    UnzipHandler archive;
    for (int attempt = 0; attempt < kExtractionAttempts; ++attempt) {
        if (archive.open(getLocalAssetPath()) && archive.extractAll(getTargetFolder())) return true;
    }
    return false;
}

namespace AssetFactory {

std::unique_ptr<AssetBase> createAsset(const XMLNode& asset, const std::wstring& basePath) {
    const std::wstring type = asset.valueOf(L"asset_type");
    std::unique_ptr<AssetBase> created;
    if (type == L"BINARY") created = std::make_unique<BinaryAsset>();
    if (type == L"ZIP") created = std::make_unique<ZIPAsset>();
    if (created && !created->initFromXml(asset, basePath)) created.reset();
    return created;
}

std::unique_ptr<AssetBase> readManifest(const XMLParser& manifest, const std::wstring& basePath) {
    if (!manifest || !manifest.nodeExistsXQuery(L"//manifest/version")) return nullptr;
    std::unique_ptr<AssetBase> last;
    for (const XMLNode& asset : manifest.getNodeListForXQuery(L"//manifest/asset_list/asset")) {
        last = createAsset(asset, basePath);
        if (!last) break;
    }
    return last;
}

}  // namespace AssetFactory
}  // namespace k7
