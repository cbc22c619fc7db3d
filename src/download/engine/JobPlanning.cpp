#include "download/engine/JobPlanning.h"

#include "download/engine/EngineLog.h"
#include "download/engine/SegmentJob.h"
#include "download/engine/SingleStreamJob.h"

namespace k7 {
namespace {

using Layout = DownloadGlobalData::Layout;

std::vector<Segment> segmentsOf(const Layout& layout) {
    std::vector<Segment> segments;
    for (uint64_t offset = 0; offset < layout.partLength; offset += layout.segmentSize) {
        const auto length = std::min<uint64_t>(layout.segmentSize, layout.partLength - offset);
        segments.push_back({segments.size(), offset, static_cast<uint32_t>(length)});
    }
    return segments;
}

// A record beyond its segment is damaged, but for two values that mark a short last one complete.
uint32_t bytesOnDisk(uint64_t record, const Segment& segment, const Layout& layout) {
    if (record <= segment.length) return static_cast<uint32_t>(record);
    const bool last = segment.fileOffset + segment.length == layout.partLength;
    const bool marked = record == layout.segmentSize || record == layout.partLength;
    return last && marked ? segment.length : 0;
}

bool createJobs(DownloadGlobalData& data) {
    if (data.layout.singleStream) {
        data.downloadJobs.enqueueJob(std::make_unique<SingleStreamJob>(data));
    } else {
        engineLog.trace(L"Segment Size for current session is %d", data.layout.segmentSize);
        for (const Segment& segment : segmentsOf(data.layout)) {
            data.downloadJobs.enqueueJob(std::make_unique<SegmentJob>(data, segment));
        }
    }
    engineLog.trace(L"number of segments created %d", data.downloadJobs.count());
    return true;
}

bool createJobsFromMetaFile(DownloadGlobalData& data) {
    const Layout& layout = data.layout;
    engineLog.trace(L"num of jobs to be created is %d",
                    static_cast<uint32_t>(layout.partLength / layout.segmentSize));
    uint64_t bytesDone = 0;
    for (const Segment& segment : segmentsOf(layout)) {
        const auto record = data.metaFile.readSegmentRecord(segment.number);
        if (!record) return false;
        const uint32_t onDisk = bytesOnDisk(*record, segment, layout);
        if (onDisk == segment.length) {
            engineLog.trace(L"already downloaded bytes for segment %d is %d", segment.number,
                            onDisk);
            bytesDone += onDisk;
            continue;
        }
        if (onDisk != 0) {
            engineLog.trace(L"partially downloaded bytes for segment %d is %d", segment.number,
                            onDisk);
        }
        data.downloadJobs.enqueueJob(std::make_unique<SegmentJob>(data, segment, onDisk));
    }
    data.progress.lock()->bytesDone = bytesDone;
    data.reportProgress();
    engineLog.trace(L"number of jobs created when resuming from disk  are %d",
                    data.downloadJobs.count());
    return true;
}

bool tryPlan(DownloadGlobalData& data, bool (*plan)(DownloadGlobalData&)) try {
    data.downloadJobs.clear();
    if (!plan(data)) return false;
    data.pendingCount = data.downloadJobs.count();
    return true;
} catch (const std::bad_alloc&) {
    data.downloadJobs.clear();
    engineLog.error(L"failed to create a new segment");
    return false;
}

}  // namespace

bool planJobs(DownloadGlobalData& data) {
    if (data.layout.resumed) {
        if (tryPlan(data, createJobsFromMetaFile)) return true;
        if (!data.metaFile.reset()) engineLog.trace(L"Failed to reset the vkmd file");
    }
    return tryPlan(data, createJobs);
}

}  // namespace k7
