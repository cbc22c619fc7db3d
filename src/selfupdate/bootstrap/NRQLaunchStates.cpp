// The states of NRQStateManager that start the bootstrap program and connect to it.
#include "core/context/ApplicationContext.h"
#include "processes/ElevationManagerClient.h"
#include "selfupdate/KeepUpToDate.h"
#include "selfupdate/bootstrap/BootstrapPackage.h"
#include "selfupdate/bootstrap/NRQStateManager.h"
#include "utils/FileUtils.h"
#include "utils/ProcessUtils.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

const Log log{L"NRQStateManager"};

constexpr Milliseconds kServiceTimeout = 30500ms;
// Of about three seconds each: long enough for the user to answer an elevation prompt.
constexpr int kConnectAttempts = 33;

}  // namespace

auto NRQStateManager::handleNRQLaunchState() -> Outcome {
    beginLaunch();
    const ElevationManagerClient& elevation = context_.elevationManagerClient();
    if (!elevation.isServiceRunning()) {
        log.info(L"Inside handleNRQLaunchState.. Orvex Update Service is not running...");
        const ElevationReply reply = elevation.startService();
        if (reply.succeeded) {
            log.info(L"Update Service Launch successful.. doing establish IPC with service..");
            keepUpToDate_.connectToService();
        } else if (reply.isRefusal()) {
            log.info(L"Inside handleNRQLaunchState.. failure in admin privileges...");
            return reportError({.code = NRQError::kAdminRightsRequired});
        } else {
            log.info(L"Inside handleNRQLaunchState.. Unable to start ZPU due to some error.");
            return awaitService();
        }
    }
    if (isInterrupted()) return Outcome::Stay;
    if (!elevation.isServiceRunning()) return handleFallbackLaunchState();

    log.info(L" Inside handleNRQLaunchState.. Orvex Update Service is  running...");
    isLaunchedThroughService_ = true;
    // The program that the service is pointed to stays the one checked until it has answered.
    const std::optional<Handle> handedOn = launcher_.launchThroughService(order_, pipeName_);
    if (!handedOn) return handleFallbackLaunchState();
    return awaitService();
}

auto NRQStateManager::handleFallbackLaunchState() -> Outcome {
    beginLaunch();
    log.info(L" Inside handleNRQLaunchState.. in fallback.. doing launch nrq from temp..");
    if (!launcher_.launchNRQFromTemp(order_, pipeName_)) {
        log.error(L"Failed to launch NRQ");
        return reportError({.code = NRQError::kLaunchFailed});
    }
    const std::optional<NRQError> error = establishIPCWithNRQ();
    return error ? reportError(*error) : Outcome::Done;
}

// Nothing of an earlier attempt may be taken for this one's: its program, pipes or late answer.
void NRQStateManager::beginLaunch() {
    launcher_.forget();
    channel_.reset();
    serviceAnswer_.set(std::nullopt);
    isLaunchedThroughService_ = false;
    pipeName_ = StringUtils::generateGUIDString();
}

void NRQStateManager::handleServiceResponse(const std::wstring& answer) {
    log.info(L"Inside handleServiceResponse..xmlData = %s...", answer);
    if (XMLParser{answer}.valueOf(L"/output/actionType") != L"createProcess") return;
    serviceAnswer_.set(answer);
    SetEvnt(wake_);
}

auto NRQStateManager::awaitService() -> Outcome {
    const Milliseconds deadline = millisecondsSinceBoot() + kServiceTimeout;
    for (Milliseconds left = kServiceTimeout; left > 0ms;
         left = deadline - millisecondsSinceBoot()) {
        if (const auto answer = serviceAnswer_.exchange({})) return onServiceAnswer(*answer);
        if (isInterrupted()) return Outcome::Stay;
        WaitforEvent(wake_, left);
    }
    log.warn(L"Inside NRQStateManager::ThreadProc timed out");
    hasServiceTimedOut_ = true;
    context_.elevationManagerClient().stopService();
    return Outcome::NoServiceAnswer;
}

auto NRQStateManager::onServiceAnswer(const std::wstring& answer) -> Outcome {
    const XMLParser xml{answer};
    // The service capitalises it, unlike the elevation manager.
    if (xml.valueOf(L"/output/result") != L"Success") {
        log.info(L"Inside handleServiceResponse xml is %s", answer);
        log.warn(
            L"Inside handleServiceResponse: ZPU failed to launch NRQ; Going to fallback NRQ "
            L"mode...");
        return Outcome::ServiceCouldNotStart;
    }
    const bool reportedFailure = xml.valueOf(L"/output/retCode") != L"0";
    if (reportedFailure) {
        log.info(
            L"Inside no 0 retcode. set the error code. This also needs to be evaluated. Seems "
            L"bad!!?");
    }
    const std::optional<NRQError> error = establishIPCWithNRQ(reportedFailure);
    if (!error) return Outcome::ServiceStarted;
    log.info(L"Inside handleServiceResponse : failed to establish ipc with NRQ ");
    lastError_ = *error;
    return Outcome::ServiceStartedInVain;
}

// The channel carries the start order and the proxy credentials, and the program's answers drive
// the update: only the program that was started for this run may connect.
CommBridge::PeerCheck NRQStateManager::expectedPeer() const {
    if (!isLaunchedThroughService_) {
        return [this](DWORD processId, HANDLE) { return launcher_.isTheCopy(processId); };
    }
    // The service may run it under an account that this one may not look at. The pipes admit
    // only this user, administrators and SYSTEM, so such a process is SYSTEM's or an
    // administrator's, who could replace the program itself. A process of this user's own may
    // deny this account a look at itself too, but not the account that the pipe knows it by.
    return [program = FileUtils::appendPath(order_.packageFolder, kBootstrapProgram)](
               DWORD processId, HANDLE pipe) {
        if (const auto runs = ProcessUtils::runsProgram(processId, program)) return *runs;
        // Nor a client that cannot be told.
        return ProcessUtils::isPipeClientThisUser(pipe) == false;
    };
}

std::optional<NRQError> NRQStateManager::establishIPCWithNRQ(bool serviceReportedFailure) {
    channel_.emplace([this] { SetEvnt(wake_); });
    for (int attempt = 1;; ++attempt) {
        const BridgeStatus status = channel_->initCommBridge(pipeName_, expectedPeer());
        if (status == BridgeStatus::Ok) {
            log.info(L"establishIPCWithNRQ succeeded");
            return std::nullopt;
        }
        if (isInterrupted()) return NRQError{};
        if (status != BridgeStatus::NotConnected) {
            log.error(L"Error while intializing CommunicationBridge. Status: %d",
                      static_cast<int>(status));
            return NRQError{};
        }

        const bool couldNotStart = serviceReportedFailure || launcher_.couldNotStart();
        const bool endedWithError = launcher_.endedWithError();
        if (!couldNotStart && !endedWithError && attempt < kConnectAttempts) continue;
        log.error(L"establishIPCWithNRQ timed out. m_isErrorWhileLaunchingNRQ = %d ",
                  static_cast<int>(couldNotStart));
        if (couldNotStart) return NRQError{.code = NRQError::kLaunchFailed};
        // A program that ends before it connects was refused its elevation.
        return NRQError{.code = endedWithError ? NRQError::kAdminRightsRequired : NRQError::kIpc};
    }
}

}  // namespace k7
