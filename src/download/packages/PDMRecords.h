// The records and codes that cross the package download manager's interface.
#pragma once

#include <variant>

#include "download/engine/DLERecords.h"

namespace k7 {

enum class PDMMode {
    // A manifest's address. The downloads go to a temporary folder, and what the actions make of
    // them to the operation location.
    ManifestUrl = 0,
    // One file's address, with a check of its publisher.
    SingleFile = 1,
    // A manifest's text. An asset that is already in the operation location, and valid, is kept.
    ManifestText = 2,
};

// The result of an operation.
enum class PDMCode {
    Ok = 0,
    AlreadyRunning = 30,
    Failed = -1,
    InvalidInput = -10,
    NotInitialised = -40,
};

enum class PDMStatus {
    // By an error that may pass. It stays so until the client cancels.
    Stopped = 2,
    Failed = 4,
    Idle = 8,
    Running = 16,
    Complete = 32,
};

// Besides these, the DLEError values that a user can act on are passed on as they are.
enum class PDMError {
    None = 0,
    InvalidManifest = -3,
    FileSystem = -190,
    Download = -210,
    Publisher = -220,
    Action = -230,
};

struct PDMProgress {
    // -1 before the first report. It never goes down.
    int32_t percent = -1;
    // As the manifest gives it.
    uint64_t assetSize = 0;
    PDMStatus status = PDMStatus::Idle;
};

struct PDMResult {
    PDMError code = PDMError::None;
    bool retryable = true;
    // "P:-3", or for a download "P:-4,PS:404,G:-4": this code, then the engine's two.
    std::wstring text;
    // The address whose download failed, and the engine's extended code for it.
    std::wstring url;
    int32_t psValue = 0;
};

// Called on the manager's thread, without its lock. It may read the manager and cancel it, no more.
class IPDMListener {
public:
    virtual void onPackageEvent(const std::variant<PDMProgress, PDMResult>& event) = 0;

protected:
    ~IPDMListener() = default;
};

struct PDMInput {
    PDMMode mode = PDMMode::SingleFile;
    // Put in front of the manifest's relative paths.
    std::wstring basePath;
    std::wstring initiatorURL;
    std::wstring initiatorData;
    std::wstring operationLocation;
    // Empty is the last part of the asset's address.
    std::wstring assetFileName;
    bool checkPublisher = true;
    // Sends `userAgent` with the request for the validation data.
    bool addUserAgent = false;
    std::wstring userAgent;
    IPDMListener* listener = nullptr;
    DLEPreferences preferences;
};

}  // namespace k7
