#pragma once

#include "download/engine/HttpSession.h"
#include "download/engine/IDleIntercept.h"
#include "download/engine/JobQueue.h"
#include "download/engine/VKMDFileManager.h"

namespace k7 {

// The times are seconds since 1970, and 0 when unset.
struct ThreadStatistics {
    int64_t jobStart = 0;
    int64_t lastData = 0;
    bool active = false;
    uint64_t bytesHanded = 0;
};

// What the manager, the jobs and the threads of one download share. Callable from any thread. Each
// member has its own lock, and only the intercepts' is held while anything else is called.
class DownloadGlobalData {
public:
    // The least that a download job hands to the writer at a time.
    static constexpr uint32_t kPieceSize = 256 << 10;
    // The most that the segment buffers alive may hold together, from the jobs that receive them
    // to the writer. Room for twelve workers' largest segments and a lead for the writer, well
    // within what the process may use.
    static constexpr uint64_t kBufferBudget = 96 << 20;

    struct Remote {
        bool known = false;
        uint64_t size = 0;
        std::wstring etag;
        // Of a single stream, once all of it has come.
        std::wstring contentEncoding;
        uint64_t streamLength = 0;
    };

    // What the set-up decided. Constant while threads run.
    struct Layout {
        uint64_t partStart = 0;
        uint64_t partLength = 0;
        uint32_t segmentSize = 0;
        bool singleStream = false;
        bool keepsMetaFile = false;
        bool resumed = false;
        bool createdFolder = false;
        bool createdPartialFile = true;
    };

    // Begins a new download: builds the settings and opens the HTTP session.
    bool init(const DLEInput& input, const StopSignal& interrupt);
    bool openSession(const StopSignal& interrupt);
    // Closes the files and drops the jobs, once the threads have ended.
    void close();
    bool isInitialised() const { return initialised_; }

    void addDLEIntercept(DLEEvent event, IDleIntercept* intercept);
    // The last answer other than 0 that an intercept gave, or 0.
    int raiseEvent(DLEEvent event, const DLEEventData& data = {});
    void reportProgress() { raiseEvent(DLEEvent::Progress, progress.copy()); }

    // Leaves the error for the manager thread to judge.
    void postError(DownloadError error) { errors.lock()->queue(std::move(error)); }
    void judgeIntoErrorInfo(const DownloadError& error);
    void setErrorInfo(DLEError code, const wchar_t* message) { errorInfo.set({code, 0, message}); }

    void noteJobStart(uint32_t thread);
    void noteData(uint32_t thread);
    void noteJobEnd(uint32_t thread);
    void addHandedBytes(uint32_t thread, uint32_t count);

    // A single stream cannot resume, so after any break it starts over.
    void resetBytesDoneIfSingleStream();
    // Whether so much waits to be written that no more should be fetched.
    bool isWriterBehind() const;
    // Counts a new segment buffer against the budget, unless it does not fit. The first always
    // fits, so that a segment larger than the budget cannot stall the download.
    bool reserveBuffer(uint32_t size);
    void releaseBuffer(uint32_t size) { bufferedBytes_ -= size; }

    Guarded<DownloadSettings> settings;
    Guarded<Remote> remote;
    Layout layout;
    HttpSession session;
    OutputFile outputFile;
    VKMDFileManager metaFile;

private:
    // Before the queues, whose jobs hold the buffers that it counts.
    std::atomic<uint64_t> bufferedBytes_ = 0;

public:
    JobQueue downloadJobs;
    JobQueue writeJobs;
    // The segments that are not yet written and validated.
    std::atomic<uint32_t> pendingCount = 0;
    std::atomic<uint64_t> bytesReceived = 0;
    Guarded<std::map<uint32_t, ThreadStatistics>> statistics;

    Guarded<DLEProgress> progress;
    Guarded<DLEErrorInfo> errorInfo;
    Guarded<ErrorManager> errors;

private:
    std::atomic<bool> initialised_ = false;
    Guarded<std::multimap<DLEEvent, IDleIntercept*>> intercepts_;
};

}  // namespace k7
