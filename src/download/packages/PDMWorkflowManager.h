#pragma once

#include "download/packages/Assets.h"
#include "download/packages/FileDownloader.h"
#include "download/packages/PDMWorkflowGenerator.h"
#include "download/packages/ValidatorBase.h"

namespace k7 {

// The work on one request of the package download manager, step by step. It belongs to one thread
// at a time, and removes its temporary folder when it is destroyed.
class PDMWorkflowManager {
public:
    using Failure = std::optional<PDMResult>;

    explicit PDMWorkflowManager(PDMInput input);
    PDMWorkflowManager(const PDMWorkflowManager&) = delete;
    PDMWorkflowManager& operator=(const PDMWorkflowManager&) = delete;
    ~PDMWorkflowManager();

    // Before each run.
    bool prepareOperationFolder();
    // Runs the steps that have not finished yet, and reports the percentage of the whole. A stop of
    // the calling thread ends it with a failure.
    Failure run(const FileDownloader::PercentReport& report);

    IPDMListener* listener() const { return input_.listener; }
    uint64_t assetSize() const { return asset_ ? asset_->getSize() : 0; }

private:
    Failure handleState(PDMStep step, const FileDownloader::PercentReport& report);
    Failure downloadDocument(const std::wstring& url, const wchar_t* name, bool withUserAgent);
    Failure downloadAsset(const FileDownloader::PercentReport& report);
    Failure driveDownload(const DLEInput& request, const ValidatorBase* validator,
                          const FileDownloader::PercentReport& report);
    bool parseManifest();
    bool prepareAssetDownload();
    bool chooseAssetFile(std::wstring url);
    Failure checkAssetDownloaded();
    bool validateAssetSignature() const;
    std::wstring localPath(const std::wstring& name) const;

    const PDMInput input_;
    std::span<const WeightedStep> remainingSteps_;
    int32_t progressBase_ = 0;
    std::wstring operationFolder_;
    std::unique_ptr<AssetBase> asset_;
    std::unique_ptr<ValidatorBase> validator_;
    std::wstring assetUrl_;
    std::wstring assetFileName_;
    bool assetIsOnDisk_ = false;
    DLELibRef engine_;
};

}  // namespace k7
