#pragma once

#include <cstdint>
#include <string>

#include "utils/threads/Guarded.h"

namespace k7 {

class ApplicationContext;

struct SelfUpdateProgressInfo {
    int32_t percent = 0;
    bool isCancelEnabled = true;
    bool ipcPackageUpdateStarted = false;
    bool isComplete = false;

    bool operator==(const SelfUpdateProgressInfo&) const = default;
};

// The texts are already localised.
struct SelfUpdateErrorInfo {
    bool isRecoverable = false;
    bool retryAllowed = false;
    std::wstring errorMessage;
    std::wstring linkText;
    std::wstring linkUrl;
};

// Shows an installation's progress and errors, and keeps the UI's Quit entry in step with the
// cancel button. Callable from any thread.
class SelfUpdateUIManager {
public:
    // Only keeps the reference, so the context may still be under construction.
    explicit SelfUpdateUIManager(ApplicationContext& context) : context_{context} {}

    void updateProgress(const SelfUpdateProgressInfo& progress, bool keepPrevious = false);
    void showError(const SelfUpdateErrorInfo& error);
    // Until the next progress.
    void disableCancelButton();

    // Of the last error screen.
    std::wstring getSupportLinkUrl() const { return supportLinkUrl_.copy(); }

private:
    ApplicationContext& context_;
    Guarded<SelfUpdateProgressInfo> lastProgress_;
    Guarded<std::wstring> supportLinkUrl_;
};

}  // namespace k7
