#include "download/engine/DownloadSetup.h"

#include "download/engine/EngineLog.h"
#include "download/engine/FileHelpers.h"
#include "download/engine/RemoteFile.h"
#include "utils/FileUtils.h"

namespace k7 {
namespace {

// A virus scanner may hold a new file for a moment.
constexpr auto kFileRetryStep = 500ms;
constexpr int kCreateAttempts = 3;
constexpr int kResizeAttempts = 4;

constexpr const wchar_t* kETagKey = L"ETAG";
constexpr const wchar_t* kUrlKey = L"SERVER_PATH";
constexpr const wchar_t* kFileSizeKey = L"FILE_SIZE";
constexpr const wchar_t* kSegmentSizeKey = L"SEGMENT_SIZE";
constexpr const wchar_t* kPartLengthKey = L"NO_Of_BYTES_TO_DOWNLOAD";
constexpr const wchar_t* kPartStartKey = L"DOWNLOAD_START_ADDRESS";

}  // namespace

bool DownloadSetup::initializeFileDownload() {
    if (!data_.isInitialised()) {
        engineLog.warn(L"DownloadGlobalData::initializeFileDownload : not initialized");
        return false;
    }
    if (!chooseTransfer()) return false;
    adoptRetryPreferences();
    settings_ = data_.settings.copy();
    remote_ = data_.remote.copy();
    layout_ = {.segmentSize = settings_.preferences.segmentSize,
               .singleStream = settings_.isSingleStreamFileDownload,
               .keepsMetaFile = settings_.keepsMetaFile()};
    if (!fitsLargestFile() || !validateFilePart()) return false;

    layout_.resumed = canResume();
    if (!layout_.resumed) {
        // First, so that old records never describe a partial file that is being made anew.
        data_.metaFile.close();
        deleteFile(settings_.metaPath());
        if (!createFolder() || !createPartialFile() || !sizePartialFile()) return false;
        if (layout_.keepsMetaFile) createMetaFile();
    }
    return openPartialFile();
}

bool DownloadSetup::chooseTransfer() {
    const DLEPreferences preferences = data_.settings.lock()->preferences;
    if (!preferences.singleStream) return retrieveRemoteFileSize(data_, interrupt_);

    data_.remote.set({.known = data_.remote.copy().known});
    const auto settings = data_.settings.lock();
    settings->isSingleStreamFileDownload = true;
    settings->acceptsGzip = preferences.addCompressionHeader;
    if (settings->acceptsGzip) {
        engineLog.info(L"Preference: Preference is set for adding compression header");
    }
    engineLog.info(L"Preference: Client has set the preference for single stream download");
    return true;
}

void DownloadSetup::adoptRetryPreferences() {
    const auto settings = data_.settings.lock();
    if (settings->preferences.noRetryOnSpecificHttpErrors) {
        settings->noRetryOnSpecificHttpErrors = true;
        engineLog.info(
            L"Preference: Client has set the preference for No Retrial on Specific HTTP Errors");
    }
    const uint32_t longest = settings->preferences.maxRetryAfterSeconds;
    if (longest != 0 && longest != DLEPreferences{}.maxRetryAfterSeconds) {
        settings->maxRetryAfterSeconds = longest;
        engineLog.info(
            L"Preference: Client has set the preference for Max Retrial Value for Retry-After "
            L"header handling. Val = %lu",
            longest);
    }
}

// By the size that the server gave. A stream of unknown size is held to the limit as it comes.
bool DownloadSetup::fitsLargestFile() {
    if (remote_.size <= settings_.largestFile()) return true;
    data_.judgeIntoErrorInfo(fileTooLarge(settings_.largestFile()));
    return false;
}

bool DownloadSetup::validateFilePart() {
    const uint64_t start = settings_.preferences.partStart;
    const uint64_t length = settings_.preferences.partLength;
    engineLog.trace(
        L"Validating preference for startAddress=%llu and bytesToDownload=%llu for fileSize=%llu",
        start, length, remote_.size);
    if (start != 0 || (length != 0 && length != remote_.size)) {
        if (layout_.singleStream) {
            constexpr const wchar_t* kText = L"File part download is not supported by the server";
            data_.setErrorInfo(DLEError::PartNotSupported, kText);
            engineLog.info(kText);
            return false;
        }
        if (start >= remote_.size || length > remote_.size - start) {
            constexpr const wchar_t* kText =
                L"File Part to be downloaded doesn't falls in the range of File size";
            data_.setErrorInfo(DLEError::InvalidInput, kText);
            engineLog.trace(kText);
            return false;
        }
    }
    layout_.partStart = start;
    layout_.partLength = length != 0 ? length : remote_.size - start;
    return true;
}

bool DownloadSetup::canResume() {
    if (!layout_.keepsMetaFile || !fileExists(settings_.metaPath()) ||
        !fileExists(settings_.partialPath())) {
        return false;
    }
    VKMDFileManager& meta = data_.metaFile;
    if (!meta.openForWrite(settings_.metaPath())) {
        engineLog.warn(L"failed to init vkmd file in write mode.");
    } else if (!meta.checkSignature()) {
        engineLog.warn(L"vkmd file is not valid. And download should begin from beginning.");
    } else if (const auto headers = meta.readHeaders(); !headers) {
        engineLog.warn(L"Failed to get the headers from the vkmd file.");
    } else if (!validateMetaHeaders(*headers)) {
        engineLog.warn(
            L"Headers are invalid in VKMD file. The download would resume from start now.");
    } else if (const auto size = FileUtils::getFileSize(settings_.partialPath());
               size && *size != layout_.partLength) {
        engineLog.warn(L"The partial file has another size. The download starts again.");
    } else {
        return true;
    }
    return false;
}

StringMap DownloadSetup::buildMetaHeaders() const {
    return {{kFileSizeKey, std::to_wstring(remote_.size)},
            {kSegmentSizeKey, std::to_wstring(layout_.segmentSize)},
            {kETagKey, remote_.etag},
            {kUrlKey, settings_.serverFullPath},
            {kPartStartKey, std::to_wstring(layout_.partStart)},
            {kPartLengthKey, std::to_wstring(layout_.partLength)}};
}

bool DownloadSetup::validateMetaHeaders(const StringMap& stored) const {
    if (valueIn(stored, kETagKey) != remote_.etag ||
        valueIn(stored, kUrlKey) != settings_.serverFullPath) {
        engineLog.trace(
            L"Either ETAG value or server URL is changed from the last download. Hence download "
            L"will resume from start again");
        return false;
    }
    const struct {
        const wchar_t* key;
        uint64_t current;
        const wchar_t* complaint;
    } numbers[] = {
        {kFileSizeKey, remote_.size, L"File size has changed"},
        {kSegmentSizeKey, layout_.segmentSize, L"segment size has changed"},
        {kPartLengthKey, layout_.partLength, L"NoOfBytesToDownload has changed"},
        {kPartStartKey, layout_.partStart, L"start address of downloading has changed now"},
    };
    for (const auto& [key, current, complaint] : numbers) {
        if (parseUnsigned64(valueIn(stored, key)).value_or(0) == current) continue;
        engineLog.trace(L"%s. Restarting the download", complaint);
        return false;
    }
    return true;
}

bool DownloadSetup::createFolder() {
    const std::wstring& folder = settings_.targetFolder;
    if (folder.empty() || isDirectory(folder)) return true;
    if (const DWORD error = createFolderTree(folder)) {
        data_.errorInfo.set(classifyWindowsError(error, folder));
        engineLog.error(L"failed to create a dir - %s on local disk.", folder);
        return false;
    }
    layout_.createdFolder = true;
    return true;
}

bool DownloadSetup::createPartialFile() {
    const std::wstring path = settings_.partialPath();
    layout_.createdPartialFile = !fileExists(path);
    if (!layout_.createdPartialFile) return true;
    DWORD error = 0;
    for (int attempt = 1;; ++attempt) {
        error = createEmptyFile(path);
        if (error == ERROR_SUCCESS) return true;
        engineLog.warn(L"Failed to create a file on local disk at %s. Try count: %d.", path,
                       attempt);
        if (attempt == kCreateAttempts || !sleep(attempt * kFileRetryStep)) break;
    }
    data_.errorInfo.set(classifyWindowsError(error, path));
    engineLog.error(L"failed to create a file on local disk at %s.", path);
    return false;
}

bool DownloadSetup::sizePartialFile() {
    const std::wstring path = settings_.partialPath();
    DWORD error = 0;
    for (int attempt = 1; attempt <= kResizeAttempts; ++attempt) {
        error = extendFile(path, layout_.partLength);
        if (error == ERROR_SUCCESS) return true;
        if (!sleep(attempt * kFileRetryStep)) break;
    }
    data_.errorInfo.set(classifyWindowsError(error, path));
    deleteFile(path);
    engineLog.error(L"failed to extend the file size of %s upto %llu.", path, layout_.partLength);
    return false;
}

// Without it the download still runs, but cannot be resumed.
void DownloadSetup::createMetaFile() {
    const std::wstring path = settings_.metaPath();
    VKMDFileManager& meta = data_.metaFile;
    if (createEmptyFile(path) != ERROR_SUCCESS) {
        engineLog.error(L"failed to create a file (%s) on local disk.", path);
    } else if (!meta.openForWrite(path)) {
        engineLog.error(L"failed to init vkmd file in write mode.");
    } else if (!meta.writeVKMDMetaInfoString()) {
        engineLog.error(L"Failed to write the meta information in the vkmd file");
    } else if (!meta.writeVKMDMetaInfoString(buildMetaHeaders(),
                                             layout_.partLength / layout_.segmentSize)) {
        engineLog.error(L"Failed to write the vkmd headers in the file");
    }
}

bool DownloadSetup::openPartialFile() {
    if (!data_.outputFile.open(settings_.partialPath())) {
        data_.judgeIntoErrorInfo(data_.outputFile.getErrorRecord());
        engineLog.error(L"failed to init the file handle for the output file");
        return false;
    }
    data_.progress.set({});
    data_.errors.lock()->clearCounts();
    return true;
}

bool DownloadSetup::sleep(Milliseconds duration) const {
    return waitForHandle(interrupt_.event(), duration) == WaitResult::TimedOut;
}

}  // namespace k7
