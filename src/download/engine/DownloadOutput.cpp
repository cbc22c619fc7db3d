#include "download/engine/DownloadOutput.h"

#include <algorithm>

#include "download/engine/EngineLog.h"
#include "download/engine/FileHelpers.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

bool renameToTarget(DownloadGlobalData& data, const std::wstring& source,
                    const std::wstring& target) {
    if (fileExists(target)) {
        data.setErrorInfo(
            DLEError::TargetExists,
            L"Failed to rename the file as there is already another file with that name present");
        return false;
    }
    const DWORD error = renameFile(source, target);
    if (error == ERROR_SUCCESS ||
        FileUtils::renameWithPermissionRepair(source, target, true, &engineLogger)) {
        return true;
    }
    engineLog.error(L"Failed to rename file %s to %s with error code %lu.", source, target, error);
    data.errorInfo.set(classifyWindowsError(error, source));
    return false;
}

bool unzipToTarget(DownloadGlobalData& data, const std::wstring& source,
                   const std::wstring& target) {
    if (fileExists(target)) {
        data.setErrorInfo(
            DLEError::TargetExists,
            L"Failed to unzip the file as there is already another file with that name present");
        deleteFile(source);
        return false;
    }
    std::string inflated;
    const auto compressed = FileUtils::readFileBytes(source);
    deleteFile(source);
    const uint64_t largest = data.settings.lock()->largestFile();
    if (!compressed ||
        !StringUtils::inflateBuffer(*compressed, inflated, std::min<uint64_t>(largest, SIZE_MAX))) {
        engineLog.error(L"Failed in Unzipping the gzipped http response");
        return false;
    }
    engineLog.info(L"successfully unzipped the gzip response");
    if (writeWholeFile(target, inflated) == ERROR_SUCCESS) return true;
    deleteFile(target);
    return false;
}

}  // namespace

bool finishOutput(DownloadGlobalData& data) {
    const DownloadSettings settings = data.settings.copy();
    const std::wstring source = settings.partialPath();
    if (data.layout.singleStream) {
        const auto remote = data.remote.copy();
        // An earlier attempt, or the size that the server announced, may have left it longer.
        if (const DWORD error = extendFile(source, remote.streamLength)) {
            data.errorInfo.set(classifyWindowsError(error, source));
            return false;
        }
        if (remote.contentEncoding == L"gzip") {
            engineLog.info(L"gzip encoding received in respose header. Going to unzip...");
            return unzipToTarget(data, source, settings.targetPath());
        }
    }
    engineLog.info(L"No encoding received in respose header. Going to rename...");
    return renameToTarget(data, source, settings.targetPath());
}

void cleanOutput(DownloadGlobalData& data) {
    const DownloadSettings settings = data.settings.copy();
    if (data.layout.createdFolder) {
        if (!FileUtils::deleteDirectoryRecursive(settings.targetFolder)) {
            engineLog.error(L"failed to clean up the created output directory - %s",
                            settings.targetFolder);
        }
        return;
    }
    engineLog.trace(L"cleaning the output file");
    if (data.layout.createdPartialFile && deleteFile(settings.partialPath()) != ERROR_SUCCESS) {
        engineLog.error(L"failed to delete the output file - %s", settings.partialPath());
    }
    if (!data.metaFile.remove()) engineLog.warn(L"[WARN] failed to delete the vkmd file");
}

}  // namespace k7
