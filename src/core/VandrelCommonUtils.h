// Small operations that the handlers, the self-update and the process code share. They use the
// application context, and are callable from any thread.
#pragma once

#include <optional>

#include "utils/Types.h"

namespace k7 {

namespace VandrelCommonUtils {

// The path of the set-up program, when it is installed.
std::optional<std::wstring> isAppPresentInOqzLocation();
std::wstring getLocalizedString(const std::wstring& reference);

bool isDesktopAppRunning();
// Adds the launch's own options, except those in `exclusions`. With `wait` it gives the user
// interface up to five seconds to report in. False when nothing was started.
bool launchDesktopApp(StringList arguments, const StringList& exclusions = {}, bool wait = false);

std::wstring getCurrentApplicationVersion();
// The version of the "Utils" package.
std::wstring getAllInstalledPackagesVersion();

void sendSelfUpdateAnalytics(const std::wstring& installerWorkflowId,
                             const std::wstring& installMode, const std::wstring& nrqVersion);
void sendSelfUpdateErrorAnalytics(const std::wstring& installerWorkflowId,
                                  const std::wstring& errorCode, const std::wstring& installMode,
                                  const std::wstring& nrqVersion);
enum class UpdateChoice { RemindLater = 0, Quit = 1, UpdateNow = 2 };
void sendUpdateDialogChoiceAnalytics(UpdateChoice choice);

// Asks the library itself, through the host, to show the proxy dialog.
void sendMessageToVandrel();

}  // namespace VandrelCommonUtils

// Appends the launch's command line as "--name=value" options, except those in `exclusions`.
void collectCommandLineArguments(StringList& arguments, const StringList& exclusions = {});

}  // namespace k7
