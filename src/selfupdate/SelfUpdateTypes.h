// The self-update's states, events and results. Log lines name them by these numbers.
#pragma once

namespace k7 {

enum class SelfUpdateState {
    Idle = 0,
    CheckForUpdate = 1,
    UpdateAvailable = 2,
    LaunchDesktopApp = 3,
    UIReady = 4,
    DisplayUpdateScreen = 5,
    WaitForChoice = 6,
    PrepareUpdate = 7,
    BootstrapRun = 8,
    Error = 9,
};

enum class SelfUpdateEvent {
    Install = 0,
    RemindMeLater = 1,
    Quit = 2,
    FullReleaseNotes = 3,
    Cancel = 4,
    RetryAfterError = 5,
    CancelAfterError = 6,
    ServiceResponse = 7,
    // Carries on where the workflow rests, as when the UI that it started has come up.
    None = 8,
};

enum class SelfUpdateResult {
    Success = 0,
    NotNow = 2,
    NothingToCheck = 3,
    NoReleaseNotesURL = 4,
    ReleaseNotesNotFetched = 5,
    VersionXmlNotFetched = 7,
    CheckFailed = 8,
    InvalidAccessToken = 10,
};

}  // namespace k7
