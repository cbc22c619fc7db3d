#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "identity/IVXLibHelper.h"
#include "identity/SignInAppBLManager.h"
#include "identity/signin/AccessTokenValidity.h"
#include "identity/signin/AutoRetry.h"
#include "identity/signin/SignInProgress.h"
#include "identity/signin/SignInUIHelper.h"

namespace k7 {

class HTTPConnector;
struct HttpResponse;

// Signs the user in, renews the access token and signs the user out. An event takes one of the
// transitions of signin/SignInTransitions.h, and the driver then does what the new state calls for.
//
// Callable from any thread, and from the messages that it sends. No thread waits for another here:
// the driver sends synchronously to the host's main thread, which may itself be bringing an event.
// For the same reason a state is always entered before the send that can end it.
class SignInStateMachine {
public:
    // Runs on the thread that ends the workflow.
    using Listener = std::function<void(SignInWorkflow)>;

    enum class UIEvent {
        LoadEnd = 0,
        NetworkErrorRetry = 1,
        StartAgain = 2,
        ProxyCredentialsGiven = 3,
    };
    enum class AllServicesMode { SignIn, Refresh, Relaunch };

    // Only keeps the references, so the context may still be under construction.
    SignInStateMachine(ApplicationContext& context, UserProfileData& profile);
    ~SignInStateMachine();
    void stopThreads();

    SignInState state() const { return progress_.status().state; }
    SignInWorkflow workflow() const { return progress_.status().workflow; }
    SignInErrorState errorState() const { return progress_.status().error; }
    // The identity page that the view last reported, such as "login".
    std::wstring getCurrentSignInScreen() const { return pages_.lock()->currentScreen; }
    bool usesAllServices() const { return usesAllServices_; }
    // Changes whenever a sign-out falls due, so that work begun for a user can tell that the user
    // has gone meanwhile.
    unsigned session() const { return progress_.status().session; }
    IVXLibHelper& identityLibrary() { return identityLibrary_; }

    // Replaces the workflow's earlier listener.
    void addWorkflowListener(SignInWorkflow workflow, Listener listener);
    // Goes back to the beginning, and starts nothing.
    void startDefaultSignIn();
    // Ignored while a workflow runs.
    void startWorkflow(SignInWorkflow workflow);
    // Starts a sign-out when one may start now, in the step that tests it, so that of two callers
    // only one goes on. `first` runs after that step and before the sign-out's own work. False,
    // and nothing done, when it may not start.
    bool startSignOut(const std::function<void()>& first = {});
    void setState(SignInState state, SignInWorkflow workflow, SignInErrorState error);
    // The driver. When it is running already, that run makes one more pass instead.
    void processState();
    void closeIVXSession() { identityLibrary_.closeIVXSession(); }

    // True when the access token must not be used.
    bool isAccessTokenExpired() const { return tokenValidity_.isExpired(); }
    // Also drops the access token.
    void resetTokenAcquisitionTime();
    // Every 30 seconds while a user is signed in.
    void onPeriodicRefresh();
    // Takes up a sign-out that had to wait, also where no periodic refresh runs yet.
    void onSignOutEnabled();
    // True when the request is under way.
    bool fetchAllServicesData(AllServicesMode mode);

    // An answer of the identity library. One that nothing waits for is dropped.
    void onIVXResponse(const std::wstring& name, const std::wstring& payload);
    // The file-synchronisation process has signed the user out.
    void acknowledgeSyncSignOut();

    // Acts on the current error state.
    void handleSignInError(const std::wstring& code = {}, const std::wstring& data = {});
    // Signs the user out, if there is one, and shows the error dialog.
    void failWithGenericError();
    void handleViewLoadError(const std::wstring& name, const std::wstring& payload);
    void interruptAutoRetry() { autoRetry_.interrupt(); }

    void handleUIEvents(UIEvent event, const std::wstring& payload = {});
    void onSwitchToIVXScreen(const std::wstring& payload);
    // These are false when the state leaves no room for it.
    bool onSignInFromOtherProcess(bool restart);
    bool syncWithDefaultUser();

private:
    struct Pages {
        std::wstring currentScreen;
        std::wstring type3Url;
        std::wstring externalSignInUrl;
    };
    struct AllServicesRequest {
        bool isRefresh;
        unsigned session;
    };

    // SignInStateMachine.cpp: the driver and the states.
    void advance(const SignInTransition& transition);
    void runCurrentState();
    void signInDefaultUser();
    void loadSignInScreen();
    void showSignInScreen();
    void showPollingScreen();
    void showHandoverErrorScreen();
    void showAccountScreen();
    void loadType3Screen();
    void showType3Screen();
    void storeDeviceToken();
    void fetchAccessToken();
    void signOut();
    bool findDefaultUser();
    void stopPageLoadTimer();
    void recreateServerViewIfNeeded();
    bool readUseOQZServiceFlag();

    // signin/SignInAnswers.cpp: the answers, and the ends of the workflows.
    void onStoreDeviceTokenResponse(const std::wstring& payload);
    void onFetchAccessTokenResponse(const std::wstring& payload);
    void onLogOutResponse(const std::wstring& payload);
    // The host, the views and the other processes were told that a sign-out began, and wait to
    // hear that it ended; a sign-in that starts before the identity library answers ends it first.
    void endSignOutInFlight();
    void endSignOut(const std::wstring& payload);
    bool onWorkflowCompleted();
    bool complete(ScopedLock& hold, const SignInStatus& ending);
    void notifyListener(SignInWorkflow workflow);
    void waitForPelloraSignOutAck();

    // signin/SignInAllServices.cpp: the request that stands in for the identity library's.
    bool startAllServicesRequest(AllServicesMode mode);
    void onAllServicesDataResponse(AllServicesRequest request, const HttpResponse& response);
    bool awaits(AllServicesRequest request) const;
    void onAllServicesFailure(AllServicesRequest request, const HttpResponse& response);

    // signin/SignInRecovery.cpp: errors, retries and the periodic refresh.
    void handleNetworkError();
    // These take `transition` when they move on, and stop when it does not apply.
    void handleHttpError(const IdentityAnswer& error, const SignInTransition& awaitRetry);
    void handleAccountError(const IdentityAnswer& error);
    void handleGenericError(const IdentityAnswer& error, const SignInTransition& signOut,
                            const SignInTransition& postpone);
    void checkDefaultUserNowAndThen();
    void renewTokenIfExpired();
    // The periodic refresh and the enabling of the sign-out may both come at once; only one of
    // them takes up what waits.
    void resumePostponedSignOut();

    // signin/SignInEvents.cpp: the sign-in view and the other processes.
    void onPageLoadEnd(const std::wstring& url);
    bool followRedirect(std::wstring_view tail);
    bool followHandover(std::wstring_view tail);
    bool takeSignInResult(std::wstring_view tail);
    bool showHandoverPage(const StringMap& query, const SignInTransition& transition);
    void onSignInPageLoadTimeout();
    void hidePages(SignInState shownIn);
    bool isDefaultUserDifferent();

    ApplicationContext& context_;
    UserProfileData& profile_;
    IVXLibHelper identityLibrary_{context_};
    const SignInAppBLManager signInApplet_{context_};
    const SignInUIHelper ui_{context_, profile_};

    // Its lock is taken before the profile's, the token's and the context's, and no other.
    SignInProgress progress_;
    AccessTokenValidity tokenValidity_;
    Guarded<Pages> pages_;
    Guarded<IdentityAnswer> pendingError_;  // The cause of a sign-out, for the dialog after it.
    Guarded<std::map<SignInWorkflow, Listener>> listeners_;

    std::atomic<int> driverRequests_ = 0;
    std::atomic<int> httpRetries_ = 0;
    std::atomic<int> refreshesSinceUserCheck_ = 0;
    std::atomic<bool> usesAllServices_ = false;
    std::atomic<bool> mustRecreateServerView_ = false;
    StopSignal syncSignOutAcknowledged_;

    // These own the threads.
    const std::unique_ptr<HTTPConnector> allServicesClient_;
    AutoRetry autoRetry_;
};

}  // namespace k7
