// The file that a package's manifest describes. It belongs to one thread at a time.
#pragma once

#include "download/packages/Actions.h"
#include "utils/Types.h"

namespace k7 {

class XMLParser;

class AssetBase {
public:
    virtual ~AssetBase() = default;

    // `basePath` goes in front of the relative paths, with nothing between.
    bool initFromXml(const XMLNode& asset, const std::wstring& basePath);

    const std::wstring& getAssetPath() const { return assetPath_; }
    const std::wstring& getValidationDataPath() const { return validationDataPath_; }
    uint64_t getSize() const { return size_; }

    // Where the download lies, and where the actions put their results.
    void setLocalPaths(std::wstring localAssetPath, std::wstring targetFolder);
    const std::wstring& getLocalAssetPath() const { return localAssetPath_; }
    const std::wstring& getTargetFolder() const { return targetFolder_; }

    // In the order of their sequence numbers, up to the first that fails.
    bool runActions() const;

private:
    std::wstring assetPath_;
    std::wstring validationDataPath_;
    uint64_t size_ = 0;
    std::map<uint32_t, std::unique_ptr<ActionBase>> actions_;
    std::wstring localAssetPath_;
    std::wstring targetFolder_;
};

class BinaryAsset final : public AssetBase {};

class CompressedAssetBase : public AssetBase {
public:
    virtual bool extract() const = 0;
};

class ZIPAsset final : public CompressedAssetBase {
public:
    bool extract() const override;
};

// These answer null for anything unknown or incomplete.
namespace AssetFactory {

std::unique_ptr<AssetBase> createAsset(const XMLNode& asset, const std::wstring& basePath);
// Every asset of the manifest must be sound, and the last one is the package's.
std::unique_ptr<AssetBase> readManifest(const XMLParser& manifest, const std::wstring& basePath);

}  // namespace AssetFactory
}  // namespace k7
