#pragma once

#include <memory>

#include "download/engine/ErrorManager.h"
#include "utils/threads/Wait.h"

namespace k7 {

// A stretch of the partial file that is validated and counted as a whole.
struct Segment {
    uint32_t number = 0;
    uint64_t fileOffset = 0;
    uint32_t length = 0;
};

// A segment's bytes, shared by the job that receives them and the jobs that write them.
using SegmentBuffer = std::shared_ptr<char[]>;

struct JobResult {
    enum class Next {
        // It has finished, or has failed for good.
        Drop,
        RunAgain,
        // Its worker idles until the manager has dealt with the error.
        RunAgainWhenResumed,
    };

    Next next = Next::Drop;
    std::optional<DownloadError> error;
    // It gave up because it was paused, cut off or stopped, and keeps what it has.
    bool interrupted = false;
};

// One unit of a download's work, run by one worker thread at a time.
class BaseJob {
public:
    virtual ~BaseJob() = default;

    // Returns promptly when `interrupt` is raised or the thread is stopping.
    virtual JobResult execute(uint32_t thread, const StopSignal& interrupt) = 0;
    // The bytes that wait in memory for this job to write them.
    virtual size_t backlog() const { return 0; }
    // The number of its segment.
    virtual uint32_t number() const = 0;
};

}  // namespace k7
