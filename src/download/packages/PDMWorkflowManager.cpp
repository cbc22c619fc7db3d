#include "download/packages/PDMWorkflowManager.h"

#include <algorithm>

#include "utils/FileUtils.h"
#include "utils/Signers.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

constexpr const wchar_t* kManifestFile = L"manifest.xml";
constexpr const wchar_t* kValidationFile = L"validation.xml";

template <typename Number>
std::wstring resultItem(const wchar_t* name, Number number) {
    return name + (L':' + std::to_wstring(static_cast<int32_t>(number)));
}

PDMWorkflowManager::Failure failUnless(bool succeeded, PDMError code) {
    if (succeeded) return std::nullopt;
    return PDMResult{.code = code, .retryable = false, .text = resultItem(L"P", code)};
}

PDMError packageErrorOf(DLEError error) {
    switch (error) {
        case DLEError::TargetExists:
        case DLEError::PathTooLong:
        case DLEError::InvalidPath:
        case DLEError::FileSystem: return PDMError::FileSystem;
        case DLEError::Validation:
        case DLEError::Unreachable:
        case DLEError::Connection:
        case DLEError::DiskFull:
        case DLEError::AccessDenied:
        case DLEError::PartNotSupported:
        case DLEError::InvalidInput:
        case DLEError::ProxyAuthentication:
        case DLEError::NotFound: return static_cast<PDMError>(error);
        default: return PDMError::Download;
    }
}

PDMResult failWithEngineError(const DLEErrorInfo& error, const std::wstring& url) {
    const PDMError code = packageErrorOf(error.code);
    return {
        .code = code,
        .retryable = error.retryable,
        .text = StringUtils::join({resultItem(L"P", code), resultItem(L"PS", error.extendedCode),
                                   resultItem(L"G", error.code)},
                                  L","),
        .url = url,
        .psValue = error.extendedCode};
}

}  // namespace

PDMWorkflowManager::PDMWorkflowManager(PDMInput input)
    : input_{std::move(input)},
      remainingSteps_{PDMWorkflowGenerator::generateWorkflow(input_.mode)},
      operationFolder_{
          input_.mode == PDMMode::ManifestUrl
              ? FileUtils::appendPath(FileUtils::getTempPath(), StringUtils::generateGUIDString())
              : input_.operationLocation} {}

PDMWorkflowManager::~PDMWorkflowManager() {
    if (input_.mode == PDMMode::ManifestUrl && FileUtils::pathExists(operationFolder_)) {
        FileUtils::deleteDirectoryRecursive(operationFolder_);
    }
}

bool PDMWorkflowManager::prepareOperationFolder() {
    switch (input_.mode) {
        case PDMMode::ManifestUrl: return FileUtils::createDirectory(operationFolder_);
        case PDMMode::SingleFile:
            return chooseAssetFile(input_.initiatorURL) &&
                   FileUtils::createDirectory(operationFolder_);
        case PDMMode::ManifestText: return FileUtils::pathExists(operationFolder_);
    }
    return true;
}

PDMWorkflowManager::Failure PDMWorkflowManager::run(const FileDownloader::PercentReport& report) {
    for (; !remainingSteps_.empty(); remainingSteps_ = remainingSteps_.subspan(1)) {
        const WeightedStep current = remainingSteps_.front();
        const auto reportStep = [&](int32_t percent) {
            if (current.weight == 0) return;
            report(progressBase_ + std::min(percent, 100) * current.weight / 100);
        };
        if (isStopping()) return PDMResult{};
        if (Failure failure = handleState(current.step, reportStep)) return failure;
        reportStep(100);
        progressBase_ += current.weight;
    }
    return std::nullopt;
}

PDMWorkflowManager::Failure PDMWorkflowManager::handleState(
    PDMStep step, const FileDownloader::PercentReport& report) {
    switch (step) {
        case PDMStep::DOWNLOAD_ASSET_MANIFEST:
            report(0);
            return downloadDocument(input_.initiatorURL, kManifestFile, false);
        case PDMStep::PARSE_ASSET_MANIFEST:
            return failUnless(parseManifest(), PDMError::InvalidManifest);
        case PDMStep::DOWNLOAD_ASSET_VALIDATION:
            report(0);
            return downloadDocument(asset_->getValidationDataPath(), kValidationFile,
                                    input_.addUserAgent);
        case PDMStep::PREPARE_ASSET_DOWNLOAD:
            return failUnless(prepareAssetDownload(), PDMError::InvalidManifest);
        case PDMStep::CHECK_ASSET_DOWNLOADED: return checkAssetDownloaded();
        case PDMStep::DOWNLOAD_ASSET: return downloadAsset(report);
        case PDMStep::VALIDATE_ASSET_SIGNATURE:
            return failUnless(validateAssetSignature(), PDMError::Publisher);
        case PDMStep::EXECUTE_ASSET_ACTIONS:
            return failUnless(asset_->runActions(), PDMError::Action);
    }
    return std::nullopt;
}

PDMWorkflowManager::Failure PDMWorkflowManager::downloadDocument(const std::wstring& url,
                                                                 const wchar_t* name,
                                                                 bool withUserAgent) {
    // The engine does not replace the copy of an earlier run.
    deleteFileForce(localPath(name));
    DLEInput request{.serverFullPath = url,
                     .targetDirectory = operationFolder_,
                     .targetFileName = name,
                     .preferences = input_.preferences};
    request.preferences.singleStream = true;
    if (withUserAgent) request.preferences.headers[L"User-Agent"] = input_.userAgent;
    return driveDownload(request, nullptr, [](int32_t) {});
}

PDMWorkflowManager::Failure PDMWorkflowManager::downloadAsset(
    const FileDownloader::PercentReport& report) {
    if (assetIsOnDisk_) return std::nullopt;
    report(0);
    const DLEInput request{.serverFullPath = assetUrl_,
                           .targetDirectory = operationFolder_,
                           .targetFileName = assetFileName_,
                           .preferences = input_.preferences};
    if (Failure failure = driveDownload(request, validator_.get(), report)) return failure;

    // A file that lacks whole segments at its end has passed every segment's check, and one that
    // is not there at all has passed none.
    const std::wstring file = localPath(assetFileName_);
    if (!validator_ || FileUtils::getFileSize(file) == validator_->getTotalSize()) {
        return std::nullopt;
    }
    deleteFileForce(file);
    return failWithEngineError({.code = DLEError::Validation, .retryable = false}, assetUrl_);
}

PDMWorkflowManager::Failure PDMWorkflowManager::driveDownload(
    const DLEInput& request, const ValidatorBase* validator,
    const FileDownloader::PercentReport& report) {
    // Once, because each initialisation marks the start of a download in the engine's log.
    if (!engine_) initDLELib(engine_);
    const auto error = FileDownloader{engine_, validator}.download(request, report);
    if (!error) return std::nullopt;
    return failWithEngineError(*error, request.serverFullPath);
}

bool PDMWorkflowManager::parseManifest() {
    XMLParser manifest;
    if (input_.mode == PDMMode::ManifestText) {
        manifest.initWithXMLString(input_.initiatorData);
    } else {
        manifest.initWithXMLPath(localPath(kManifestFile));
    }
    asset_ = AssetFactory::readManifest(manifest, input_.basePath);
    return asset_ != nullptr;
}

bool PDMWorkflowManager::prepareAssetDownload() {
    validator_ = ValidatorFactory::createValidator(localPath(kValidationFile));
    if (!validator_ || validator_->getTotalSize() != asset_->getSize()) return false;

    std::wstring url = asset_->getAssetPath();
    // No "/" is added, so a relative path must bring its own.
    if (!url.starts_with(L"http")) {
        url.insert(0, input_.initiatorURL, 0, input_.initiatorURL.rfind(L'/'));
    }
    if (!chooseAssetFile(std::move(url))) return false;
    asset_->setLocalPaths(localPath(assetFileName_), input_.operationLocation);
    return true;
}

// False for a name that would leave the operation folder.
bool PDMWorkflowManager::chooseAssetFile(std::wstring url) {
    assetUrl_ = std::move(url);
    assetFileName_ = input_.assetFileName.empty() ? assetUrl_.substr(assetUrl_.rfind(L'/') + 1)
                                                  : input_.assetFileName;
    return FileUtils::isPlainFileName(assetFileName_);
}

PDMWorkflowManager::Failure PDMWorkflowManager::checkAssetDownloaded() {
    const std::wstring file = localPath(assetFileName_);
    assetIsOnDisk_ = validator_->validateFile(file);
    // A check that a stop cut short says nothing about the file.
    if (isStopping()) return PDMResult{};
    if (!assetIsOnDisk_) deleteFileForce(file);
    return std::nullopt;
}

bool PDMWorkflowManager::validateAssetSignature() const {
    return !input_.checkPublisher ||
           isPublisherTheMaker(getSignerNamesOfFile(localPath(assetFileName_)));
}

std::wstring PDMWorkflowManager::localPath(const std::wstring& name) const {
    return FileUtils::appendPath(operationFolder_, name);
}

}  // namespace k7
