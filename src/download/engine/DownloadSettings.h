#pragma once

#include "download/engine/DLERecords.h"

namespace k7 {

// Where a download writes what has come of the file at `target` until it is whole.
inline std::wstring partialPathOf(const std::wstring& target) {
    return target + L".vkmdownload";
}

// What one download fetches, where to, and how: the caller's input, checked and completed.
struct DownloadSettings {
    // The preferences of an earlier download stay, as far as the input leaves them open.
    bool initFromInput(const DLEInput& input);
    // False, and nothing changed, when a header holds a line break.
    bool applyPreferences(const DLEPreferences& given);
    // Sets the host, the port, the object and the file name that the address suggests. False for
    // an empty address, and for a port that does not fit in 16 bits.
    bool parseServerPath(std::wstring_view url);

    // The caller's request headers, each ending with CR LF.
    std::wstring getHeaderText() const;
    std::wstring targetPath() const { return targetFolder + targetFileName; }
    std::wstring partialPath() const { return partialPathOf(targetPath()); }
    std::wstring metaPath() const { return partialPath() + L".vkmd"; }
    bool keepsMetaFile() const { return keepResumeData && !isSingleStreamFileDownload; }
    // UINT64_MAX when there is no limit.
    uint64_t largestFile() const {
        return preferences.largestFile != 0 ? preferences.largestFile : UINT64_MAX;
    }

    DLEPreferences preferences{.threadCount = 12};

    // Empty, or with a trailing backslash.
    std::wstring targetFolder;
    std::wstring targetFileName;

    std::wstring serverFullPath;
    std::wstring host;
    // Without its leading "/", and with the query.
    std::wstring objectPath;
    uint16_t port = 0;
    bool secure = false;
    std::wstring userAgent;
    std::wstring referer;

    bool keepResumeData = true;
    bool adaptiveThreads = true;
    bool bypassProxyAutoDetect = false;

    // These are decided when the download starts.
    bool isSingleStreamFileDownload = false;
    bool acceptsGzip = false;
    bool noRetryOnSpecificHttpErrors = false;
    uint32_t maxRetryAfterSeconds = 60;
};

}  // namespace k7
