// The events of a download, and the interface that receives them.
#pragma once

#include <variant>

#include "download/engine/DLERecords.h"

namespace k7 {

// Each with the type of the data it carries.
enum class DLEEvent {
    RemoteFileKnown = 1,    // std::wstring: a sentence that ends with the ETag
    SegmentDownloaded = 2,  // DLESegment; an answer other than 0 rejects it
    SegmentWritten = 3,     // DLESegment; an answer other than 0 rejects it
    Complete = 4,           // std::wstring: the target's path
    Started = 6,            // std::monostate
    Error = 7,              // DLEErrorInfo
    Progress = 8,           // DLEProgress
    Queues = 9,             // DLEQueueCounts
    Thread = 10,            // DLEThreadReport
    AdaptiveStep = 11,      // DLEAdaptiveSample
};

struct DLESegment {
    uint32_t number = 0;
    // Valid during the event only.
    std::string_view bytes;
};

struct DLEQueueCounts {
    uint32_t writeJobs = 0;
    uint32_t activeWorkers = 0;
    uint32_t downloadJobs = 0;
};

enum class WorkerState { Pausing = 0, Idle = 1, Stopping = 2, Stopped = 3, Running = 4 };

struct DLEThreadReport {
    uint32_t number = 0;
    WorkerState state = WorkerState::Idle;
    uint64_t bytesHanded = 0;
};

// The rates are in KB per second, and the texts are those of the previous decision.
struct DLEAdaptiveSample {
    uint64_t rateMean = 0;
    uint64_t previousRateMean = 0;
    uint64_t variance = 0;
    std::string_view state;
    std::string_view queueState;
    std::string_view writerState;
    std::string_view divergence;
    bool stable = false;
};

using DLEEventData = std::variant<std::monostate, std::wstring, DLESegment, DLEErrorInfo,
                                  DLEProgress, DLEQueueCounts, DLEThreadReport, DLEAdaptiveSample>;

// Called on the engine's threads and on the one that starts the download, one call at a time. It
// must return quickly, must not call the downloader, and must not wait for a thread that does.
class IDleIntercept {
public:
    // The answer that keeps the event from the intercepts registered later.
    static constexpr int kStopDispatch = -5;

    virtual int onDleEvent(DLEEvent event, const DLEEventData& data) = 0;

protected:
    ~IDleIntercept() = default;
};

}  // namespace k7
