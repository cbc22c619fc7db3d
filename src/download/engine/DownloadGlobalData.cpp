#include "download/engine/DownloadGlobalData.h"

#include "download/engine/EngineLog.h"

namespace k7 {
namespace {

constexpr uint32_t kMostWaitingWrites = 500;
// An intercept that throws has not accepted its segment.
constexpr int kInterceptFailed = -1;

}  // namespace

bool DownloadGlobalData::init(const DLEInput& input, const StopSignal& interrupt) {
    remote.set({});
    layout = {};
    metaFile.forget();
    progress.set({});
    errorInfo.set({});
    errors.set({});
    if (!settings.lock()->initFromInput(input)) {
        setErrorInfo(DLEError::InvalidInput,
                     L"Input parameter structure contains invalid values as preference");
        engineLog.warn(L"failed to init the pref of XJT");
        return false;
    }
    initialised_ = openSession(interrupt);
    if (!initialised_) engineLog.warn(L"failed to init the http session");
    return initialised_;
}

bool DownloadGlobalData::openSession(const StopSignal& interrupt) {
    const auto [opened, error] = session.open(settings.copy(), interrupt);
    if (error) errorInfo.set(*error);
    return opened;
}

void DownloadGlobalData::close() {
    outputFile.close();
    metaFile.close();
    downloadJobs.clear();
    writeJobs.clear();
    initialised_ = false;
}

void DownloadGlobalData::addDLEIntercept(DLEEvent event, IDleIntercept* intercept) {
    if (intercept) {
        intercepts_.lock()->emplace(event, intercept);
        return;
    }
    setErrorInfo(DLEError::InvalidInput, L"target object is null");
    engineLog.warn(L"DownloadGlobalData::addDLEIntercept : invalid param. intercept is null");
}

int DownloadGlobalData::raiseEvent(DLEEvent event, const DLEEventData& data) {
    const auto intercepts = intercepts_.lock();
    int answer = 0;
    for (auto [entry, end] = intercepts->equal_range(event); entry != end; ++entry) {
        IDleIntercept& intercept = *entry->second;
        int own = kInterceptFailed;
        engineLog.catching(L"an intercept", [&] { own = intercept.onDleEvent(event, data); });
        // One rejection of a segment stands, whatever the later intercepts say.
        if (own != 0) answer = own;
        if (own == IDleIntercept::kStopDispatch) break;
    }
    return answer;
}

void DownloadGlobalData::judgeIntoErrorInfo(const DownloadError& error) {
    DLEErrorInfo verdict = errors.lock()->judge(error);
    errorInfo.set(std::move(verdict));
}

void DownloadGlobalData::noteJobStart(uint32_t thread) {
    const auto all = statistics.lock();
    ThreadStatistics& own = (*all)[thread];
    own = {.jobStart = secondsSinceEpoch(), .active = true, .bytesHanded = own.bytesHanded};
}

void DownloadGlobalData::noteData(uint32_t thread) {
    (*statistics.lock())[thread].lastData = secondsSinceEpoch();
}

void DownloadGlobalData::noteJobEnd(uint32_t thread) {
    (*statistics.lock())[thread].active = false;
}

void DownloadGlobalData::addHandedBytes(uint32_t thread, uint32_t count) {
    (*statistics.lock())[thread].bytesHanded += count;
    const bool streamPreferred = settings.lock()->preferences.singleStream;
    if (!streamPreferred) errors.lock()->resetIntermittentCounts();
}

void DownloadGlobalData::resetBytesDoneIfSingleStream() {
    if (layout.singleStream) progress.lock()->bytesDone = 0;
}

bool DownloadGlobalData::isWriterBehind() const {
    return writeJobs.count() > kMostWaitingWrites ||
           writeJobs.backlog() > uint64_t{kMostWaitingWrites} * kPieceSize;
}

bool DownloadGlobalData::reserveBuffer(uint32_t size) {
    uint64_t alive = bufferedBytes_;
    do {
        if (alive != 0 && alive + size > kBufferBudget) return false;
    } while (!bufferedBytes_.compare_exchange_weak(alive, alive + size));
    return true;
}

}  // namespace k7
