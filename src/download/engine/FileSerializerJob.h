#pragma once

#include "download/engine/DownloadGlobalData.h"

namespace k7 {

// Writes one piece of a segment to the partial file and keeps the segment's meta record current.
// The pieces are written strictly in their order, so a record never covers a gap.
class FileSerializerJob : public BaseJob {
public:
    FileSerializerJob(DownloadGlobalData& data, const Segment& segment, SegmentBuffer buffer,
                      uint32_t from, uint32_t to)
        : data_{data}, segment_{segment}, buffer_{std::move(buffer)}, from_{from}, to_{to} {}

    JobResult execute(uint32_t thread, const StopSignal& interrupt) override;
    size_t backlog() const override { return to_ - from_; }
    uint32_t number() const override { return segment_.number; }

private:
    void record(uint32_t bytesWritten);
    void fetchAgain();
    void countAsDone();

    DownloadGlobalData& data_;
    const Segment segment_;
    const SegmentBuffer buffer_;
    const uint32_t from_;
    const uint32_t to_;
};

// Shows a whole segment to the intercepts of the event. The error when one of them rejects it.
std::optional<DownloadError> validateSegment(DownloadGlobalData& data, DLEEvent event,
                                             const Segment& segment, const SegmentBuffer& buffer);

}  // namespace k7
