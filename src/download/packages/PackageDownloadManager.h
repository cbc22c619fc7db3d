#pragma once

#include <optional>

#include "download/packages/PDMRecords.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {

class PDMWorkflowManager;

// Fetches a package on a thread of its own: the manifest, the validation data, the asset with every
// segment checked, and then the asset's actions. The client polls the status or listens. Callable
// from any thread. It writes no log.
class PackageDownloadManager {
public:
    PackageDownloadManager();
    // Cancels, joins the thread and removes the temporary folder.
    ~PackageDownloadManager();

    // The next start then begins at the first step.
    PDMCode init(const PDMInput& input);
    // After a failure or a cancel, it goes on at the step where it stopped.
    PDMCode start();
    // Returns when the download has stopped.
    PDMCode cancel();

    // Idle also when the library's shutdown ended the run.
    PDMStatus status() const { return progress().status; }
    PDMProgress progress() const;
    PDMResult result() const;

private:
    struct Report {
        PDMProgress progress;
        PDMResult result;
    };

    void managerThreadProc();
    void reportProgress(int32_t percent);
    void finishWithResult(const std::optional<PDMResult>& failure);
    void markCancelled();

    // Serialises init, start and cancel. Taken before the report's lock.
    LockObject lock_;
    std::unique_ptr<PDMInput> newInput_;
    // The thread's alone while that runs.
    std::unique_ptr<PDMWorkflowManager> workflow_;
    Guarded<Report> report_;
    ThreadUtils thread_;
};

}  // namespace k7
