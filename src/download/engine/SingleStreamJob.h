#pragma once

#include "download/engine/DownloadJob.h"

namespace k7 {

// Fetches the whole file without ranges and cuts it into segments as it comes. Every run begins at
// the first byte. The job counts as one pending segment until the body has ended.
class SingleStreamJob : public DownloadJob {
public:
    explicit SingleStreamJob(DownloadGlobalData& data) : DownloadJob{data, 0} {}

private:
    bool fetch(HttpDownloader& http) override;
    // The length of the body.
    std::optional<uint64_t> downloadAllPendingBytesForWholeFile(HttpDownloader& http);
    // Less than the buffer's size when the body has ended.
    std::optional<uint32_t> fill(HttpDownloader& http, std::span<char> buffer);
    void keepResponseHeaders(const HttpDownloader& http, uint64_t length);

    // The download's largest file, for this run.
    uint64_t largest_ = UINT64_MAX;
};

}  // namespace k7
