#include "core/VandrelCommonUtils.h"

#include <algorithm>
#include <array>

#include "core/clients/AnalyicsClient.h"
#include "core/clients/ContainerClient.h"
#include "core/clients/Localization.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "utils/CommandLine.h"
#include "utils/FileUtils.h"
#include "utils/ProcessUtils.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"VandrelCommonUtils"};

constexpr auto kDesktopApp = L"Tessaly.exe";
constexpr auto kUILaunchPatience = 5s;
// They concern only the process that was launched.
constexpr std::array kOptionsNotPassedOn{L"instance", L"appID", L"appVersion", L"closeWindow"};

ApplicationContext& context() {
    return ApplicationContext::getInstance();
}

ExternalGateway& gateway() {
    return context().getExternalGateway();
}

std::wstring askCore(const std::wstring& name) {
    return gateway().sendSyncMessage({.targetType = targetType::kCore,
                                      .targetID = L"Core",
                                      .targetVersion = applet::kVersion,
                                      .message = name});
}

void waitForUI() {
    const Milliseconds deadline = millisecondsSinceBoot() + kUILaunchPatience;
    while (!context().ui.uiLaunched && millisecondsSinceBoot() < deadline) {
        if (!sleepFor(10ms)) return;
    }
}

void sendBootstrapEvent(const wchar_t* name, const std::wstring& installerWorkflowId,
                        AnalyticsEventData data) {
    AnalyicsClient analytics{context()};
    analytics.setNRQInstallerWorkflowID(installerWorkflowId);
    data.versionOnMachine = VandrelCommonUtils::getCurrentApplicationVersion();
    data.versionDownloading = context().update.selfUpdateVersion.copy();
    analytics.sendUKQEvent(name, data);
}

}  // namespace

void collectCommandLineArguments(StringList& arguments, const StringList& exclusions) {
    const XMLParser commandLine{context().launch.commandLineXml.copy()};
    if (!commandLine) return;
    for (const auto& [name, text] : commandLine.getMapFromNode(commandLine.getRootNode())) {
        if (std::ranges::count(kOptionsNotPassedOn, name) > 0) continue;
        const std::wstring option = L"--" + name + L"=";
        if (std::ranges::count(exclusions, option + text) > 0) continue;
        // Quoted, so that the program reads back exactly the text that it was started with.
        arguments.push_back(option + inQuotes(text));
    }
}

namespace VandrelCommonUtils {

std::optional<std::wstring> isAppPresentInOqzLocation() {
    std::wstring path =
        FileUtils::appendPath(gateway().appletDIR(), L"..\\Utils\\TessalySet-Up.exe");
    if (FileUtils::pathExists(path)) return path;
    log.error(L"Failed to detect App presence in OQZ Location, at path");
    return std::nullopt;
}

std::wstring getLocalizedString(const std::wstring& reference) {
    return localizeString(gateway(), reference);
}

bool isDesktopAppRunning() {
    return ProcessUtils::countCurrentUserProcesses(kDesktopApp) > 0;
}

bool launchDesktopApp(StringList arguments, const StringList& exclusions, bool wait) {
    const std::wstring executable = FileUtils::appendPath(gateway().appletDIR(), kDesktopApp);
    if (!FileUtils::pathExists(executable)) {
        log.error(L"Failed to get executable path for Tessaly");
        return false;
    }
    if (wait) context().ui.uiLaunched = false;
    collectCommandLineArguments(arguments, exclusions);

    const auto launched = ProcessUtils::launchProcess(executable, arguments);
    if (!launched) {
        log.error(L"Failed to launch Tessaly showing corruption dialog...");
        context().sendMessageToProcessExe(
            L"OnOQZCorruption",
            xmlOf(L"event", {{L"errorType", L"UI_LAUNCH_FAILED"}, {L"errorCode", launched.error}}));
        return false;
    }
    if (wait) waitForUI();
    return true;
}

std::wstring getCurrentApplicationVersion() {
    return askCore(L"GetCurrentApplicationVersion");
}

std::wstring getAllInstalledPackagesVersion() {
    for (const std::wstring& package :
         StringUtils::split(askCore(L"GetAllInstalledPackagesVersion"), L"|")) {
        if (!package.starts_with(L"Utils")) continue;
        const StringList pieces = StringUtils::split(package, L":");
        return pieces.size() > 1 ? pieces[1] : L"";
    }
    return {};
}

void sendSelfUpdateAnalytics(const std::wstring& installerWorkflowId,
                             const std::wstring& installMode, const std::wstring& nrqVersion) {
    sendBootstrapEvent(analyticsEvent::kBootstrapStart, installerWorkflowId,
                       {.installMode = installMode, .nrqVersion = nrqVersion});
}

void sendSelfUpdateErrorAnalytics(const std::wstring& installerWorkflowId,
                                  const std::wstring& errorCode, const std::wstring& installMode,
                                  const std::wstring& nrqVersion) {
    sendBootstrapEvent(
        analyticsEvent::kBootstrapFatalError, installerWorkflowId,
        {.errorCode = errorCode, .installMode = installMode, .nrqVersion = nrqVersion});
}

void sendUpdateDialogChoiceAnalytics(UpdateChoice choice) {
    constexpr std::array kActions{L"RemindLater", L"Quit", L"UpdateNow"};
    const auto number = static_cast<size_t>(choice);
    if (number >= kActions.size()) return;
    AnalyicsClient{context()}.sendUKQEvent(analyticsEvent::kSelfUpdateAction,
                                           {.actionAtUpdatePrompt = kActions[number]});
}

void sendMessageToVandrel() {
    ContainerClient{ClientAddress::fromLibraryTo(applet::kLibrary, gateway()), gateway()}
        .showProxyDialog();
}

}  // namespace VandrelCommonUtils
}  // namespace k7
