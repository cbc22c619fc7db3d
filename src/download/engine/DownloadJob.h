#pragma once

#include "download/engine/DownloadGlobalData.h"

namespace k7 {

class HttpDownloader;

// Fetches bytes with one request and hands them to the writer. What follows from a failure, the
// pace of the reads and the validation are the same for a segment and for a single stream.
class DownloadJob : public BaseJob {
public:
    JobResult execute(uint32_t thread, const StopSignal& interrupt) final;
    uint32_t number() const final { return number_; }

protected:
    DownloadJob(DownloadGlobalData& data, uint32_t number) : data_{data}, number_{number} {}

    // True when everything has been handed over. Else failure_ holds the error, if there is one.
    virtual bool fetch(HttpDownloader& http) = 0;
    // Makes the next run begin at the first byte.
    virtual void reset() {}

    // HttpDownloader::readData, in rounds that each begin with a sleep, which bounds the processor
    // time that a fast connection takes.
    std::optional<size_t> read(HttpDownloader& http, std::span<char> buffer,
                               Milliseconds limit = kNoTimeLimit);
    bool validate(const Segment& segment, const SegmentBuffer& buffer);
    // The piece that reaches the segment's end is its last.
    void handOver(const Segment& segment, const SegmentBuffer& buffer, uint32_t from, uint32_t to);
    // Waits until the writer has caught up and the buffer fits the budget of the buffers alive, so
    // that the bytes that wait to be written stay bounded however slow the disk is. Null when
    // memory is short or the job was interrupted while it waited.
    SegmentBuffer allocate(HttpDownloader& http, uint32_t size);

    DownloadGlobalData& data_;
    const uint32_t number_;
    std::optional<DownloadError> failure_;

private:
    JobResult afterFailure();
    bool waitForRoom(HttpDownloader& http, uint32_t size);

    uint32_t thread_ = 0;
    Milliseconds roundEnd_{};
};

}  // namespace k7
