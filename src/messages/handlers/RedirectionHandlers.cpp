// Switches the client between the production and the staging services. A separate program does the
// switch, elevated, once the UI is closed and the user is signed out.
#include "messages/handlers/RedirectionHandlers.h"

#include "core/context/ApplicationContext.h"
#include "identity/SignInStateMachine.h"
#include "messages/handlers/Handlers.h"
#include "messages/handlers/QuitHandlers.h"
#include "messages/handlers/SignOutHandlers.h"
#include "processes/ElevationManagerClient.h"
#include "utils/FileUtils.h"
#include "utils/ProcessUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

struct Direction {
    const wchar_t* verb;
    const wchar_t* environment;
    std::atomic<bool> UpdateState::*pending;
};

// The user's run of the program comes right after the UI was asked to close, on a thread of the
// host's, and may wait for a UI that does not close: past this, the switch goes on without it.
constexpr auto kUserRunTimeLimit = 60s;

constexpr Direction kApply{L"apply", L"STG", &UpdateState::applyRedirectionPending};
constexpr Direction kRevert{L"revert", L"PROD", &UpdateState::revertRedirectionPending};

std::wstring redirectionProgram() {
    return FileUtils::appendPath(FileUtils::getFamilyProgramFolder(),
                                 L"Redirection\\Redirection.exe");
}

bool checkRedirectionPrerequisite(ApplicationContext& context, const Direction& direction) {
    log.info(L"Redirection Prerequisite Check");
    if (!FileUtils::pathExists(redirectionProgram())) {
        log.warn(L"Redirection Folder not Exist for Production Build");
        return false;
    }
    if (context.launch.environment.copy() == direction.environment) {
        log.warn(L"Already on same Environment");
        return false;
    }
    const ElevationReply reply = context.elevationManagerClient().launchTessalyHelper();
    if (reply.unreadable) {
        log.warn(L"Failed to init XMLParser while launching VKMHelper with xml : %s",
                 *reply.unreadable);
        return false;
    }
    if (!reply.succeeded) {
        log.warn(L"User presses No on elevation prompt for run Redirection");
        return false;
    }
    log.info(L"Redirection Prerequisite Check Succeed");
    return true;
}

bool closeUI(ApplicationContext& context, const Direction& direction) {
    log.trace(L"Quit UI before %s redirection", direction.verb);
    if (context.launch.commandLineXml.copy().empty()) {
        log.warn(L"cmdArgsXml is empty");
        context.launch.commandLineXml.set(L"<CommandLineArguments/>");
    }
    if (!XMLParser{context.launch.commandLineXml.copy()}) {
        // Only this direction has ever reported it.
        if (&direction == &kApply) log.warn(L"Error in parsing XML before apply redirection");
        return false;
    }
    quitUIWithoutDialog();
    return true;
}

void redirect(const Direction& direction) {
    auto& context = ApplicationContext::getInstance();
    if (!checkRedirectionPrerequisite(context, direction)) {
        log.warn(L"Redirection Prerequisite Check fails");
        return;
    }
    if (!closeUI(context, direction)) return;

    context.update.*direction.pending = true;
    if (context.signInStateMachine().state() != SignInState::SIGNED_IN_STATE) {
        launchRedirectionProcess();
        return;
    }
    log.trace(L"Signing Out trigger before %s redirection", direction.verb);
    startSignOutWorkflow();
}

std::wstring applyStageRedirection(const ContainerMessage& /*message*/) {
    log.info(L"ApplyStageRedirection..");
    redirect(kApply);
    return L"true";
}

std::wstring revertStageRedirection(const ContainerMessage& /*message*/) {
    log.info(L"RevertStageRedirection..");
    redirect(kRevert);
    return L"true";
}

}  // namespace

void launchRedirectionProcess() {
    log.info(L"LaunchRedirectionProcess");
    auto& context = ApplicationContext::getInstance();
    context.update.applyRedirectionPending = false;
    const bool revert = context.update.revertRedirectionPending.exchange(false);

    const std::wstring program = redirectionProgram();
    if (!FileUtils::pathExists(program)) {
        log.warn(L"Redirection Folder is not present");
        return;
    }
    log.trace(L"Process path %s", program);
    const auto userRun = ProcessUtils::launchProcess(
        program, {L"-h"}, {.wait = true, .waitLimit = kUserRunTimeLimit});
    // The UI's close, asked for just before, may well bring the library's shutdown: the user has
    // asked for the switch and has been signed out for it, so the elevated run is asked for all
    // the same.
    if (userRun.error == ERROR_CANCELLED) {
        log.warn(L"A stop ended the wait for the redirection program; redirecting without it");
    }
    if (userRun.error == ERROR_TIMEOUT) {
        log.warn(L"The redirection program has not ended within %d s; redirecting without it",
                 static_cast<int>(kUserRunTimeLimit / 1s));
    }
    context.elevationManagerClient().createProcess(program,
                                                   revert ? StringList{L"-r"} : StringList{});
}

Routes redirectionRoutes() {
    return {
        {L"ApplyStageRedirection", applyStageRedirection},
        {L"RevertStageRedirection", revertStageRedirection},
    };
}

}  // namespace k7::handlers
