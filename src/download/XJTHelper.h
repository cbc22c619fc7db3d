#pragma once

#include <memory>
#include <optional>

#include "download/engine/DLERecords.h"

namespace k7 {

class DLEFileDownloader;

// Fetches one document through the download engine, and blocks until that has ended:
//   XJTHelper helper;
//   if (helper.createFileDownloader(input) == DLEStatus::Ok) status = helper.download(text);
// The caller puts the proxy credentials and its headers into the input. Each helper belongs to one
// thread, and several may run at once.
class XJTHelper {
public:
    enum class Fetch { AsText, ToTarget };

    // A text is read whole into memory, often on a thread of the host, so its fetch is held to the
    // size of the largest answer that the connector takes, kLargestAnswer, and to this time, the
    // longest silence that the engine waits out within a single stream.
    static constexpr Milliseconds kTextTimeLimit = 60s;

    // The process-wide reference to the engine, which the application context creates and releases.
    static DLEStatus createDleLib();
    static void releaseDleLib();

    explicit XJTHelper(Fetch fetch = Fetch::AsText);
    ~XJTHelper();

    DLEStatus createFileDownloader(const DLEInput& input);
    // Aborted when the download paused or failed, when a text has not come within its time, or
    // when the calling thread is stopping. `text` is set only by a successful Fetch::AsText, which
    // leaves no file behind either way.
    DLEStatus download(std::wstring& text);

    // Why the last download did not start or did not complete.
    const DLEErrorInfo& errorInfo() const { return errorInfo_; }

private:
    DLEStatus run();
    // The state that the download has ended in, or left when its thread was stopped. Nothing when
    // the deadline came first; kNoTimeLimit is none.
    std::optional<DLEState> awaitEnd(Milliseconds deadline);

    const Fetch fetch_;
    DLEInput request_;
    std::unique_ptr<DLEFileDownloader> downloader_;
    DLEErrorInfo errorInfo_;
};

}  // namespace k7
