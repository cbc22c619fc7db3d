/*
 * Starts the bootstrap program in one of three ways: through the update service, as a temporary
 * copy run from a thread of its own, or as a copy that acts as the client's launcher. Each way
 * checks the program's signature where it has a package or copy to check, builds the command line,
 * and lets appendLaunchArguments add what messages asked for. Only the temporary copy is followed
 * further: its thread records the process id, a failed start and a bad exit in members that
 * isTheCopy, waitForExit and the state manager's connection loop rely on. forget has to run before
 * a new attempt, so that none of this is left over.
 */
#include "selfupdate/bootstrap/NRQLauncher.h"

#include "core/context/ApplicationContext.h"
#include "identity/UserProfileData.h"
#include "processes/ElevationManagerClient.h"
#include "selfupdate/KeepUpToDate.h"
#include "selfupdate/WorkflowIds.h"
#include "selfupdate/bootstrap/BootstrapOptions.h"
#include "selfupdate/bootstrap/BootstrapPackage.h"
#include "utils/CommandLine.h"
#include "utils/FileUtils.h"
#include "utils/ProcessUtils.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

const Log log{L"NRQStateManager"};

// The bootstrap program's options that the library sets itself on one or more of these command
// lines, and a message may not repeat.
constexpr std::wstring_view kOwnOptions[] = {L"oqzkUpdated",     L"mode",
                                             L"registerService", L"countryCode",
                                             L"autoUpdate",      L"shouldLaunchOQZ",
                                             L"oqzPipeName",     L"outGuidPath",
                                             L"workflowId",      L"userGuid",
                                             L"closeWindow",     L"nrqInstallerWorkflowID",
                                             L"selfDelete",      L"applicationXmlPath",
                                             L"showwindow"};

// The value goes in as it stands, so a caller whose value may hold spaces has to quote it or the
// whole argument.
std::wstring option(const std::wstring& name, const std::wstring& value) {
    return L"--" + name + L'=' + value;
}

// The sense is reversed: an order to keep the window open sends closeWindow as false.
std::wstring closeWindowOption(const BootstrapOrder& order) {
    return option(L"closeWindow", boolText(!order.keepWindowOpen));
}

}  // namespace

// Nothing means that the package's program could not be held or lacks the signature, and the
// service was not asked. An empty handle means that the order names no package folder, and the
// service was asked all the same. The caller has to keep a filled handle until the service has
// answered, or the program could be replaced between check and start.
std::optional<Handle> NRQLauncher::launchThroughService(const BootstrapOrder& order,
                                                        const std::wstring& pipeName) const {
    Handle program;
    if (!order.packageFolder.empty()) {
        program = holdGenuineProgram(FileUtils::appendPath(order.packageFolder, kBootstrapProgram));
        if (!program) return std::nullopt;
    }
    const UserProfile user = context_.getUserProfileData().copy();
    StringList arguments{L"--oqzkUpdated=true", L"--mode=update", L"--registerService=true",
                         option(L"countryCode", user.countryCode)};
    // A preference that was never stored counts as off, and the option is then left out rather
    // than sent as false.
    if (keepUpToDate_.storedPreference().value_or(false)) {
        arguments.emplace_back(L"--autoUpdate=true");
    }
    arguments.insert(
        arguments.end(),
        {L"--shouldLaunchOQZ=false", option(L"oqzPipeName", pipeName),
         option(L"outGuidPath", order.packageFolder),
         option(L"workflowId", readWorkflowId(WorkflowIdType::SelfUpdate)),
         option(L"userGuid", user.userGuid), closeWindowOption(order),
         option(L"nrqInstallerWorkflowID", readWorkflowId(WorkflowIdType::BootstrapInstaller))});
    // Comes before the loop below, so that these arguments are quoted for the service too.
    appendLaunchArguments(arguments);
    // The service joins them as they stand.
    for (std::wstring& argument : arguments) argument = quoteArgument(argument);

    log.info(L" Inside handleNRQLaunchState.. asking service to launch nrq...");
    // This only hands over the request. The outcome arrives later, in
    // NRQStateManager::handleServiceResponse.
    context_.elevationManagerClient().createProcessForNrq(arguments);
    return program;
}

// True means only that the thread runs. Whether the program itself started shows later, through
// couldNotStart_ and the process id.
bool NRQLauncher::launchNRQFromTemp(const BootstrapOrder& order, const std::wstring& pipeName) {
    // A new folder for each run, so a copy that is still running from an earlier one cannot block
    // the deleting and copying.
    std::optional<HeldCopy> copy =
        preNRQLaunchingWork(order.packageFolder, StringUtils::generateGUIDString());
    if (!copy) return false;

    const UserProfile user = context_.getUserProfileData().copy();
    StringList arguments{inQuotes(copy->path),
                         L"--oqzkUpdated=true",
                         L"--mode=update",
                         option(L"countryCode", user.countryCode),
                         closeWindowOption(order),
                         option(L"registerService", boolText(keepUpToDate_.isServiceMode())),
                         option(L"oqzPipeName", pipeName),
                         option(L"selfDelete", inQuotes(copy->path)),
                         option(L"userGuid", user.userGuid),
                         option(L"applicationXmlPath", writeVersionXmlFile(order.versionXml))};
    appendLaunchArguments(arguments);

    // All of this is reset before the thread starts. Done afterwards, it could wipe out the new
    // thread's signals, and waitForExit or isTheCopy would wait to their limits for nothing.
    ResetEvnt(ended_);
    startTried_ = false;
    ResetEvnt(startTriedEvent_);
    // A thread's function is copied, and the hold must go with it.
    const auto held = std::make_shared<HeldCopy>(std::move(*copy));
    if (thread_.startThread([this, held, arguments] { NRQLauncherThreadProc(*held, arguments); })) {
        return true;
    }
    log.error(L"Failed to create NRQ Launch Thread");
    return false;
}

// Uses the fixed folder kLauncherFolder, which deleteOldBootstrapCopies knows to clear. The copy
// stays held until this returns, so the file that was checked is the one started. A failure is
// only logged, as the caller gets no result.
void NRQLauncher::launchAsClientLauncher(const BootstrapOrder& order) const {
    log.trace(L"Service running and preference on. Going to make arguments for OQZ Launcher");
    log.trace(L"Going to do preNRQLaunchingWork");
    const std::optional<HeldCopy> copy = preNRQLaunchingWork(order.packageFolder, kLauncherFolder);
    if (!copy) {
        log.error(L"prenrqlaunchingwork failed");
        log.error(L"failed to launch NRQ in OQZ Launcher mode");
        return;
    }
    log.trace(L"prenrqlaunchingwork successful");

    StringList arguments{L"--mode=oqzLauncher", inQuotes(copy->path), L"--oqzkUpdated=true",
                         closeWindowOption(order), option(L"outGuidPath", order.packageFolder)};
    // Only the exact answer "false" hides the window. With another answer the option is left out.
    if (context_.sendSyncMessageToUINative(L"IsWindowVisible") == L"false") {
        arguments.emplace_back(L"--showwindow=false");
    }
    appendLaunchArguments(arguments);
    arguments.push_back(option(L"selfDelete", inQuotes(copy->path)));
    arguments.push_back(option(L"userGuid", context_.getUserProfileData().userGuid()));

    if (const auto result = ProcessUtils::launchProcess(copy->path, arguments); !result) {
        log.error(
            L"Failed to launch NRQ with QEBOUtil API Error Code: %d and Process return code: %d",
            static_cast<int>(result.error), static_cast<int>(result.exitCode));
    }
}

// With no thread running, ended_ might never be set and the wait would last the whole limit, so it
// is skipped. Otherwise the limit is spent on ended_, the thread's last step, and the join after
// it is short. False after the limit means that the program may still run.
bool NRQLauncher::waitForExit(Milliseconds limit) {
    if (!thread_.isRunning()) return thread_.waitForThread();
    return WaitforEvent(ended_, limit) == WaitResult::Signalled && thread_.waitForThread();
}

bool NRQLauncher::isTheCopy(DWORD processId) const {
    // The copy may connect before its creation has returned here.
    constexpr Milliseconds kStartLimit = 10s;
    // Blocks the caller until the thread has published an id or failed to start the copy. If the
    // limit passes first, processId_ is still 0 and the peer is refused.
    if (!startTried_) WaitforEvent(startTriedEvent_, kStartLimit);
    // processId_ is 0 before the start and after the end, so without the first test an unknown
    // peer with the id 0 would match.
    return processId != 0 && processId == processId_;
}

// The id is stored first, because isTheCopy reads it as soon as it sees startTried_ or the event.
// The thread calls this again with 0 at the end, which also releases a waiter when the start
// failed.
void NRQLauncher::setCopy(DWORD processId) {
    processId_ = processId;
    startTried_ = true;
    SetEvnt(startTriedEvent_);
}

// The thread is stopped before the fields are cleared, since it writes them itself as it ends.
// launchNRQFromTemp does not clear couldNotStart_ or endedWithError_, so an old failure would end
// the next attempt's connecting early.
void NRQLauncher::forget() {
    thread_.stop();
    couldNotStart_ = false;
    endedWithError_ = false;
    processId_ = 0;
}

// Lasts as long as the program runs, because launchProcess is told to wait. The callback publishes
// the id during that wait, so the pipes can be connected meanwhile.
void NRQLauncher::NRQLauncherThreadProc(HeldCopy& program, const StringList& arguments) {
    log.info(L" Inside NRQLauncherThreadProc..doing createprocess...");
    // A handle of our own keeps the copy's id from passing to another process while the pipes may
    // still take that id for the copy's.
    Handle alive;
    // Once it runs, it is the program's own to delete.
    const auto started = [&](DWORD processId) {
        program.hold.reset();
        alive = Handle{OpenProcess(SYNCHRONIZE, FALSE, processId)};
        setCopy(processId);
    };
    const auto result =
        ProcessUtils::launchProcess(program.path, arguments, {.wait = true, .onStarted = started});
    // Still held here if the program never started, as the callback did not run.
    program.hold.reset();
    // The id is withdrawn before alive is closed. In the other order, Windows could give the id to
    // a new process while isTheCopy still accepted it.
    setCopy(0);
    alive.reset();
    if (result) {
        log.info(L"NRQ Finished Running with return code: %d", static_cast<int>(result.exitCode));
        // Lets establishIPCWithNRQ give up at once instead of using all its attempts: a program
        // that exits with 5 before connecting is reported as refused its elevation.
        endedWithError_ = result.exitCode != 0;
    } else if (!isStopping()) {
        log.error(
            L"Failed to launch process with QEBOUtil API Error Code: %d and Process return code: "
            L"%d",
            static_cast<int>(result.error), static_cast<int>(result.exitCode));
        // Set only when nobody asked the thread to stop, so a launch cut short by forget does not
        // count as a failure.
        couldNotStart_ = true;
    }
    // Set last, so whoever wakes from waitForExit finds the flags final.
    SetEvnt(ended_);
}

// What the updated client is to be started with.
void NRQLauncher::appendLaunchArguments(StringList& arguments) const {
    const std::wstring inputXmlPath = XMLParser{context_.launch.commandLineXml.copy()}.valueOf(
        L"//CommandLineArguments/inputXmlPath");
    const auto known = context_.update.selfUpdateArguments.lock();
    // Written into the shared map, so it replaces a value that a message gave under this name and
    // stays there for later launches. An empty path leaves the map as it is.
    if (!inputXmlPath.empty()) (*known)[L"inputXmlPath"] = inputXmlPath;
    for (const auto& [name, value] : *known) {
        // One list serves all three command lines, so a key such as autoUpdate is also dropped
        // from the temporary copy's line, which does not set it.
        if (passesOn(name, kOwnOptions)) arguments.push_back(option(name, inQuotes(value)));
    }
}

}  // namespace k7
