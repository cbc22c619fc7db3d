#pragma once

#include "download/engine/DownloadJob.h"

namespace k7 {

// Fetches one segment by a byte range. When it is interrupted it keeps what it has received.
class SegmentJob : public DownloadJob {
public:
    // The first `onDisk` bytes are in the partial file already.
    SegmentJob(DownloadGlobalData& data, const Segment& segment, uint32_t onDisk = 0)
        : DownloadJob{data, segment.number},
          segment_{segment},
          received_{onDisk},
          handed_{onDisk} {}

private:
    bool fetch(HttpDownloader& http) override;
    void reset() override;
    bool prepareBuffer(HttpDownloader& http);
    bool downloadAllPendingBytesForOneSegment(HttpDownloader& http);

    const Segment segment_;
    SegmentBuffer buffer_;
    uint32_t received_;
    uint32_t handed_;
};

}  // namespace k7
