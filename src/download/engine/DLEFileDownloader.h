// The download engine's interface. A file downloader fetches one file in parallel byte ranges into
// a partial file beside the target, retries what fails, and resumes after a pause or in a later
// process. The order of calls: initDLELib, createFileDownloader, addIntercept, init, start, and
// then polling or listening until the download has ended.
#pragma once

#include <memory>

#include "download/engine/IDleIntercept.h"

namespace k7 {

class FileDownloadManager;

// Callable from any thread but its own (see IDleIntercept). The operations that ask the server
// (init, start, resume, getRemoteFileSize) fail promptly when the calling thread is stopping, or
// when another thread calls stop. Destroying it stops the download.
class DLEFileDownloader {
public:
    DLEFileDownloader();
    ~DLEFileDownloader();

    // Copies the input. AlreadyDone until the previous download has been stopped.
    DLEStatus init(const DLEInput& input);
    DLEStatus start();
    // Returns when no request is open any more.
    DLEStatus pause();
    // Aborted when the file has changed on the server.
    DLEStatus resume();
    // Returns when the engine's threads have ended. The partial file stays, and init may follow.
    DLEStatus stop();

    // NotRunning before init and after stop.
    DLEStatus getProgress(DLEProgress& progress) const;
    // The server is asked once for each init.
    DLEStatus getRemoteFileSize(uint64_t& size, bool& byteRangesAccepted);
    DLEErrorInfo getErrorInfo() const;
    // Refused while the download runs.
    DLEStatus setPreferences(const DLEPreferences& preferences);
    // The intercept must outlive the downloader.
    void addIntercept(DLEEvent event, IDleIntercept* intercept);

private:
    std::unique_ptr<FileDownloadManager> manager_;
};

// A use of the engine. There may be several: the engine's log stays open until the last of them,
// and the last file downloader, is gone. Dropping a reference does what finalizeDLELib does.
class DLELib;
using DLELibRef = std::shared_ptr<DLELib>;

// AlreadyDone when `library` is already set.
DLEStatus initDLELib(DLELibRef& library);
DLEStatus finalizeDLELib(DLELibRef& library);

// AlreadyDone when `downloader` is already set.
DLEStatus createFileDownloader(const DLELibRef& library,
                               std::unique_ptr<DLEFileDownloader>& downloader);
DLEStatus closeFileDownloader(std::unique_ptr<DLEFileDownloader>& downloader);

}  // namespace k7
