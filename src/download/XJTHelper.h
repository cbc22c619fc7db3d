#pragma once

#include <memory>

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

    // A text is read whole into memory, often on a thread of the host, so its fetch is held to
    // the size of the largest answer that the connector takes.
    static constexpr uint64_t kLargestText = 32 << 20;

    // The process-wide reference to the engine, which the application context creates and releases.
    static DLEStatus createDleLib();
    static void releaseDleLib();

    explicit XJTHelper(Fetch fetch = Fetch::AsText);
    ~XJTHelper();

    DLEStatus createFileDownloader(const DLEInput& input);
    // Aborted when the download paused or failed, or when the calling thread is stopping. `text` is
    // set only by a successful Fetch::AsText, which leaves no file behind either way.
    DLEStatus download(std::wstring& text);

    // Why the last download did not start or did not complete.
    const DLEErrorInfo& errorInfo() const { return errorInfo_; }

private:
    DLEStatus run();
    DLEStatus awaitEnd();

    const Fetch fetch_;
    DLEInput request_;
    std::unique_ptr<DLEFileDownloader> downloader_;
    DLEErrorInfo errorInfo_;
};

}  // namespace k7
