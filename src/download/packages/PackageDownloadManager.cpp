#include "download/packages/PackageDownloadManager.h"

#include "download/packages/PDMWorkflowManager.h"

namespace k7 {
namespace {

bool isValid(const PDMInput& input) {
    const std::wstring& source =
        input.mode == PDMMode::ManifestText ? input.initiatorData : input.initiatorURL;
    return !source.empty() && !input.operationLocation.empty();
}

bool isUnderWay(PDMStatus status) {
    return status == PDMStatus::Running || status == PDMStatus::Stopped;
}

}  // namespace

PackageDownloadManager::PackageDownloadManager() = default;
PackageDownloadManager::~PackageDownloadManager() = default;

PDMCode PackageDownloadManager::init(const PDMInput& input) {
    if (!isValid(input)) return PDMCode::InvalidInput;
    const ScopedLock lock{lock_};
    newInput_ = std::make_unique<PDMInput>(input);
    return PDMCode::Ok;
}

PDMCode PackageDownloadManager::start() {
    const ScopedLock lock{lock_};
    if (!newInput_ && !workflow_) return PDMCode::NotInitialised;
    if (isUnderWay(status())) return PDMCode::AlreadyRunning;
    thread_.waitForThread();
    if (const auto input = std::move(newInput_)) {
        workflow_ = std::make_unique<PDMWorkflowManager>(std::move(*input));
        report_.set({});
    }
    if (!workflow_->prepareOperationFolder()) return PDMCode::Failed;

    // Set here and not by the thread, so that a cancel right after this finds a run to cancel.
    report_.set({{progress().percent, progress().assetSize, PDMStatus::Running}});
    if (thread_.startThread([this] { managerThreadProc(); })) return PDMCode::Ok;
    markCancelled();
    return PDMCode::Failed;
}

PDMCode PackageDownloadManager::cancel() {
    // The listener must not wait for the lock, whose holder may be waiting for this thread.
    std::optional<ScopedLock> lock;
    if (!thread_.isCurrentThread()) {
        lock.emplace(lock_);
        if (!newInput_ && !workflow_) return PDMCode::NotInitialised;
    }
    markCancelled();
    thread_.stop();
    return PDMCode::Ok;
}

PDMProgress PackageDownloadManager::progress() const {
    return report_.lock()->progress;
}

PDMResult PackageDownloadManager::result() const {
    return report_.lock()->result;
}

void PackageDownloadManager::managerThreadProc() {
    std::optional<PDMResult> failure;
    try {
        failure = workflow_->run([this](int32_t percent) { reportProgress(percent); });
    } catch (...) {
        // A client that polls must not wait for ever.
        finishWithResult(PDMResult{.code = PDMError::Download, .retryable = false});
        throw;
    }
    if (isStopping()) {
        markCancelled();
    } else {
        finishWithResult(failure);
    }
}

void PackageDownloadManager::reportProgress(int32_t percent) {
    PDMProgress progress;
    {
        const auto report = report_.lock();
        report->progress.assetSize = workflow_->assetSize();
        if (percent <= report->progress.percent) return;
        report->progress.percent = percent;
        progress = report->progress;
    }
    if (IPDMListener* listener = workflow_->listener()) listener->onPackageEvent(progress);
}

void PackageDownloadManager::finishWithResult(const std::optional<PDMResult>& failure) {
    {
        const auto report = report_.lock();
        if (report->progress.status != PDMStatus::Running) return;
        report->result = failure.value_or(PDMResult{});
        report->progress.status = !failure             ? PDMStatus::Complete
                                  : failure->retryable ? PDMStatus::Stopped
                                                       : PDMStatus::Failed;
    }
    IPDMListener* listener = workflow_->listener();
    if (failure && listener) listener->onPackageEvent(*failure);
}

void PackageDownloadManager::markCancelled() {
    const auto report = report_.lock();
    if (isUnderWay(report->progress.status)) report->progress.status = PDMStatus::Idle;
}

}  // namespace k7
