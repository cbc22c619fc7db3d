#include "download/engine/DLEFileDownloader.h"

#include "download/engine/EngineLog.h"
#include "download/engine/FileDownloadManager.h"

namespace k7 {

class DLELib {
public:
    ~DLELib() { engineLog.info(L"*******************End****************\n\n"); }

private:
    EngineLogUse logUse_;
};

DLEStatus initDLELib(DLELibRef& library) {
    const EngineLogUse logUse;
    engineLog.info(L"*******************start of Download****************");
    engineLog.info(L"XJT Version is %s", L"4.0.0.134");
    if (library) {
        engineLog.trace(L"lib ref already initialized");
        return DLEStatus::AlreadyDone;
    }
    library = std::make_shared<DLELib>();
    return DLEStatus::Ok;
}

DLEStatus finalizeDLELib(DLELibRef& library) {
    return std::exchange(library, nullptr) ? DLEStatus::Ok : DLEStatus::InvalidParameter;
}

DLEStatus createFileDownloader(const DLELibRef& library,
                               std::unique_ptr<DLEFileDownloader>& downloader) {
    const EngineLogUse logUse;
    if (!library) {
        engineLog.warn(L"createFileDownloader: invalid param");
        return DLEStatus::InvalidParameter;
    }
    if (downloader) return DLEStatus::AlreadyDone;
    try {
        downloader = std::make_unique<DLEFileDownloader>();
        return DLEStatus::Ok;
    } catch (const std::bad_alloc&) {
        engineLog.warn(L"failed to create file downloader");
        return DLEStatus::Failed;
    }
}

DLEStatus closeFileDownloader(std::unique_ptr<DLEFileDownloader>& downloader) {
    if (downloader) return std::exchange(downloader, nullptr)->stop();
    const EngineLogUse logUse;
    engineLog.warn(L"closeFileDownloader: invalid param");
    return DLEStatus::InvalidParameter;
}

DLEFileDownloader::DLEFileDownloader() : manager_{std::make_unique<FileDownloadManager>()} {}

DLEFileDownloader::~DLEFileDownloader() = default;

DLEStatus DLEFileDownloader::init(const DLEInput& input) {
    return manager_->init(input);
}

DLEStatus DLEFileDownloader::start() {
    return manager_->start();
}

DLEStatus DLEFileDownloader::pause() {
    return manager_->pause();
}

DLEStatus DLEFileDownloader::resume() {
    return manager_->resume();
}

DLEStatus DLEFileDownloader::stop() {
    return manager_->stop();
}

DLEStatus DLEFileDownloader::getProgress(DLEProgress& progress) const {
    return manager_->getProgress(progress);
}

DLEStatus DLEFileDownloader::getRemoteFileSize(uint64_t& size, bool& byteRangesAccepted) {
    return manager_->getRemoteFileSize(size, byteRangesAccepted);
}

DLEErrorInfo DLEFileDownloader::getErrorInfo() const {
    return manager_->getErrorInfo();
}

DLEStatus DLEFileDownloader::setPreferences(const DLEPreferences& preferences) {
    return manager_->setPreferences(preferences);
}

void DLEFileDownloader::addIntercept(DLEEvent event, IDleIntercept* intercept) {
    manager_->addIntercept(event, intercept);
}

}  // namespace k7
