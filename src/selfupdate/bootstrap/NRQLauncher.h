#pragma once

#include <atomic>
#include <optional>

#include "selfupdate/bootstrap/BootstrapPackage.h"
#include "utils/threads/Event.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {

class ApplicationContext;
class KeepUpToDate;

// What one run of the bootstrap program starts from.
struct BootstrapOrder {
    // Empty when no package was downloaded.
    std::wstring packageFolder;
    std::wstring versionXml;
    bool keepWindowOpen = false;
};

// The three ways to start the bootstrap program, each with its command line. It belongs to
// NRQStateManager's thread.
class NRQLauncher {
public:
    NRQLauncher(ApplicationContext& context, const KeepUpToDate& keepUpToDate)
        : context_{context}, keepUpToDate_{keepUpToDate} {}

    // Only asks: the service answers later, with a message. Answers the hold on the package's
    // program, to be kept until then (none without a package), or nothing when that program has
    // not passed its check again and the service was not asked.
    [[nodiscard]] std::optional<Handle> launchThroughService(const BootstrapOrder& order,
                                                             const std::wstring& pipeName) const;
    // A thread of its own waits for the program. Whether that started is known only later.
    bool launchNRQFromTemp(const BootstrapOrder& order, const std::wstring& pipeName);
    // After an update by the service, which cannot start the new client as the user.
    void launchAsClientLauncher(const BootstrapOrder& order) const;

    // Of the temporary copy.
    bool couldNotStart() const { return couldNotStart_; }
    // Whether the process of that id is the copy. Waits, a while at most, until the copy's start
    // has been tried.
    bool isTheCopy(DWORD processId) const;
    bool endedWithError() const { return endedWithError_; }
    // False when there is none, or it has not ended within that time.
    bool waitForExit(Milliseconds limit);
    // Stops waiting for it, and forgets how it fared.
    void forget();

private:
    void NRQLauncherThreadProc(HeldCopy& program, const StringList& arguments);
    void appendLaunchArguments(StringList& arguments) const;
    // 0 once it has ended, or could not be started.
    void setCopy(DWORD processId);

    ApplicationContext& context_;
    const KeepUpToDate& keepUpToDate_;
    std::atomic<bool> couldNotStart_ = false;
    std::atomic<bool> endedWithError_ = false;
    // 0 until the copy has been created.
    std::atomic<DWORD> processId_ = 0;
    // Whether the copy's start has been tried, and its signal.
    std::atomic<bool> startTried_ = false;
    const Event startTriedEvent_ = CreateEvnt();
    // Set when the program has ended, or could not be started.
    const Event ended_ = CreateEvnt();
    ThreadUtils thread_;
};

}  // namespace k7
