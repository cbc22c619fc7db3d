#pragma once

#include <atomic>
#include <optional>

#include "selfupdate/SelfUpdateTypes.h"
#include "utils/NativeLibrary.h"
#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class ApplicationContext;

// The installer-core library's answer, in the layout that it fills.
struct SelfUpdateInfo {
    uint8_t isAvailable = 0;
    uint8_t isMandatory = 0;
    uint8_t unused = 0;
};

// Asks the package service and the installer-core library whether a newer client exists, and keeps
// what they said. Only the thread that runs the workflow checks; the rest is for any thread.
class UpdateCheck {
public:
    struct Verdict {
        SelfUpdateResult result = SelfUpdateResult::Success;
        SelfUpdateInfo info;
    };

    explicit UpdateCheck(ApplicationContext& context) : context_{context} {}

    void configure(const std::wstring& installerCorePath, bool useAllServicesData);
    Verdict checkForUpdate();

    // A failed download leaves the document as it was.
    SelfUpdateResult downloadVersionXml();
    SelfUpdateResult getReleaseNotes();

    std::wstring getVersionXml() const { return versionXml_.copy(); }
    std::wstring releaseNotes() const { return releaseNotes_.copy(); }

private:
    bool hasValidToken() const;
    std::optional<std::wstring> versionXmlOfAllServices() const;
    std::wstring getPackageServiceURL() const;
    std::wstring getReleaseNotesURL() const;
    Verdict askInstallerCore(const std::wstring& applicationXml);

    ApplicationContext& context_;
    std::atomic<bool> useAllServicesData_ = true;
    Guarded<std::wstring> versionXml_;
    Guarded<std::wstring> releaseNotes_;
    std::wstring installerCorePath_;
    NativeLibrary installerCore_;
};

}  // namespace k7
