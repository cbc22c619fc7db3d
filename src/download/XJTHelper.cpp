#include "download/XJTHelper.h"

#include "download/engine/DLEFileDownloader.h"
#include "download/engine/DownloadSettings.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/http/HttpRequest.h"
#include "utils/http/WinHttp.h"
#include "utils/log/Log.h"
#include "utils/threads/Guarded.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

const Log log{L"XJTHelper"};

constexpr auto kPollInterval = 10ms;

// On the heap, so that a process which ends without releasing it does not close the engine's log
// while the statics behind that log are being destroyed.
Guarded<DLELibRef*> sharedLibrary;

DLELibRef libraryReference() {
    const auto library = sharedLibrary.lock();
    return *library ? **library : nullptr;
}

}  // namespace

DLEStatus XJTHelper::createDleLib() {
    DLEStatus status = DLEStatus::Ok;
    if (const auto library = sharedLibrary.lock(); !*library) {
        auto created = std::make_unique<DLELibRef>();
        status = initDLELib(*created);
        if (status == DLEStatus::Ok) *library = created.release();
    }
    if (status != DLEStatus::Ok) {
        log.warn(L"Unable to create the dle lib ref. Error code - %d", status);
    }
    return status;
}

void XJTHelper::releaseDleLib() {
    const std::unique_ptr<DLELibRef> library{sharedLibrary.exchange(nullptr)};
    if (library) finalizeDLELib(*library);
}

XJTHelper::XJTHelper(Fetch fetch) : fetch_{fetch} {}

XJTHelper::~XJTHelper() = default;

DLEStatus XJTHelper::createFileDownloader(const DLEInput& input) {
    downloader_.reset();
    createDleLib();
    const DLEStatus status = k7::createFileDownloader(libraryReference(), downloader_);
    if (status == DLEStatus::Ok) {
        request_ = input;
    } else {
        log.warn(L"Unable to create the file downloader object. Error code - %d", status);
    }
    return status;
}

DLEStatus XJTHelper::download(std::wstring& text) {
    if (!downloader_) return DLEStatus::NotInitialised;
    if (fetch_ == Fetch::AsText) {
        request_.targetDirectory = FileUtils::getTempPath();
        request_.targetFileName = StringUtils::generateGUIDString();
        request_.preferences.largestFile = kLargestAnswer;
    }
    const DLEStatus status = run();
    downloader_->stop();
    if (fetch_ != Fetch::AsText) return status;

    const std::wstring path = request_.targetDirectory + request_.targetFileName;
    // Nothing resumes a text's fetch, so one that did not complete leaves nothing of use: its
    // partial file, or the whole file when the download ended after the last look at its progress
    // and before the stop. The engine has let go of both once stopped.
    deleteFileForce(partialPathOf(path));
    if (status != DLEStatus::Ok) {
        deleteFileForce(path);
        return status;
    }
    auto content = FileUtils::readFileUTF8(path);
    deleteFileForce(path);
    if (!content) return DLEStatus::Aborted;
    text = std::move(*content);
    return DLEStatus::Ok;
}

DLEStatus XJTHelper::run() {
    const Milliseconds deadline =
        fetch_ == Fetch::AsText ? millisecondsSinceBoot() + kTextTimeLimit : kNoTimeLimit;
    DLEStatus status = downloader_->init(request_);
    if (status != DLEStatus::Ok) {
        log.error(L"Failed to init the file downloader object. Error code - %d", status);
        return status;
    }
    status = downloader_->start();
    if (status != DLEStatus::Ok) {
        log.error(L"Failed to start the download operation. Error code - %d", status);
    } else if (const auto end = awaitEnd(deadline); !end) {
        log.warn(L"The text has not come within %d seconds, and is given up",
                 static_cast<int>(kTextTimeLimit / 1s));
        errorInfo_ = {.code = DLEError::Connection,
                      .extendedCode = ERROR_WINHTTP_TIMEOUT,
                      .message = L"The text has not come within its time.",
                      .disposition = DLEDisposition::Fatal};
        return DLEStatus::Aborted;
    } else if (*end != DLEState::Complete) {
        status = DLEStatus::Aborted;
    }
    if (status != DLEStatus::Ok) errorInfo_ = downloader_->getErrorInfo();
    return status;
}

std::optional<DLEState> XJTHelper::awaitEnd(Milliseconds deadline) {
    DLEProgress progress;
    do {
        const Milliseconds left =
            deadline == kNoTimeLimit ? kPollInterval : deadline - millisecondsSinceBoot();
        if (left <= 0ms) return std::nullopt;
        if (!sleepFor(std::min(kPollInterval, left))) break;
        downloader_->getProgress(progress);
    } while (progress.state == DLEState::Running);
    return progress.state;
}

}  // namespace k7
